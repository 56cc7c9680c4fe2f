/*
 * Gives the flusher a handle of its own for a C stream and later flushes and closes it. Each
 * duplicate must go to flush_and_close once, which closes it whether or not the flush worked.
 */
#include "platform/device_flush.h"

#include <io.h>
#include <windows.h>

#include <system_error>

#include "platform/error_text.h"

namespace korvalin {

namespace {

std::unexpected<std::string> flush_error_from_last_error() {
    return std::unexpected(error_text({static_cast<int>(GetLastError()), std::system_category()}));
}

}  // namespace

std::expected<std::intptr_t, std::string> duplicate_for_flush(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(errno_text(EBADF));
    HANDLE duplicate = nullptr;
    // FALSE keeps child processes from inheriting the duplicate.
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return flush_error_from_last_error();
    }
    return reinterpret_cast<std::intptr_t>(duplicate);
}

std::expected<void, std::string> flush_and_close(std::intptr_t handle) {
    const auto file = reinterpret_cast<HANDLE>(handle);
    const bool flushed = FlushFileBuffers(file);
    // The error text is built before CloseHandle, which may overwrite the thread's last error.
    auto result = flushed ? std::expected<void, std::string>{} : flush_error_from_last_error();
    CloseHandle(file);
    return result;
}

}  // namespace korvalin
