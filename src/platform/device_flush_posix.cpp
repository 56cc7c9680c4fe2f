#include "platform/device_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"

namespace korvalin {

std::expected<std::intptr_t, std::string> duplicate_for_flush(std::FILE* file) {
    const int fd = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno_text(errno));
    return fd;
}

std::expected<void, std::string> flush_and_close(std::intptr_t handle) {
    const int fd = static_cast<int>(handle);
    // The data and the size; times may lag, which costs nothing a reader needs.
    const bool flushed = ::fdatasync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!flushed) return std::unexpected(errno_text(err));
    return {};
}

}  // namespace korvalin
