#pragma once
// Once per local calendar day, a copy of the operator's data in
// backups/backup-{date}; only the newest backup is kept.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

inline constexpr const char* backup_state_file_name = "last-backup.json";
inline constexpr const char* backup_folder_prefix = "backup-";
// The local date, as format_local reads the pattern.
inline constexpr const char* backup_date_pattern = "%Y-%m-%d";
// The backup being built; a name the removal of old backups never matches.
inline constexpr const char* backup_in_progress_name = ".backup-in-progress";

// backups/last-backup.json.
struct BackupState {
    std::string last_backup_date;  // YYYY-MM-DD, local
};

// nullopt when the file is missing, unreadable, malformed or has no
// last_backup_date string; other members are ignored.
std::optional<BackupState> read_backup_state(const std::filesystem::path& file);
std::expected<std::string, std::string> format_backup_state(const BackupState& state);

// Unless last-backup.json already holds `today`: copies settings, geometry,
// tracks and tracks-csv of `root` into backups/.backup-in-progress, then
// replaces every backups/backup-* folder with it as backup-{today} and records
// the date. First removes the temporary file of a date save cut short earlier.
// A failure leaves the previous backup as it was (unless it occurs while
// removing it) and is returned as "{path}: {OS text}".
std::expected<void, std::string> daily_backup_under(const std::filesystem::path& root,
                                                    std::string_view today);
std::expected<void, std::string> daily_backup();  // data_root(), today's local date

}  // namespace korvalin
