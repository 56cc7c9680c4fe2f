/*
 * Holds an exclusive lock on the first byte of a file, which is created when missing, for as long
 * as one handle stays open. lock_file either hands that handle to a FileLock, whose destructor
 * ends the lock by closing it, or returns a LockFailure without waiting.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include <system_error>

#include "platform/error_text.h"

namespace korvalin {

FileLock::~FileLock() {
    if (handle_ != no_handle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::expected<FileLock, LockFailure> lock_file(const std::filesystem::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The flag is true only when another handle holds the byte; a failed open, such as access
    // denied, gives false.
    const auto failure = [](DWORD err) {
        return std::unexpected(
            LockFailure{err == ERROR_LOCK_VIOLATION,
                        error_text({static_cast<int>(err), std::system_category()})});
    };
    if (handle == INVALID_HANDLE_VALUE) return failure(GetLastError());
    // One byte is enough: every start locks the same one.
    OVERLAPPED first_byte{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &first_byte)) {
        // Read before CloseHandle, which may replace the thread's last error.
        const DWORD err = GetLastError();
        CloseHandle(handle);
        return failure(err);
    }
    return FileLock(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace korvalin
