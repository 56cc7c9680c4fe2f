/*
 * Reads and writes whole files, handing failures back as text. Saves pass through layers:
 * write_file_atomic_if_changed decides whether a write is needed, write_stored_file_atomic applies
 * the size limit, and write_file_atomic goes through the temporary file. The caller's StoredFiles
 * links one save to the next: note_stored_file records what the disk holds, and holds_as_known
 * later compares that record with the file's size and time.
 */
#include "storage/file_io.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "storage/path_text.h"

namespace korvalin {

namespace fs = std::filesystem;

fs::path atomic_temp_path(const fs::path& path) {
    fs::path temp = path;
    // Staying in the same folder keeps the rename within one file system, where it can replace the
    // target in one step.
    temp.replace_extension("tmp");
    return temp;
}

void remove_atomic_temp_leftover(const fs::path& path) {
    std::error_code ignored;
    fs::remove(atomic_temp_path(path), ignored);
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(errno_text(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the system only here, so the stream is tested after closing; a full
    // disk can go unnoticed until then.
    out.close();
    if (!out) return std::unexpected(errno_text(errno));
    return {};
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(error_text(ec));
    }
    // Flushed before the rename: a crash then finds the old file or the new one,
    // never a renamed but still empty one.
    const fs::path temp = atomic_temp_path(path);
    if (auto written = write_new_file_flushed(temp, bytes); !written) return written;
    auto replaced = replace_file_flushed(temp, path);
    // The failed replacement's own error is returned; whether this removal works is ignored.
    if (!replaced) fs::remove(temp, ec);
    return replaced;
}

std::expected<void, std::string> write_stored_file_atomic(const fs::path& path,
                                                          std::string_view bytes) {
    // Exactly the limit is allowed, matching read_file, which refuses only larger files.
    if (bytes.size() > max_stored_file_bytes) {
        return std::unexpected(
            fmt::format("{}: {} МБ, больше предела в {} МБ, который читает программа; "
                        "прежний файл оставлен как был",
                        path_to_utf8(path), bytes.size() >> 20, max_stored_file_bytes >> 20));
    }
    return write_file_atomic(path, bytes);
}

bool holds_as_known(const StoredFiles& files, const fs::path& path) {
    const auto known = files.known.find(path);
    if (known == files.known.end()) return false;
    std::error_code size_error, time_error;
    const std::uintmax_t size = fs::file_size(path, size_error);
    const fs::file_time_type modified = fs::last_write_time(path, time_error);
    // A file that was deleted or cannot be examined gives an error and counts as changed, so the
    // next save writes it.
    return !size_error && !time_error && size == known->second.size &&
           modified == known->second.modified;
}

void note_stored_file(StoredFiles& files, const fs::path& path, std::string bytes) {
    std::error_code size_error, time_error;
    const std::uintmax_t size = fs::file_size(path, size_error);
    const fs::file_time_type modified = fs::last_write_time(path, time_error);
    // A size other than that of `bytes` means the file is no longer what was read or written.
    // Forgetting it costs one extra write at most, while a wrong record could make a needed save
    // be skipped.
    if (size_error || time_error || size != bytes.size()) {
        files.known.erase(path);
        return;
    }
    files.known[path] = {std::move(bytes), size, modified};
}

std::expected<bool, std::string> write_file_atomic_if_changed(StoredFiles& files,
                                                              const fs::path& path,
                                                              std::string_view bytes) {
    if (files.kept_unread.contains(path)) return false;
    // The order matters: holds_as_known is true only when the entry exists, so at() cannot throw.
    if (holds_as_known(files, path) && files.known.at(path).bytes == bytes) return false;
    if (auto written = write_stored_file_atomic(path, bytes); !written) {
        // Without a record, the next save tries again whatever its bytes are.
        files.known.erase(path);
        return std::unexpected(written.error());
    }
    note_stored_file(files, path, std::string(bytes));
    return true;
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
    return read_file(path, std::numeric_limits<std::uintmax_t>::max());
}

std::expected<std::string, std::string> read_file(const fs::path& path, std::uintmax_t max_bytes) {
    // Sized up front: charts run to tens of megabytes.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::unexpected(error_text(ec));
    const auto too_large = [&] {
        return std::unexpected(fmt::format("файл больше {} байт", max_bytes));
    };
    if (size > max_bytes) return too_large();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(errno_text(errno));
    std::string bytes;
    // Skips zero-filling the buffer first; returning gcount trims the string if the file shrank
    // after it was sized.
    bytes.resize_and_overwrite(size, [&](char* data, std::size_t n) {
        in.read(data, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in.gcount());
    });
    // A file that grew since, or one whose size the file system does not know.
    char more[1 << 16];
    // Reading exactly the expected size does not set eof: for a 10-byte file the first read takes
    // 10, then one pass here reads 0 and meets the end. The limit is checked again because the
    // size above may be outdated.
    while (in && !in.eof()) {
        in.read(more, sizeof more);
        bytes.append(more, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > max_bytes) return too_large();
    }
    // Reaching the end sets failbit as well, so only bad() tells a real read error.
    if (in.bad()) return std::unexpected(errno_text(errno));
    return bytes;
}

}  // namespace korvalin
