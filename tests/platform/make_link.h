#pragma once
// Links of every kind the copies and removals must not follow, made for a test.

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "test_support.h"

namespace korvalin::testing {

enum class LinkKind { file_symlink, folder_symlink, junction };

inline const char* link_kind_name(LinkKind kind) {
    switch (kind) {
        case LinkKind::file_symlink:
            return "symbolic link to a file";
        case LinkKind::folder_symlink:
            return "symbolic link to a folder";
        case LinkKind::junction:
            return "junction";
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
    }
    return false;
}

// Every kind, for tables of cases.
inline constexpr LinkKind all_link_kinds[] = {LinkKind::file_symlink, LinkKind::folder_symlink,
                                              LinkKind::junction};

}  // namespace korvalin::testing
