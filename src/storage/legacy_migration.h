#pragma once
// Brings the files of earlier releases into the data root once, so that an
// operator who upgrades keeps settings, waypoints, zones and tracks. Old files
// are never changed and nothing in the data root is ever overwritten. Only the
// program's own kinds of file come over: a huge or sparse file of another
// program in an old folder would otherwise hold the start for minutes and fill
// the disk, and the original stays where it is.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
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

// What the copies passed over: links are never followed, nor copied; files of
// other kinds than the program's are left where they are.
struct CopyReport {
    std::vector<std::filesystem::path> skipped_links;
    std::vector<std::filesystem::path> skipped_foreign;
};

// Shared with the thread that watches a long copy: how far it has come, and a
// request to stop at the next file, where nothing is left half done.
struct CopyProgress {
    std::atomic<std::uint64_t> files_copied{0};
    std::atomic<bool> stop_requested{false};
};

// The endings of the file names a copy takes (".json"), ASCII case ignored;
// empty takes every file.
using FileKinds = std::span<const std::string_view>;

// The files the program keeps in its folders of tracks and of daily CSV files.
inline constexpr std::string_view track_file_kinds[] = {".ndjson", ".json"};
inline constexpr std::string_view daily_csv_file_kinds[] = {".csv"};
// Settings and geometry.
inline constexpr std::string_view json_file_kinds[] = {".json"};

bool is_file_kind(std::string_view name, FileKinds kinds);

// One line for standard error per skipped link; empty when there is none.
std::string skipped_links_text(const CopyReport& report);
// The same for the files of other kinds, the first few by name, the rest counted.
std::string skipped_foreign_text(const CopyReport& report);

// Unless the marker exists: copies whatever is missing from the legacy roots
// (in order; the first one that has a file wins) and from the current folder,
// then writes the marker. Folders are merged file by file, so that a run that
// was stopped goes on where it stopped at the next start; the marker is written
// only by a run that was not. Every failure is silent; the links and the files
// of other kinds passed over are reported.
CopyReport migrate_legacy_data_from(const std::filesystem::path& root, const LegacySources& sources,
                                    CopyProgress& progress);
// The same, watched by no one.
inline CopyReport migrate_legacy_data_from(const std::filesystem::path& root,
                                           const LegacySources& sources) {
    CopyProgress unwatched;
    return migrate_legacy_data_from(root, sources, unwatched);
}
// Into data_root(), from system_legacy_sources().
CopyReport migrate_legacy_data(CopyProgress& progress);

// Copies a regular file to `dst` when nothing exists there, creating the parent
// folders; the copy is flushed to the device. A link is skipped and reported.
// Failures are silent.
void copy_file_if_missing(const std::filesystem::path& src, const std::filesystem::path& dst,
                          CopyReport& report, CopyProgress& progress);

// Creates `dst` and copies every entry of `src` into it: folders by recursion,
// files of `kinds` as files (an existing target file is a failure); other files
// are skipped and reported. Each copied file and folder is flushed to the
// device. Links, at any depth, are never followed: they are skipped and added to
// `report`. A folder that holds `dst` is skipped too, or it would be copied into
// itself without end. Stops at the first failure, whose text names the path it
// concerns, and when asked to stop (with copy_stopped_text).
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& src,
                                                    const std::filesystem::path& dst,
                                                    FileKinds kinds, CopyReport& report,
                                                    CopyProgress& progress);

inline constexpr const char* copy_stopped_text = "копирование остановлено";

// "{path}: {error}": the error texts of the copies name the path to look at.
std::string path_failure(const std::filesystem::path& path, std::string_view error);

}  // namespace korvalin
