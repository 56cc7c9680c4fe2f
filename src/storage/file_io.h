#pragma once
// Whole files: the atomic write every data file is saved with, plain writes, reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace korvalin {

// The bound on a file read as settings or an index: far above any real one
// (a few kilobytes), far below what would stall the start or exhaust memory.
inline constexpr std::uintmax_t max_stored_file_bytes = std::uintmax_t{64} << 20;  // 64 MB

// Writes `bytes` to a sibling temporary file (extension replaced by "tmp"),
// flushes it to the device, renames it over `path` and flushes the folder, so
// that after a crash or a power loss a reader finds either the old or the new
// file, never a partial one. A temporary file left over by an earlier crash is
// replaced. Creates missing parent folders. The error is the OS text; on
// failure the old file is untouched.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);

// write_file_atomic for a file read back with max_stored_file_bytes: bytes its
// reader would refuse are not written, the old file stays.
std::expected<void, std::string> write_stored_file_atomic(const std::filesystem::path& path,
                                                          std::string_view bytes);

// What each stored file held when this run last wrote or read it, so that a
// save of unchanged bytes can be skipped: an idle program would otherwise
// rewrite (and flush) its settings every autosave, wearing out flash storage.
struct StoredFiles {
    struct Known {
        std::string bytes;
        std::uintmax_t size = 0;  // size and time on disk right after, to notice outside changes
        std::filesystem::file_time_type modified;
    };
    std::map<std::filesystem::path, Known> known;
    // Found unreadable and not moved aside: this run never writes over them.
    std::set<std::filesystem::path> kept_unread;
};

// True when this run wrote or read `path` and nothing has changed it since.
bool holds_as_known(const StoredFiles& files, const std::filesystem::path& path);

// Notes that `path` holds `bytes` now (it was just read or written).
void note_stored_file(StoredFiles& files, const std::filesystem::path& path, std::string bytes);

// write_stored_file_atomic, skipped when `path` still holds exactly `bytes` as
// this run last wrote or read them (and nothing has changed the file since),
// and for a file kept unread. True when written.
std::expected<bool, std::string> write_file_atomic_if_changed(StoredFiles& files,
                                                              const std::filesystem::path& path,
                                                              std::string_view bytes);

// The temporary sibling used by write_file_atomic: app-state.json -> app-state.tmp.
std::filesystem::path atomic_temp_path(const std::filesystem::path& path);

// Removes the temporary sibling that a run killed inside write_file_atomic(path)
// left behind. For the owner of `path` only, at start, before this run saves it;
// failures are silent (the next save replaces the leftover anyway).
void remove_atomic_temp_leftover(const std::filesystem::path& path);

// Plain (non-atomic) write of a whole file; used where a half-written file is harmless.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes);

// Whole file as bytes.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Whole file as bytes; a file larger than `max_bytes` is refused without being read.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uintmax_t max_bytes);

}  // namespace korvalin
