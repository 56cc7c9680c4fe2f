/*
 * Opens a path with CreateFileW, inspects the open handle, and only then turns it into a C runtime
 * descriptor and a stdio stream. Checking the handle and not the path means that the file tested
 * is the file used. Ownership moves with each step, from handle to descriptor to stream, and each
 * failure path closes whichever of them is the owner at that point.
 */
#include "platform/open_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <system_error>

#include "platform/error_text.h"

namespace korvalin {

namespace {

// One use spelled for three layers: CreateFileW, the runtime descriptor and the stream. The fields
// must agree, since each layer applies its own mode.
struct OpenMode {
    DWORD access;
    DWORD disposition;
    int crt_flags;
    const char* stdio;
};

OpenMode open_mode_of(FileUse use) {
    switch (use) {
        case FileUse::Read:
            return {GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY, "rb"};
        case FileUse::Append:
            return {GENERIC_WRITE, OPEN_ALWAYS, _O_APPEND | _O_BINARY, "ab"};
        case FileUse::ReadAndAppend:
            return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, _O_APPEND | _O_BINARY, "a+b"};
    }
    return {GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY, "rb"};
}

std::unexpected<OpenFailure> open_refused(OpenRefusal refusal, std::string text) {
    return std::unexpected(OpenFailure{refusal, std::move(text)});
}

std::unexpected<OpenFailure> open_failure_from_last_error() {
    const DWORD err = GetLastError();
    const std::string text = error_text({static_cast<int>(err), std::system_category()});
    // A missing parent folder counts as Missing just as a missing file does.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        return open_refused(OpenRefusal::Missing, text);
    }
    return open_refused(OpenRefusal::Failed, text);
}

}  // namespace

std::expected<std::FILE*, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                         FileUse use) {
    const OpenMode mode = open_mode_of(use);
    // Opened as the reparse point itself, so a link or a junction is seen, never followed.
    const HANDLE handle = CreateFileW(
        path.c_str(), mode.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        mode.disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // CreateFileW refuses a folder unless backup semantics are requested, and reports it as
        // access denied, so the attributes are what tells a folder from a file that may not be
        // opened.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return open_refused(OpenRefusal::NotRegular, not_regular_file_text);
        }
        return open_failure_from_last_error();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        // Devices (NUL, COM1 …) have no such information: not a file either way.
        CloseHandle(handle);
        return open_refused(OpenRefusal::NotRegular, not_regular_file_text);
    }
    // Tested before the type, so a link is reported as Link whatever its other attributes say.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(handle);
        return open_refused(OpenRefusal::Link, link_refused_text);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return open_refused(OpenRefusal::NotRegular, not_regular_file_text);
    }
    // On success the descriptor owns the handle. CloseHandle is right only if this call fails;
    // later cleanup goes through _close.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), mode.crt_flags);
    if (fd < 0) {
        CloseHandle(handle);
        return open_refused(OpenRefusal::Failed, errno_text(errno));
    }
    std::FILE* file = _fdopen(fd, mode.stdio);
    if (!file) {
        const int err = errno;
        _close(fd);  // closes the handle too
        return open_refused(OpenRefusal::Failed, errno_text(err));
    }
    return file;
}

}  // namespace korvalin
