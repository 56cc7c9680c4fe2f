#pragma once
// Brings the files of earlier releases into the data root once, so that an
// operator who upgrades keeps settings, waypoints, zones and tracks. Old files
// are never changed and nothing in the data root is ever overwritten.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What the copies passed over: links are never followed, nor copied.
struct CopyReport {
    std::vector<std::filesystem::path> skipped_links;
};

// One line for standard error per skipped link; empty when there is none.
std::string skipped_links_text(const CopyReport& report);

// Unless the marker exists: copies whatever is missing from the legacy roots
// (in order; the first one that has a file wins) and from the current folder,
// then writes the marker. Every failure is silent; the links passed over are
// reported.
CopyReport migrate_legacy_data_from(const std::filesystem::path& root,
                                    const LegacySources& sources);
CopyReport migrate_legacy_data();  // into data_root(), from system_legacy_sources()

// Copies a regular file to `dst` when nothing exists there, creating the parent
// folders; the copy is flushed to the device. A link is skipped and reported.
// Failures are silent.
void copy_file_if_missing(const std::filesystem::path& src, const std::filesystem::path& dst,
                          CopyReport& report);

// copy_dir_recursive of a folder when nothing exists at `dst`. A link is skipped
// and reported. Failures are silent.
void copy_dir_if_missing(const std::filesystem::path& src, const std::filesystem::path& dst,
                         CopyReport& report);

// Creates `dst` and copies every entry of `src` into it: folders by recursion,
// anything else as a file (an existing target file is a failure). Each copied
// file and folder is flushed to the device. Links, at any depth, are never
// followed: they are skipped and added to `report`. A folder that holds `dst`
// is skipped too, or it would be copied into itself without end. Stops at the
// first failure, whose text names the path it concerns.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& src,
                                                    const std::filesystem::path& dst,
                                                    CopyReport& report);

// "{path}: {error}": the error texts of the copies name the path to look at.
std::string path_failure(const std::filesystem::path& path, std::string_view error);

}  // namespace korvalin
