#include "storage/legacy_migration.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/file_links.h"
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

// The earlier names of the track folders, their names now, and what they hold.
struct LegacyFolder {
    const char* name;
    const char* target;
    FileKinds kinds;
};
constexpr LegacyFolder legacy_folders[] = {
    {"tracks", "tracks", track_file_kinds},
    {"autotrack-csv", "tracks-csv", daily_csv_file_kinds},
};
// How many files of other kinds standard error names one by one.
constexpr std::size_t foreign_files_named = 20;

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

// Not a link: on Windows the library takes a junction for a plain folder.
bool is_real_folder(const fs::path& path) {
    return !is_link(path) && own_type(path) == fs::file_type::directory;
}

// Skips a link and says so; true when `path` was one.
bool skipped_as_link(const fs::path& path, CopyReport& report) {
    if (!is_link(path)) return false;
    report.skipped_links.push_back(path);
    return true;
}

// A file of `kinds`; another is skipped and reported.
bool is_own_file(const fs::path& path, FileKinds kinds, CopyReport& report) {
    const auto name = path_to_utf8_checked(path.filename());
    if (name && is_file_kind(*name, kinds)) return true;
    report.skipped_foreign.push_back(path);
    return false;
}

// Whether `inner` is `outer` or lies inside it, through whatever links their
// spellings hold. A path that cannot be resolved counts as outside: the copy
// then meets the same trouble and reports it.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec_inner, ec_outer;
    const fs::path resolved_inner = fs::weakly_canonical(inner, ec_inner);
    const fs::path resolved_outer = fs::weakly_canonical(outer, ec_outer);
    if (ec_inner || ec_outer) return false;
    return std::mismatch(resolved_outer.begin(), resolved_outer.end(), resolved_inner.begin(),
                         resolved_inner.end())
               .first == resolved_outer.end();
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec_a, ec_b;
    const fs::path canonical_a = fs::canonical(a, ec_a);
    const fs::path canonical_b = fs::canonical(b, ec_b);
    return !ec_a && !ec_b && canonical_a == canonical_b;
}

// What a merge of legacy folders shares down its recursion.
struct Merge {
    const fs::path& root;
    FileKinds kinds;
    CopyReport& report;
    CopyProgress& progress;
};

// The target folders exist from the first start on, so a legacy folder is
// merged into them file by file rather than copied whole. A source folder inside
// the data root is the root's own data, and copying it would nest it in itself.
void merge_folder(const fs::path& src, const fs::path& dst, const Merge& merge) {
    std::error_code ec;
    for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
        if (merge.progress.stop_requested) return;
        const fs::path& entry = it->path();
        const fs::path target = dst / entry.filename();
        if (skipped_as_link(entry, merge.report)) continue;
        if (is_real_folder(entry)) {
            if (lies_within(entry, merge.root)) continue;
            std::error_code made;
            if (!anything_at(target)) fs::create_directory(target, made);
            if (is_real_folder(target)) merge_folder(entry, target, merge);
        } else if (is_own_file(entry, merge.kinds, merge.report)) {
            copy_file_if_missing(entry, target, merge.report, merge.progress);
        }
    }
}

void merge_legacy_folder(const fs::path& src, const fs::path& dst, const Merge& merge) {
    if (skipped_as_link(src, merge.report) || !is_real_folder(src)) return;
    merge_folder(src, dst, merge);
}

void migrate_legacy_root(const fs::path& root, const fs::path& legacy_root, CopyReport& report,
                         CopyProgress& progress) {
    if (skipped_as_link(legacy_root, report)) return;
    if (!is_real_folder(legacy_root) || same_folder(legacy_root, root)) return;
    for (const LegacyFile& file : legacy_files) {
        copy_file_if_missing(legacy_root / file.name, root / file.target_folder / file.name, report,
                             progress);
    }
    for (const LegacyFolder& folder : legacy_folders) {
        merge_legacy_folder(legacy_root / folder.name, root / folder.target,
                            {root, folder.kinds, report, progress});
    }
}

// copy_dir_recursive below the top, with the top's target resolved once.
struct TreeCopy {
    const fs::path& top_target;
    FileKinds kinds;
    CopyReport& report;
    CopyProgress& progress;
};

std::expected<void, std::string> copy_tree(const fs::path& src, const fs::path& dst,
                                           const TreeCopy& copy) {
    std::error_code ec;
    fs::create_directories(dst, ec);
    if (ec) return std::unexpected(path_failure(dst, error_text(ec)));
    fs::directory_iterator it(src, ec);
    if (ec) return std::unexpected(path_failure(src, error_text(ec)));
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (copy.progress.stop_requested) return std::unexpected(copy_stopped_text);
        const fs::path& entry = it->path();
        const fs::path target = dst / entry.filename();
        if (skipped_as_link(entry, copy.report)) continue;
        if (is_real_folder(entry)) {
            if (lies_within(copy.top_target, entry)) continue;
            if (auto copied = copy_tree(entry, target, copy); !copied) return copied;
        } else if (is_own_file(entry, copy.kinds, copy.report)) {
            if (auto copied = copy_file_flushed(entry, target); !copied) {
                return std::unexpected(path_failure(copied.error().path, copied.error().text));
            }
            ++copy.progress.files_copied;
        }
    }
    if (ec) return std::unexpected(path_failure(src, error_text(ec)));
    if (auto flushed = flush_folder(dst); !flushed) {
        return std::unexpected(path_failure(dst, flushed.error()));
    }
    return {};
}

}  // namespace

bool is_file_kind(std::string_view name, FileKinds kinds) {
    if (kinds.empty()) return true;
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::any_of(kinds.begin(), kinds.end(), [&](std::string_view ending) {
        return name.size() > ending.size() &&
               std::equal(ending.begin(), ending.end(), name.end() - ending.size(),
                          [&](char want, char c) { return want == lower(c); });
    });
}

std::string skipped_links_text(const CopyReport& report) {
    std::string text;
    for (const fs::path& link : report.skipped_links) {
        text += fmt::format("Korvalin: пропущена символическая ссылка {}\n",
                            path_to_utf8_checked(link).value_or("?"));
    }
    return text;
}

std::string skipped_foreign_text(const CopyReport& report) {
    const std::vector<fs::path>& files = report.skipped_foreign;
    std::string text;
    for (std::size_t i = 0; i < std::min(files.size(), foreign_files_named); ++i) {
        text += fmt::format("Korvalin: пропущен файл не из данных программы {}\n",
                            path_to_utf8_checked(files[i]).value_or("?"));
    }
    if (files.size() > foreign_files_named) {
        text += fmt::format("Korvalin: пропущено ещё файлов не из данных программы: {}\n",
                            files.size() - foreign_files_named);
    }
    return text;
}

std::string path_failure(const fs::path& path, std::string_view error) {
    return fmt::format("{}: {}", path_to_utf8_checked(path).value_or("?"), error);
}

void copy_file_if_missing(const fs::path& src, const fs::path& dst, CopyReport& report,
                          CopyProgress& progress) {
    if (skipped_as_link(src, report)) return;
    if (own_type(src) != fs::file_type::regular || anything_at(dst)) return;
    std::error_code ec;
    fs::create_directories(dst.parent_path(), ec);
    if (copy_file_flushed(src, dst)) ++progress.files_copied;
}

std::expected<void, std::string> copy_dir_recursive(const fs::path& src, const fs::path& dst,
                                                    FileKinds kinds, CopyReport& report,
                                                    CopyProgress& progress) {
    std::error_code ec;
    const fs::path top_target = fs::weakly_canonical(dst, ec);
    if (ec) return std::unexpected(path_failure(dst, error_text(ec)));
    return copy_tree(src, dst, {top_target, kinds, report, progress});
}

CopyReport migrate_legacy_data_from(const fs::path& root, const LegacySources& sources,
                                    CopyProgress& progress) {
    CopyReport report;
    if (anything_at(root / legacy_marker_name)) return report;
    if (sources.exe_dir) {
        migrate_legacy_root(root, *sources.exe_dir / legacy_exe_data_folder, report, progress);
    }
    if (sources.roaming_legacy_root) {
        migrate_legacy_root(root, *sources.roaming_legacy_root, report, progress);
    }
    if (sources.current_dir) {
        copy_file_if_missing(*sources.current_dir / legacy_config_folder / legacy_app_state.name,
                             root / legacy_app_state.target_folder / legacy_app_state.name, report,
                             progress);
    }
    // Stopped: the next start goes on from here.
    if (progress.stop_requested) return report;
    // Not written = tried again next start, which is harmless: nothing is overwritten.
    (void)write_file(root / legacy_marker_name, legacy_marker_text);
    return report;
}

LegacySources system_legacy_sources() {
    LegacySources sources;
    if (const auto exe = executable_path()) sources.exe_dir = exe->parent_path();
    sources.roaming_legacy_root = legacy_roaming_data_dir();
    std::error_code ec;
    if (fs::path current = fs::current_path(ec); !ec) sources.current_dir = std::move(current);
    return sources;
}

CopyReport migrate_legacy_data(CopyProgress& progress) {
    return migrate_legacy_data_from(data_root(), system_legacy_sources(), progress);
}

}  // namespace korvalin
