#include "storage/daily_backup.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "platform/error_text.h"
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

// The data folders a backup holds, copied under their own names.
constexpr const char* backed_up_folders[] = {"settings", "geometry", "tracks", "tracks-csv"};
constexpr const char* backups_folder = "backups";
constexpr const char* date_key = "last_backup_date";

// Copies the data folders into `target`; a missing one is skipped.
std::expected<void, std::string> copy_data_folders(const fs::path& root, const fs::path& target) {
    for (const char* name : backed_up_folders) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(root / name, ec);
        if (status.type() == fs::file_type::none) {
            return std::unexpected(path_failure(root / name, error_text(ec)));
        }
        if (status.type() != fs::file_type::directory) continue;
        if (auto copied = copy_dir_recursive(root / name, target / name); !copied) return copied;
    }
    return {};
}

bool is_backup_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.symlink_status(ec).type() != fs::file_type::directory) return false;
    const auto name = path_to_utf8_checked(entry.path().filename());
    return name && name->starts_with(backup_folder_prefix);
}

std::expected<void, std::string> remove_backup_folders(const fs::path& backups) {
    // Listed first: removing entries while walking the folder could skip some.
    std::vector<fs::path> doomed;
    std::error_code ec;
    fs::directory_iterator it(backups, ec);
    if (ec) return std::unexpected(path_failure(backups, error_text(ec)));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (is_backup_folder(*it)) doomed.push_back(it->path());
    }
    if (ec) return std::unexpected(path_failure(backups, error_text(ec)));
    for (const fs::path& folder : doomed) {
        fs::remove_all(folder, ec);
        if (ec) return std::unexpected(path_failure(folder, error_text(ec)));
    }
    return {};
}

// Built aside and moved into place only when complete, so that a failed
// backup (a full disk, an unreadable file) never costs the previous one.
std::expected<void, std::string> replace_backup(const fs::path& root, const fs::path& backups,
                                                std::string_view today) {
    const fs::path building = backups / backup_in_progress_name;
    std::error_code ec;
    fs::remove_all(building, ec);  // left by a run that was cut short
    if (ec) return std::unexpected(path_failure(building, error_text(ec)));
    if (auto copied = copy_data_folders(root, building); !copied) {
        fs::remove_all(building, ec);  // give back the space at once: the disk may be full
        return copied;
    }
    if (auto removed = remove_backup_folders(backups); !removed) return removed;
    const fs::path backup = backups / utf8_to_path(backup_folder_prefix + std::string(today));
    fs::rename(building, backup, ec);
    if (ec) return std::unexpected(path_failure(backup, error_text(ec)));
    return {};
}

}  // namespace

std::optional<BackupState> read_backup_state(const fs::path& file) {
    const auto text = read_file(file, max_stored_file_bytes);
    if (!text) return std::nullopt;
    const auto json = parse_json_strict(*text);
    if (!json || !json->is_object()) return std::nullopt;
    const auto member = json_member(*json, date_key, true);
    if (!member) return std::nullopt;
    auto date = read_json_string(**member, date_key);
    if (!date) return std::nullopt;
    return BackupState{std::move(*date)};
}

std::expected<std::string, std::string> format_backup_state(const BackupState& state) {
    Json json = Json::object();
    json[date_key] = state.last_backup_date;
    return format_json_pretty(json);
}

std::expected<void, std::string> daily_backup_under(const fs::path& root, std::string_view today) {
    const fs::path backups = root / backups_folder;
    const fs::path state_file = backups / backup_state_file_name;
    remove_atomic_temp_leftover(state_file);
    if (const auto state = read_backup_state(state_file);
        state && state->last_backup_date == today) {
        return {};
    }
    std::error_code ec;
    fs::create_directories(backups, ec);
    if (ec) return std::unexpected(path_failure(backups, error_text(ec)));
    if (auto replaced = replace_backup(root, backups, today); !replaced) return replaced;
    const auto text = format_backup_state({std::string(today)});
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic(state_file, *text); !written) {
        return std::unexpected(path_failure(state_file, written.error()));
    }
    return {};
}

std::expected<void, std::string> daily_backup() {
    return daily_backup_under(data_root(),
                              format_local(std::chrono::system_clock::now(), backup_date_pattern));
}

}  // namespace korvalin
