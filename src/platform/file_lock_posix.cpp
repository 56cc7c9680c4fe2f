#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"

namespace korvalin {

FileLock::~FileLock() {
    if (handle_ != no_handle) ::close(static_cast<int>(handle_));
}

std::expected<FileLock, LockFailure> lock_file(const std::filesystem::path& file) {
    // Read-only is enough for flock, and a lock file restored without write
    // permission still works.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(LockFailure{false, errno_text(errno)});
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(LockFailure{err == EWOULDBLOCK, errno_text(err)});
    }
    return FileLock(fd);
}

}  // namespace korvalin
