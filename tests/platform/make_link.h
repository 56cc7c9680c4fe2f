#pragma once
// Links of every kind the copies and removals must not follow, made for a test.

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace korvalin::testing {

// host_folder_symlink: under wine, a link the host system made, which wine
// shows to the program as a reparse point (the only kind of link wine 8 has).
// Wine can do nothing with one but see it: a test removes it with
// remove_host_folder_symlink before its folder goes.
enum class LinkKind { file_symlink, folder_symlink, junction, host_folder_symlink };

inline const char* link_kind_name(LinkKind kind) {
    switch (kind) {
        case LinkKind::file_symlink:
            return "symbolic link to a file";
        case LinkKind::folder_symlink:
            return "symbolic link to a folder";
        case LinkKind::junction:
            return "junction";
        case LinkKind::host_folder_symlink:
            return "folder link made by wine's host";
    }
    return "?";
}

#ifdef _WIN32
// A mount-point reparse point (a junction), which needs no privilege. MinGW's
// headers lack REPARSE_DATA_BUFFER, so its mount-point form is laid out here.
inline bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link) {
    const std::wstring print = std::filesystem::absolute(target).wstring();
    const std::wstring substitute = L"\\??\\" + print;
    struct Header {
        DWORD tag;
        WORD data_length;
        WORD reserved;
        WORD substitute_offset;
        WORD substitute_length;
        WORD print_offset;
        WORD print_length;
    };
    const std::size_t names_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<char> buffer(sizeof(Header) + names_bytes);
    const Header header = {IO_REPARSE_TAG_MOUNT_POINT,
                           static_cast<WORD>(8 + names_bytes),
                           0,
                           0,
                           static_cast<WORD>(substitute.size() * sizeof(wchar_t)),
                           static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t)),
                           static_cast<WORD>(print.size() * sizeof(wchar_t))};
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, substitute.c_str(),
                (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + sizeof header + (substitute.size() + 1) * sizeof(wchar_t),
                print.c_str(), (print.size() + 1) * sizeof(wchar_t));
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    const HANDLE folder =
        CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD returned = 0;
    const bool made =
        folder != INVALID_HANDLE_VALUE &&
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
}

// The host's path of a file, from wine's own export; nullopt outside wine.
inline std::optional<std::string> wine_host_path(const std::filesystem::path& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto convert = kernel ? reinterpret_cast<Convert>(reinterpret_cast<void*>(
                                      GetProcAddress(kernel, "wine_get_unix_file_name")))
                                : nullptr;
    if (!convert) return std::nullopt;
    char* host = convert(std::filesystem::absolute(path).c_str());
    if (!host) return std::nullopt;
    std::string text = host;
    HeapFree(GetProcessHeap(), 0, host);
    return text;
}

// Wine starts host programs too; it does not tell when one has ended, so the
// caller waits for what the program does.
inline bool start_host_program(const std::wstring& program, const std::string& first,
                               const std::string& second) {
    std::wstring command = program + L" \"" + std::filesystem::path(first).wstring() + L"\"";
    if (!second.empty()) command += L" \"" + std::filesystem::path(second).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Waits up to five seconds for `path` to be there, or gone.
inline DWORD wait_for_attributes(const std::filesystem::path& path, bool there) {
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    for (int wait = 0; wait < 500; ++wait) {
        attributes = GetFileAttributesW(path.c_str());
        if ((attributes != INVALID_FILE_ATTRIBUTES) == there) break;
        Sleep(10);
    }
    return attributes;
}

inline bool make_host_folder_symlink(const std::filesystem::path& target,
                                     const std::filesystem::path& link) {
    const auto host_target = wine_host_path(target);
    const auto host_link = wine_host_path(link);
    if (!host_target || !host_link ||
        !start_host_program(L"Z:\\bin\\ln -s", *host_target, *host_link)) {
        return false;
    }
    const DWORD attributes = wait_for_attributes(link, true);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine can neither remove such a link nor let the library's remove_all pass
// it: the host removes it.
inline void remove_host_folder_symlink(const std::filesystem::path& link) {
    const auto host_link = wine_host_path(link);
    if (host_link && start_host_program(L"Z:\\bin\\rm", *host_link, "")) {
        wait_for_attributes(link, false);
    }
}
#endif

// Makes a link of `kind` at `link` leading to `target`; false when this system
// cannot make that kind.
inline bool make_link(LinkKind kind, const std::filesystem::path& target,
                      const std::filesystem::path& link) {
    std::error_code ec;
    switch (kind) {
        case LinkKind::file_symlink:
            if (!symlinks_supported()) return false;
            std::filesystem::create_symlink(target, link, ec);
            return !ec;
        case LinkKind::folder_symlink:
            if (!symlinks_supported()) return false;
            std::filesystem::create_directory_symlink(target, link, ec);
            return !ec;
        case LinkKind::junction:
#ifdef _WIN32
            return make_junction(target, link);
#else
            return false;
#endif
        case LinkKind::host_folder_symlink:
#ifdef _WIN32
            return make_host_folder_symlink(target, link);
#else
            return false;  // the plain symbolic link is the host's own
#endif
    }
    return false;
}

// The kinds a test folder may hold when it is removed, for tables of cases.
inline constexpr LinkKind all_link_kinds[] = {LinkKind::file_symlink, LinkKind::folder_symlink,
                                              LinkKind::junction};

}  // namespace korvalin::testing
