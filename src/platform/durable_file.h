#pragma once
// Files that survive a crash or a power loss: the two steps of the atomic save,
// each flushed to the device before it returns (fsync, FlushFileBuffers).

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// Creates `path` afresh (whatever stood there as a file is removed first, so a
// read-only or linked leftover cannot redirect or refuse the write), writes all
// of `bytes` and flushes them to the device. On failure the new file is removed.
// The error is the OS text.
std::expected<void, std::string> write_new_file_flushed(const std::filesystem::path& path,
                                                        std::string_view bytes);

// The next piece of a file being written, valid until the next call; nullopt
// after the last.
using NextPiece = std::function<std::optional<std::string_view>()>;

// The same for a file written piece by piece, so that a large file never has to
// be held in memory whole.
std::expected<void, std::string> write_new_file_flushed(const std::filesystem::path& path,
                                                        const NextPiece& next_piece);

// Renames `from` over `to` in one step (MoveFileExW with write-through on
// Windows), then on POSIX flushes the folder so that the rename itself is on the
// device. A folder moves the same way onto a name nothing holds. The error is
// the OS text.
std::expected<void, std::string> replace_file_flushed(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

// A failed copy: the file it concerns (the source or the copy) and the OS text.
struct CopyFailure {
    std::filesystem::path path;
    std::string text;
};

// Copies the regular file `from` to `to`, where nothing may stand yet, and
// flushes the copy to the device. A link at `from` is refused, never followed,
// and so is anything but a regular file. On failure the partial copy is removed.
std::expected<void, CopyFailure> copy_file_flushed(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);

// Flushes the names created, renamed or removed in `folder` to the device.
// Windows cannot flush a folder: there it does nothing, and the write-through
// of replace_file_flushed is what stands for it.
std::expected<void, std::string> flush_folder(const std::filesystem::path& folder);

}  // namespace korvalin
