#pragma once
// Brings the files of earlier releases into the data root once, so that an
// operator who upgrades keeps settings, waypoints, zones and tracks. Old files
// are never changed and nothing in the data root is ever overwritten.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// Its presence in the data root means the migration has run.
inline constexpr const char* legacy_marker_name = ".migrated_from_legacy";
inline constexpr const char* legacy_marker_text = "migrated\n";

// Where the earlier releases may have left data.
struct LegacySources {
    std::optional<std::filesystem::path> exe_dir;  // its "data" folder is the first legacy root
    std::optional<std::filesystem::path> roaming_legacy_root;  // the second
    std::optional<std::filesystem::path> current_dir;          // holds config/app-state.json
};

LegacySources system_legacy_sources();

// Unless the marker exists: copies whatever is missing from the legacy roots
// (in order; the first one that has a file wins) and from the current folder,
// then writes the marker. Every failure is silent.
void migrate_legacy_data_from(const std::filesystem::path& root, const LegacySources& sources);
void migrate_legacy_data();  // into data_root(), from system_legacy_sources()

// Copies a regular file (not a link) to `dst` when nothing exists there,
// creating the parent folders. Failures are silent.
void copy_file_if_missing(const std::filesystem::path& src, const std::filesystem::path& dst);

// copy_dir_recursive of a folder (not a link) when nothing exists at `dst`.
// Failures are silent.
void copy_dir_if_missing(const std::filesystem::path& src, const std::filesystem::path& dst);

// Creates `dst` and copies every entry of `src` into it: folders (not links) by
// recursion, anything else as a file (an existing target file is a failure).
// Stops at the first failure, whose text names the path it concerns.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& src,
                                                    const std::filesystem::path& dst);

// "{path}: {error}": the error texts of the copies name the path to look at.
std::string path_failure(const std::filesystem::path& path, std::string_view error);

}  // namespace korvalin
