/*
 * Writes, copies and renames files with POSIX calls, and reports success once fsync has accepted
 * the data. Both forms of write_new_file_flushed end in write_pieces, while copy_file_flushed goes
 * through copy_contents; write_all does the writing for both. For an atomic save, the caller
 * writes a new file first and then moves it into place with replace_file_flushed, which flushes
 * the folder as well.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/error_text.h"
#include "platform/open_file.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> os_error(int err) {
    return std::unexpected(error_text({err, std::generic_category()}));
}

// write may take fewer bytes than asked, so the loop drops what was taken and goes on with the
// rest: if 4096 of 10000 bytes are written, the next call offers 5904. A call interrupted by a
// signal is repeated.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> write_pieces(int fd, const NextPiece& next_piece) {
    // Each piece is written out fully before the next is requested, because that request may
    // invalidate it. An empty piece writes nothing and does not end the file; nullopt does.
    while (const std::optional<std::string_view> piece = next_piece()) {
        if (auto written = write_all(fd, *piece); !written) return written;
    }
    if (::fsync(fd) != 0) return os_error(errno);
    return {};
}

// Large enough that a track file is copied in few calls.
constexpr std::size_t copy_buffer_bytes = std::size_t{1} << 18;

std::unexpected<CopyFailure> copy_failure(const fs::path& path, int err) {
    return std::unexpected(CopyFailure{path, error_text({err, std::generic_category()})});
}

// Read errors are reported against `from`, write and flush errors against `to`. A read of zero
// bytes marks the end of the source.
std::expected<void, CopyFailure> copy_contents(int from_fd, const fs::path& from, int to_fd,
                                               const fs::path& to) {
    std::vector<char> buffer(copy_buffer_bytes);
    for (;;) {
        const ssize_t got = ::read(from_fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return copy_failure(from, errno);
        }
        if (got == 0) break;
        if (auto written = write_all(to_fd, {buffer.data(), static_cast<std::size_t>(got)});
            !written) {
            return std::unexpected(CopyFailure{to, written.error()});
        }
    }
    if (::fsync(to_fd) != 0) return copy_failure(to, errno);
    return {};
}

}  // namespace

std::expected<void, std::string> write_new_file_flushed(const fs::path& path,
                                                        std::string_view bytes) {
    // Hands the whole text over as a single piece; the flag makes the second request return
    // nullopt.
    bool given = false;
    return write_new_file_flushed(path, [&]() -> std::optional<std::string_view> {
        if (given) return std::nullopt;
        given = true;
        return bytes;
    });
}

std::expected<void, std::string> write_new_file_flushed(const fs::path& path,
                                                        const NextPiece& next_piece) {
    // A leftover of an earlier crash, or a link someone put there: never written through.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
        return os_error(errno);
    }
    // O_EXCL refuses a name that has reappeared since the unlink, even as a dangling link. It also
    // refuses a folder, whose EISDIR was let through above.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_error(errno);
    auto written = write_pieces(fd, next_piece);
    // A close error counts as a failure, but does not replace an earlier one.
    if (::close(fd) != 0 && written) written = os_error(errno);
    if (!written) ::unlink(path.c_str());
    return written;
}

std::expected<void, std::string> replace_file_flushed(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
    // A bare name such as "set.json" has no parent path, so the current folder is flushed. If the
    // flush fails the rename has already happened, so an error here does not mean the old file is
    // still in place.
    return flush_folder(to.has_parent_path() ? to.parent_path() : fs::path("."));
}

std::expected<void, CopyFailure> copy_file_flushed(const fs::path& from, const fs::path& to) {
    // Never through a link, never blocking on a named pipe in the data.
    const auto source = open_regular_file(from, FileUse::Read);
    if (!source) return std::unexpected(CopyFailure{from, source.error().text});
    // O_EXCL makes an existing `to` fail here, before the clean-up below could remove a file this
    // call did not create.
    const int to_fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (to_fd < 0) {
        // errno is saved first because fclose may change it.
        const int err = errno;
        std::fclose(*source);
        return copy_failure(to, err);
    }
    auto copied = copy_contents(::fileno(*source), from, to_fd, to);
    std::fclose(*source);
    if (::close(to_fd) != 0 && copied) copied = copy_failure(to, errno);
    if (!copied) ::unlink(to.c_str());
    return copied;
}

std::expected<void, std::string> flush_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    // Some file systems cannot flush a folder (EINVAL); what they wrote is all they offer.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    // Saved before close, which may overwrite the error fsync left.
    const int err = errno;
    ::close(fd);
    if (!flushed) return os_error(err);
    return {};
}

}  // namespace korvalin
