/*
 * Opens first and checks afterwards, so the type test applies to the very file the stream will use
 * and not to whatever the path names a moment later. open_mode_of supplies matching open flags and
 * stdio mode, and the errno helpers sort failures into refusals. Until fdopen succeeds the
 * descriptor is owned here and closed on each failure path; after that fclose closes it.
 */
#include "platform/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"

namespace korvalin {

namespace {

struct OpenMode {
    int flags;
    const char* stdio;
};

OpenMode open_mode_of(FileUse use) {
    switch (use) {
        case FileUse::Read:
            return {O_RDONLY, "rb"};
        case FileUse::Append:
            return {O_WRONLY | O_APPEND | O_CREAT, "ab"};
        case FileUse::ReadAndAppend:
            return {O_RDWR | O_APPEND | O_CREAT, "a+b"};
    }
    return {O_RDONLY, "rb"};
}

std::unexpected<OpenFailure> open_refused(OpenRefusal refusal, std::string text) {
    return std::unexpected(OpenFailure{refusal, std::move(text)});
}

std::unexpected<OpenFailure> open_failure_from_errno(int err) {
    switch (err) {
        case ENOENT:
            return open_refused(OpenRefusal::Missing, errno_text(err));
        // This is how O_NOFOLLOW reports a symbolic link in the last component.
        case ELOOP:
            return open_refused(OpenRefusal::Link, link_refused_text);
        case ENXIO:  // a FIFO without a reader, opened for writing
        // A folder fails this way only when opened for writing; opened for reading it succeeds and
        // is refused by the S_ISREG test.
        case EISDIR:
            return open_refused(OpenRefusal::NotRegular, not_regular_file_text);
        default:
            return open_refused(OpenRefusal::Failed, errno_text(err));
    }
}

}  // namespace

std::expected<std::FILE*, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                         FileUse use) {
    const OpenMode mode = open_mode_of(use);
    // Non-blocking only for the open itself: a FIFO would otherwise wait for its other end.
    const int fd = ::open(path.c_str(), mode.flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return open_failure_from_errno(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first because close may change errno.
        const int err = errno;
        ::close(fd);
        return open_refused(OpenRefusal::Failed, errno_text(err));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return open_refused(OpenRefusal::NotRegular, not_regular_file_text);
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode.stdio);
    if (!file) {
        const int err = errno;
        ::close(fd);
        return open_refused(OpenRefusal::Failed, errno_text(err));
    }
    return file;
}

}  // namespace korvalin
