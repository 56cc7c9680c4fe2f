#pragma once
// Whole files: the atomic write every data file is saved with, plain writes, reads.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvalin {

// Writes `bytes` to a sibling temporary file (extension replaced by "tmp") and
// renames it over `path`, so a reader sees either the old or the new file, never
// a partial one. Creates missing parent folders. The error is the OS text.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);

// The temporary sibling used by write_file_atomic: app-state.json -> app-state.tmp.
std::filesystem::path atomic_temp_path(const std::filesystem::path& path);

// Plain (non-atomic) write of a whole file; used where a half-written file is harmless.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view bytes);

// Whole file as bytes.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace korvalin
