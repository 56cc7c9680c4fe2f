/*
 * Finds the folder that holds the program's data and derives the fixed paths from it. Recorded
 * answers are tried first; only when none gives a folder does resolve_data_root ask through the
 * dialog and store the answer for the next start. data_root keeps the result in a static, so the
 * path functions agree for the whole process and a changed variable or config file takes effect at
 * the next start. Functions that take the sources or a root as arguments leave that static alone,
 * so they work on other folders too.
 */
#include "storage/data_root.h"

#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "storage/file_io.h"
#include "storage/json_text.h"
#include "storage/path_text.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// Tells whether the picked folder already is the data folder, so that no second one is nested in
// it. Case is ignored for ASCII letters: "KORVALIN" matches, "Korvalin2" fails on its length, and
// a name without a UTF-8 form becomes empty and fails there too.
bool is_korvalin_folder_name(const fs::path& folder) {
    const std::string name = path_to_utf8_checked(folder.filename()).value_or(std::string());
    constexpr std::string_view wanted = "korvalin";
    if (name.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

fs::path ask_for_data_root(const DataRootSources& sources) {
    const fs::path start = sources.documents_dir.value_or(sources.exe_dir);
    std::optional<fs::path> picked;
    if (sources.pick_folder) picked = sources.pick_folder(start);
    // A cancelled dialog counts as taking the default, and resolve_data_root remembers it like a
    // real pick, so the question does not return once that is saved.
    if (!picked) return start / data_root_folder_name;
    fs::path folder = *picked;
    // A path ending in a separator has an empty filename: "D:/Data/" becomes "D:/Data", so its
    // last folder can be compared. A bare root such as "/" is its own parent and stays as it is.
    if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
    if (is_korvalin_folder_name(folder)) return folder;
    return folder / data_root_folder_name;
}

// Not remembered at all is acceptable: the dialog simply appears again next time.
void remember_data_root(const DataRootSources& sources, const fs::path& root) {
    const std::string text = format_data_path_config(root);
    if (text.empty()) return;
    // The folder of the executable comes first because configured_data_root reads it first; the
    // roaming copy is written only when this write fails.
    if (write_file_atomic(sources.exe_dir / data_path_config_name, text)) return;
    if (sources.roaming_config_dir) {
        (void)write_file_atomic(*sources.roaming_config_dir / data_path_config_name, text);
    }
}

}  // namespace

std::optional<fs::path> read_data_path_config(const fs::path& file) {
    const auto text = read_file(file, max_stored_file_bytes);
    if (!text) return std::nullopt;
    const auto json = parse_json_strict(*text);
    if (!json || !json->is_object()) return std::nullopt;
    const auto member = json->find("data_root");
    if (member == json->end() || !member->is_string()) return std::nullopt;
    const auto& root = member->get_ref<const std::string&>();
    if (root.empty()) return std::nullopt;
    return utf8_to_path(root);
}

std::string format_data_path_config(const fs::path& root) {
    const auto text = path_to_utf8_checked(root);
    if (!text) return {};
    Json config = Json::object();
    config["data_root"] = *text;
    return format_json_pretty(config).value_or(std::string());
}

std::optional<fs::path> configured_data_root(const DataRootSources& sources) {
    if (sources.env_value) {
        const std::string_view trimmed = trim_white_space(*sources.env_value);
        // A variable holding only white space counts as unset, and the search goes on to the
        // config files.
        if (!trimmed.empty()) return utf8_to_path(trimmed);
    }
    if (auto root = read_data_path_config(sources.exe_dir / data_path_config_name)) return root;
    if (!sources.roaming_config_dir) return std::nullopt;
    return read_data_path_config(*sources.roaming_config_dir / data_path_config_name);
}

fs::path resolve_data_root(const DataRootSources& sources) {
    if (auto root = configured_data_root(sources)) return *root;
    const fs::path root = ask_for_data_root(sources);
    remember_data_root(sources, root);
    return root;
}

DataRootSources system_data_root_sources() {
    DataRootSources sources;
    sources.env_value = environment_variable(data_root_env_var);
    const auto exe = executable_path();
    sources.exe_dir = exe ? exe->parent_path() : fs::path(".");
    sources.roaming_config_dir = roaming_config_dir();
    sources.documents_dir = documents_dir();
    sources.pick_folder = [](const fs::path& start) {
        return pick_folder(data_root_dialog_title, start);
    };
    return sources;
}

const fs::path& data_root() {
    // The first call may open the folder dialog and write the config file; other threads calling
    // meanwhile wait until the static is initialized.
    static const fs::path root = resolve_data_root(system_data_root_sources());
    return root;
}

fs::path settings_dir() {
    return data_root() / "settings";
}
fs::path geometry_dir() {
    return data_root() / "geometry";
}
fs::path waypoints_file() {
    return geometry_dir() / "waypoints.json";
}
fs::path zones_file() {
    return geometry_dir() / "zones.json";
}
fs::path tracks_dir() {
    return data_root() / "tracks";
}
fs::path tracks_csv_dir() {
    return data_root() / "tracks-csv";
}
fs::path journal_dir() {
    return data_root() / journal_folder_name;
}
fs::path backups_dir() {
    return data_root() / "backups";
}
fs::path cache_dir() {
    return data_root() / "cache";
}

std::expected<void, std::string> ensure_data_dirs_under(const fs::path& root) {
    for (const char* name : {"settings", "geometry", "cache", "tracks", "tracks-csv",
                             journal_folder_name, "backups"}) {
        std::error_code ec;
        // A folder that already exists is no error, so this can run at every start. After a
        // failure the folders made so far stay.
        fs::create_directories(root / name, ec);
        if (ec) return std::unexpected(error_text(ec));
    }
    return {};
}

std::expected<void, std::string> ensure_data_dirs() {
    return ensure_data_dirs_under(data_root());
}

fs::path resolve_data_file_in(const fs::path& path, const fs::path& root, const fs::path& exe_dir) {
    std::error_code ec;
    // On failure cwd is empty and the second candidate is the relative path itself; the error is
    // not reported.
    const fs::path cwd = fs::current_path(ec);
    // A relative path "as given" is the current folder's; the data root goes first.
    const auto candidates = path.is_absolute()
                                ? std::vector<fs::path>{path}
                                : std::vector<fs::path>{root / path, cwd / path, exe_dir / path};
    for (const fs::path& candidate : candidates) {
        // A folder of that name does not match, and a candidate that cannot be examined is passed
        // over like a missing one.
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return path;
}

fs::path resolve_data_file(const fs::path& path) {
    const auto exe = executable_path();
    return resolve_data_file_in(path, data_root(), exe ? exe->parent_path() : fs::path("."));
}

}  // namespace korvalin
