#pragma once
// The data root: the one folder that holds everything the program keeps, and
// the paths of its fixed sub-folders.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvalin {

inline constexpr const char* data_root_env_var = "KORVALIN_DATA_DIR";
inline constexpr const char* data_path_config_name = "korvalin-data-path.json";
inline constexpr const char* data_root_dialog_title = "Выберите папку для данных Korvalin";
inline constexpr const char* data_root_folder_name = "Korvalin";
inline constexpr const char* journal_folder_name = "journal";  // the incident journal

// Everything the resolution reads from the outside world, so it can be run
// against temporary folders.
struct DataRootSources {
    std::optional<std::string> env_value;  // KORVALIN_DATA_DIR as UTF-8
    std::filesystem::path exe_dir;         // "." when unknown
    std::optional<std::filesystem::path> roaming_config_dir;
    std::optional<std::filesystem::path> documents_dir;
    // Shows the folder dialog opening in the given folder; nullopt = cancelled.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> pick_folder;
};

DataRootSources system_data_root_sources();

// Environment variable, then the config file next to the executable, then the
// one in the roaming folder; nullopt when none names a folder. Asks nothing and
// writes nothing.
std::optional<std::filesystem::path> configured_data_root(const DataRootSources& sources);

// configured_data_root, else the first-run dialog (whose answer is
// remembered). Never fails.
std::filesystem::path resolve_data_root(const DataRootSources& sources);

// `data_root` of a korvalin-data-path.json; nullopt when missing, malformed or empty.
std::optional<std::filesystem::path> read_data_path_config(const std::filesystem::path& file);
// Empty when the root has no UTF-8 form.
std::string format_data_path_config(const std::filesystem::path& root);

// Resolved once per process from system_data_root_sources().
const std::filesystem::path& data_root();
std::filesystem::path settings_dir();
std::filesystem::path geometry_dir();
std::filesystem::path waypoints_file();
std::filesystem::path zones_file();
std::filesystem::path tracks_dir();
std::filesystem::path tracks_csv_dir();
std::filesystem::path journal_dir();
std::filesystem::path backups_dir();
std::filesystem::path cache_dir();

// Creates settings, geometry, cache, tracks, tracks-csv, journal, backups (with parents),
// in that order; the first failure is returned.
std::expected<void, std::string> ensure_data_dirs();
std::expected<void, std::string> ensure_data_dirs_under(const std::filesystem::path& root);

// The first existing regular file among: path, root/path, cwd/path, exe_dir/path;
// path unchanged when none exists.
std::filesystem::path resolve_data_file(const std::filesystem::path& path);
std::filesystem::path resolve_data_file_in(const std::filesystem::path& path,
                                           const std::filesystem::path& root,
                                           const std::filesystem::path& exe_dir);

}  // namespace korvalin
