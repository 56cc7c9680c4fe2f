#include "storage/legacy_migration.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/paths.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/path_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// The flat layout of the earlier releases: file name, and where it goes under the root.
struct LegacyFile {
    const char* name;
    const char* target_folder;
};
constexpr LegacyFile legacy_app_state = {"app-state.json", "settings"};
constexpr LegacyFile legacy_files[] = {
    legacy_app_state,
    {"waypoints.json", "geometry"},
    {"zones.json", "geometry"},
};

// The earlier names of the track folders, and their names now.
struct LegacyFolder {
    const char* name;
    const char* target;
};
constexpr LegacyFolder legacy_folders[] = {
    {"tracks", "tracks"},
    {"autotrack-csv", "tracks-csv"},
};

constexpr const char* legacy_exe_data_folder = "data";
// Where the earliest releases kept app-state.json, under the current folder.
constexpr const char* legacy_config_folder = "config";

fs::file_type own_type(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

// Anything at all, a dangling link included. A path that cannot be examined
// counts as taken, so that it is never written over.
bool anything_at(const fs::path& path) {
    return own_type(path) != fs::file_type::not_found;
}

bool is_real_folder(const fs::path& path) {
    return own_type(path) == fs::file_type::directory;
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec_a, ec_b;
    const fs::path canonical_a = fs::canonical(a, ec_a);
    const fs::path canonical_b = fs::canonical(b, ec_b);
    return !ec_a && !ec_b && canonical_a == canonical_b;
}

// The target folders exist from the first start on, so the legacy folder is
// merged into them entry by entry rather than copied whole.
void merge_legacy_folder(const fs::path& src, const fs::path& dst) {
    if (!is_real_folder(src)) return;
    std::error_code ec;
    for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = dst / it->path().filename();
        if (is_real_folder(it->path())) {
            copy_dir_if_missing(it->path(), target);
        } else {
            copy_file_if_missing(it->path(), target);
        }
    }
}

void migrate_legacy_root(const fs::path& root, const fs::path& legacy_root) {
    if (!is_real_folder(legacy_root) || same_folder(legacy_root, root)) return;
    for (const LegacyFile& file : legacy_files) {
        copy_file_if_missing(legacy_root / file.name, root / file.target_folder / file.name);
    }
    for (const LegacyFolder& folder : legacy_folders) {
        merge_legacy_folder(legacy_root / folder.name, root / folder.target);
    }
}

}  // namespace

std::string path_failure(const fs::path& path, std::string_view error) {
    return fmt::format("{}: {}", path_to_utf8_checked(path).value_or("?"), error);
}

void copy_file_if_missing(const fs::path& src, const fs::path& dst) {
    if (own_type(src) != fs::file_type::regular || anything_at(dst)) return;
    std::error_code ec;
    fs::create_directories(dst.parent_path(), ec);
    fs::copy_file(src, dst, ec);
}

void copy_dir_if_missing(const fs::path& src, const fs::path& dst) {
    if (!is_real_folder(src) || anything_at(dst)) return;
    (void)copy_dir_recursive(src, dst);
}

std::expected<void, std::string> copy_dir_recursive(const fs::path& src, const fs::path& dst) {
    std::error_code ec;
    fs::create_directories(dst, ec);
    if (ec) return std::unexpected(path_failure(dst, error_text(ec)));
    fs::directory_iterator it(src, ec);
    if (ec) return std::unexpected(path_failure(src, error_text(ec)));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        const fs::path target = dst / it->path().filename();
        if (is_real_folder(it->path())) {
            if (auto copied = copy_dir_recursive(it->path(), target); !copied) return copied;
        } else if (fs::copy_file(it->path(), target, ec); ec) {
            return std::unexpected(path_failure(it->path(), error_text(ec)));
        }
    }
    if (ec) return std::unexpected(path_failure(src, error_text(ec)));
    return {};
}

void migrate_legacy_data_from(const fs::path& root, const LegacySources& sources) {
    if (anything_at(root / legacy_marker_name)) return;
    if (sources.exe_dir) migrate_legacy_root(root, *sources.exe_dir / legacy_exe_data_folder);
    if (sources.roaming_legacy_root) migrate_legacy_root(root, *sources.roaming_legacy_root);
    if (sources.current_dir) {
        copy_file_if_missing(*sources.current_dir / legacy_config_folder / legacy_app_state.name,
                             root / legacy_app_state.target_folder / legacy_app_state.name);
    }
    // Not written = tried again next start, which is harmless: nothing is overwritten.
    (void)write_file(root / legacy_marker_name, legacy_marker_text);
}

LegacySources system_legacy_sources() {
    LegacySources sources;
    if (const auto exe = executable_path()) sources.exe_dir = exe->parent_path();
    sources.roaming_legacy_root = legacy_roaming_data_dir();
    std::error_code ec;
    if (fs::path current = fs::current_path(ec); !ec) sources.current_dir = std::move(current);
    return sources;
}

void migrate_legacy_data() {
    migrate_legacy_data_from(data_root(), system_legacy_sources());
}

}  // namespace korvalin
