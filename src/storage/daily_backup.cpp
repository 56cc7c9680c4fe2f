#include "storage/daily_backup.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/file_links.h"
#include "platform/local_time.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/json_members.h"
#include "storage/json_text.h"
#include "storage/legacy_migration.h"
#include "storage/path_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view journal_file_kinds[] = {".ndjson"};  // the incident journal's days

// The data folders a backup holds, copied under their own names, and the kinds
// of file the program keeps in each.
struct BackedUpFolder {
    const char* name;
    FileKinds kinds;
};
constexpr BackedUpFolder backed_up_folders[] = {
    {"settings", json_file_kinds},
    {"geometry", json_file_kinds},
    {"tracks", track_file_kinds},
    {"tracks-csv", daily_csv_file_kinds},
    {journal_folder_name, journal_file_kinds},
};
constexpr const char* backups_folder = "backups";
constexpr const char* date_key = "last_backup_date";
constexpr const char* failed_date_key = "last_failed_date";
constexpr const char* failure_key = "last_failure";
// The text backup_date_pattern gives, a digit at every 0.
constexpr std::string_view backup_date_shape = "0000-00-00";
constexpr const char* link_refused =
    "это символическая ссылка, резервная копия по ссылкам не пишется";

// Copies the data folders into `target`; a missing one is skipped.
std::expected<void, std::string> copy_data_folders(const fs::path& root, const fs::path& target,
                                                   CopyReport& report, CopyProgress& progress) {
    for (const auto& [name, kinds] : backed_up_folders) {
        if (is_link(root / name)) {
            report.skipped_links.push_back(root / name);
            continue;
        }
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(root / name, ec);
        if (status.type() == fs::file_type::none) {
            return std::unexpected(path_failure(root / name, error_text(ec)));
        }
        if (status.type() != fs::file_type::directory) continue;
        if (auto copied = copy_dir_recursive(root / name, target / name, kinds, report, progress);
            !copied) {
            return copied;
        }
    }
    return {};
}

bool is_earlier_backup(const fs::directory_entry& entry, const fs::path& backup) {
    std::error_code ec;
    if (entry.path() == backup || is_link(entry.path()) ||
        entry.symlink_status(ec).type() != fs::file_type::directory) {
        return false;
    }
    const auto name = path_to_utf8_checked(entry.path().filename());
    return name && is_backup_name(*name);
}

// Every backup but `backup`, and the one set aside for it.
std::expected<void, std::string> remove_earlier_backups(const fs::path& backups,
                                                        const fs::path& backup) {
    // Listed first: removing entries while walking the folder could skip some.
    std::vector<fs::path> doomed = {backups / backup_set_aside_name};
    std::error_code ec;
    fs::directory_iterator it(backups, ec);
    if (ec) return std::unexpected(path_failure(backups, error_text(ec)));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (is_earlier_backup(*it, backup)) doomed.push_back(it->path());
    }
    if (ec) return std::unexpected(path_failure(backups, error_text(ec)));
    for (const fs::path& folder : doomed) {
        if (auto removed = remove_tree(folder); !removed) {
            return std::unexpected(path_failure(folder, removed.error()));
        }
    }
    return {};
}

// Built aside, so that a failed backup (a full disk, an unreadable file) never
// costs the previous one. Its space is given back at once: the disk may be full.
std::expected<CopyReport, std::string> build_backup(const fs::path& root, const fs::path& building,
                                                    CopyProgress& progress) {
    // Left by a run that was cut short.
    if (auto removed = remove_tree(building); !removed) {
        return std::unexpected(path_failure(building, removed.error()));
    }
    CopyReport report;
    if (auto copied = copy_data_folders(root, building, report, progress); !copied) {
        (void)remove_tree(building);
        return std::unexpected(copied.error());
    }
    return report;
}

// An earlier backup of the same day (its date was never recorded) is moved
// aside rather than removed, so that a complete backup stands at every moment.
std::expected<void, std::string> move_into_place(const fs::path& building, const fs::path& backup,
                                                 const fs::path& aside) {
    if (is_link(backup)) return std::unexpected(path_failure(backup, link_refused));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(backup, ec))) {
        // Whatever was set aside before is no longer needed: `backup` is complete.
        if (auto removed = remove_tree(aside); !removed) {
            return std::unexpected(path_failure(aside, removed.error()));
        }
        if (auto moved = replace_file_flushed(backup, aside); !moved) {
            return std::unexpected(path_failure(backup, moved.error()));
        }
    }
    if (auto moved = replace_file_flushed(building, backup); !moved) {
        return std::unexpected(path_failure(backup, moved.error()));
    }
    return {};
}

}  // namespace

std::optional<BackupState> read_backup_state(const fs::path& file) {
    const auto text = read_file(file, max_stored_file_bytes);
    if (!text) return std::nullopt;
    const auto json = parse_json_strict(*text);
    if (!json || !json->is_object()) return std::nullopt;
    const auto string_member = [&](const char* key) -> std::optional<std::string> {
        const auto member = json_member(*json, key, false);
        if (!member || !*member) return std::nullopt;
        auto value = read_json_string(**member, key);
        if (!value) return std::nullopt;
        return std::move(*value);
    };
    BackupState state;
    state.last_backup_date = string_member(date_key);
    state.failed_date = string_member(failed_date_key);
    state.failure = string_member(failure_key).value_or("");
    return state;
}

std::expected<std::string, std::string> format_backup_state(const BackupState& state) {
    Json json = Json::object();
    if (state.last_backup_date) json[date_key] = *state.last_backup_date;
    if (state.failed_date) {
        json[failed_date_key] = *state.failed_date;
        json[failure_key] = state.failure;
    }
    return format_json_pretty(json);
}

bool is_backup_name(std::string_view name) {
    const std::string_view prefix = backup_folder_prefix;
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    return name.size() == backup_date_shape.size() &&
           std::equal(name.begin(), name.end(), backup_date_shape.begin(), [](char c, char shape) {
               return shape == '0' ? c >= '0' && c <= '9' : c == shape;
           });
}

std::expected<CopyReport, std::string> daily_backup_under(const fs::path& root,
                                                          std::string_view today,
                                                          CopyProgress& progress) {
    const fs::path backups = root / backups_folder;
    const fs::path state_file = backups / backup_state_file_name;
    // Nothing is removed or written through a link, not even the leftover.
    if (is_link(backups)) return std::unexpected(path_failure(backups, link_refused));
    remove_atomic_temp_leftover(state_file);
    if (const auto state = read_backup_state(state_file);
        state && state->last_backup_date == today) {
        return CopyReport{};
    }
    std::error_code ec;
    fs::create_directories(backups, ec);
    if (ec) return std::unexpected(path_failure(backups, error_text(ec)));
    const fs::path building = backups / backup_in_progress_name;
    auto report = build_backup(root, building, progress);
    if (!report) return report;
    const fs::path backup = backups / utf8_to_path(backup_folder_prefix + std::string(today));
    if (auto placed = move_into_place(building, backup, backups / backup_set_aside_name); !placed) {
        return std::unexpected(placed.error());
    }
    if (auto removed = remove_earlier_backups(backups, backup); !removed) {
        return std::unexpected(removed.error());
    }
    const auto text = format_backup_state({std::string(today), std::nullopt, ""});
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(state_file, *text); !written) {
        return std::unexpected(path_failure(state_file, written.error()));
    }
    return report;
}

BackupOutcome backup_once_a_day_under(const fs::path& root, std::string_view today,
                                      CopyProgress& progress) {
    const fs::path state_file = root / backups_folder / backup_state_file_name;
    BackupState state = read_backup_state(state_file).value_or(BackupState{});
    BackupOutcome outcome;
    outcome.last_backup_date = state.last_backup_date;
    if (state.failed_date == today && state.last_backup_date != today) {
        outcome.failure = state.failure;
        return outcome;
    }
    outcome.tried = true;
    auto done = daily_backup_under(root, today, progress);
    if (done) {
        outcome.report = std::move(*done);
        outcome.last_backup_date =
            read_backup_state(state_file).value_or(BackupState{}).last_backup_date;
        return outcome;
    }
    outcome.failure = done.error();
    // A stop is the operator closing the window, not a fault: the next start tries.
    if (progress.stop_requested) return outcome;
    state.failed_date = std::string(today);
    state.failure = done.error();
    // Not recorded (the backups folder is what fails): tried again next start.
    if (is_link(root / backups_folder)) return outcome;
    if (const auto text = format_backup_state(state)) (void)write_file_atomic(state_file, *text);
    return outcome;
}

BackupOutcome backup_once_a_day(CopyProgress& progress) {
    return backup_once_a_day_under(
        data_root(), format_local(std::chrono::system_clock::now(), backup_date_pattern), progress);
}

std::string backup_error_text(const BackupOutcome& outcome) {
    if (!outcome.tried || !outcome.failure) return "";
    return fmt::format("Korvalin backup error: {}\n", *outcome.failure);
}

std::optional<std::string> backup_notice(const BackupOutcome& outcome) {
    if (!outcome.failure) return std::nullopt;
    // The failure names a path of any length: what the operator must know first.
    const std::string last_good =
        outcome.last_backup_date ? fmt::format("последняя удачная — {}", *outcome.last_backup_date)
                                 : std::string("удачных ещё не было");
    return fmt::format("Резервная копия не сделана ({}, повтор завтра): {}", last_good,
                       *outcome.failure);
}

}  // namespace korvalin
