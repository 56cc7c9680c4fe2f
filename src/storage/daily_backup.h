#pragma once
// Once per local calendar day, a copy of the operator's data in
// backups/backup-{date}; only the newest backup is kept.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/legacy_migration.h"

namespace korvalin {

inline constexpr const char* backup_state_file_name = "last-backup.json";
inline constexpr const char* backup_folder_prefix = "backup-";
// The local date, as format_local reads the pattern.
inline constexpr const char* backup_date_pattern = "%Y-%m-%d";
// The backup being built; a name the removal of old backups never matches.
inline constexpr const char* backup_in_progress_name = ".backup-in-progress";
// Today's earlier backup, moved aside while a new one of the same day takes its
// name, and removed once that one is in place.
inline constexpr const char* backup_set_aside_name = ".backup-set-aside";

// backups/last-backup.json. Dates are YYYY-MM-DD, local. Readers that know
// only last_backup_date ignore the other members.
struct BackupState {
    std::optional<std::string> last_backup_date;  // the newest complete backup
    std::optional<std::string> failed_date;       // a later day whose backup failed
    std::string failure;                          // what failed that day
};

// nullopt when the file is missing, unreadable or malformed; a member that is
// missing or not a string is absent, other members are ignored.
std::optional<BackupState> read_backup_state(const std::filesystem::path& file);
std::expected<std::string, std::string> format_backup_state(const BackupState& state);

// Whether `name` is one this program gives its backups: backup-YYYY-MM-DD.
bool is_backup_name(std::string_view name);

// Unless last-backup.json already holds `today`: copies settings, geometry,
// tracks and tracks-csv of `root` into backups/.backup-in-progress, flushed to
// the device, moves it into place as backup-{today}, then removes the other
// backup-YYYY-MM-DD folders, and records the date last, so that a power cut at
// any point leaves a complete backup and no date without one. First removes the
// temporary file of a date save cut short earlier. Links among the data are
// skipped and reported; a `backups` that is itself a link is refused. A failure
// leaves the previous backup as it was (unless it occurs while removing it) and
// is returned as "{path}: {text}". Only the program's own kinds of file are
// copied; the others are skipped and reported. Asked to stop, it stops at the
// next file and removes what it built.
std::expected<CopyReport, std::string> daily_backup_under(const std::filesystem::path& root,
                                                          std::string_view today,
                                                          CopyProgress& progress);
// The same, watched by no one.
inline std::expected<CopyReport, std::string> daily_backup_under(const std::filesystem::path& root,
                                                                 std::string_view today) {
    CopyProgress unwatched;
    return daily_backup_under(root, today, unwatched);
}

// What one start did about the backup, for the operator.
struct BackupOutcome {
    CopyReport report;
    std::optional<std::string> failure;           // today's backup failed, at this start or before
    bool tried = false;                           // this start ran it
    std::optional<std::string> last_backup_date;  // the newest complete backup
};

// daily_backup_under, but a backup that failed is not tried again on the same
// day: a fault in the data makes it fail at every start, and each try may copy
// gigabytes first. The failure is recorded in last-backup.json.
BackupOutcome backup_once_a_day_under(const std::filesystem::path& root, std::string_view today,
                                      CopyProgress& progress);
// data_root(), today's local date.
BackupOutcome backup_once_a_day(CopyProgress& progress);

// For standard error: "Korvalin backup error: {failure}" when this start's try
// failed; empty when nothing failed.
std::string backup_error_text(const BackupOutcome& outcome);
// For the message line, in Russian: the failure and when the last good backup
// was made; nullopt when today's backup is done.
std::optional<std::string> backup_notice(const BackupOutcome& outcome);

}  // namespace korvalin
