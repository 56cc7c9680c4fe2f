/*
 * Checks the one-time copy of data from older places into the data root: which source wins, what
 * is passed over and reported, and when the copy counts as done. Tests lay files into the legacy
 * folders of a World, run the migration, and compare the root and the returned CopyReport with
 * what they expect. Files already in the root win over legacy ones. A completed run leaves a
 * marker that turns later runs into no-ops, so a test that needs a second full run removes the
 * marker or stops the first run early.
 */
#include "storage/legacy_migration.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/env_scope.h"
#include "platform/make_link.h"
#include "platform/paths.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "test_support.h"

namespace korvalin::legacy_migration_test {
namespace {

namespace fs = std::filesystem;

// A sparse file of another program: large enough to be seen, small enough
// that a copy which expanded it would not fill the disk.
constexpr std::uintmax_t sparse_image_bytes = std::uintmax_t{64} << 20;
using testing::EnvScope;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A data root as the start leaves it, the executable's folder with its legacy
// "data", the older roaming folder and the current folder.
struct World {
    // This must stay the first member: the initializers below call dir.path(), and members are
    // initialised in the order of their declaration.
    TempDir dir;
    fs::path root = dir.path() / "Korvalin";
    fs::path exe_dir = dir.path() / "program";
    fs::path exe_data = exe_dir / "data";
    fs::path roaming = dir.path() / "roaming" / "kestrova";
    fs::path current = dir.path() / "cwd";

    World() {
        // This is an EXPECT because a fatal ASSERT returns from its function, which GoogleTest
        // does not allow in a constructor.
        EXPECT_TRUE(ensure_data_dirs_under(root));
        // The legacy data, roaming and current folders are not made here. They appear when a test
        // writes into them, so an untouched World also covers sources that do not exist.
        fs::create_directories(exe_dir);
    }

    // The first entry is the executable's folder and not its "data" folder: the migration adds
    // "data" itself, just as it adds "config" to the current folder.
    LegacySources sources() const { return {exe_dir, roaming, current}; }
    // This migrates into the World's own root. Tests that need another root or their own
    // CopyProgress call migrate_legacy_data_from directly.
    CopyReport migrate() const { return migrate_legacy_data_from(root, sources()); }
};

// A missing file gives an empty optional, so one comparison checks both presence and content, and
// absence shows up as a failed expectation and not as a failed read.
std::optional<std::string> text_of(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    return read_text(file);
}

TEST(LegacyMigration, FlatFilesGoToTheirFolders) {
    World w;
    write_text(w.exe_data / "app-state.json", "exe state");
    write_text(w.exe_data / "waypoints.json", "exe waypoints");
    write_text(w.exe_data / "zones.json", "exe zones");
    w.migrate();
    EXPECT_EQ(text_of(w.root / "settings" / "app-state.json"), "exe state");
    EXPECT_EQ(text_of(w.root / "geometry" / "waypoints.json"), "exe waypoints");
    EXPECT_EQ(text_of(w.root / "geometry" / "zones.json"), "exe zones");
    EXPECT_EQ(text_of(w.exe_data / "zones.json"), "exe zones");  // the old file stays
}

TEST(LegacyMigration, FirstSourceThatHasAFileWins) {
    struct Case {
        const char* name;
        // Which places hold the file before the run. Each place writes a different text, so the
        // expected text tells which one won.
        bool in_exe_data, in_roaming, in_current, in_root;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"executable's data first", true, true, true, false, "exe"},
        {"roaming before the current folder", false, true, true, false, "roaming"},
        {"current folder's config last", false, false, true, false, "current"},
        {"an existing file is kept", true, true, true, true, "existing"},
        {"nothing anywhere", false, false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        if (c.in_exe_data) write_text(w.exe_data / "app-state.json", "exe");
        if (c.in_roaming) write_text(w.roaming / "app-state.json", "roaming");
        // The layouts differ: the current folder keeps its files under "config", the roaming
        // folder holds them directly, and the executable's lie under "data".
        if (c.in_current) write_text(w.current / "config" / "app-state.json", "current");
        if (c.in_root) write_text(w.root / "settings" / "app-state.json", "existing");
        w.migrate();
        EXPECT_EQ(text_of(w.root / "settings" / "app-state.json"), c.expected);
    }
}

TEST(LegacyMigration, LinksAreNotLegacySources) {
    if (!testing::symlinks_supported()) GTEST_SKIP() << "symbolic links cannot be made here";
    World w;
    write_text(w.dir.path() / "elsewhere" / "zones.json", "linked zones");
    // The parent has to exist before the link can be made, while the roaming folder itself must
    // not, since the link takes its name.
    fs::create_directories(w.roaming.parent_path());
    fs::create_directory_symlink(w.dir.path() / "elsewhere", w.roaming);
    fs::create_directories(w.exe_data);
    fs::create_symlink(w.dir.path() / "elsewhere" / "zones.json", w.exe_data / "zones.json");
    const CopyReport report = w.migrate();
    EXPECT_FALSE(fs::exists(w.root / "geometry" / "zones.json"));
    // The order is part of the check: the executable's data comes before the roaming folder. A
    // source folder that is itself a link is reported once, under its own name, without an entry
    // for what lies behind it.
    EXPECT_EQ(report.skipped_links, (std::vector<fs::path>{w.exe_data / "zones.json", w.roaming}));
}

// Whatever kind of link stands in a legacy track folder, at any depth: it is
// passed over and reported, and nothing it leads to is copied.
TEST(LegacyMigration, LinksInLegacyTrackFoldersAreSkippedAndReported) {
    // Counts the kinds of link that could be made here, so that the test is reported as skipped
    // when there were none and does not pass without having checked anything.
    int made = 0;
    for (const testing::LinkKind kind : testing::all_link_kinds) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        World w;
        const fs::path outside = w.dir.path() / "outside";
        write_text(outside / "secret.ndjson", "secret");
        // A file link has to lead to a file. The remaining kinds lead to the folder that holds it.
        const fs::path target =
            kind == testing::LinkKind::file_symlink ? outside / "secret.ndjson" : outside;
        write_text(w.exe_data / "tracks" / "deep" / "er" / "track-00001.ndjson", "track");
        const fs::path top_link = w.exe_data / "tracks" / "top-link";
        const fs::path deep_link = w.exe_data / "tracks" / "deep" / "er" / "deep-link";
        if (!make_link(kind, target, top_link) || !make_link(kind, target, deep_link)) continue;
        ++made;
        const CopyReport report = w.migrate();
        EXPECT_EQ(text_of(w.root / "tracks" / "deep" / "er" / "track-00001.ndjson"), "track");
        // The name itself is looked at, so a link that was copied as a link is found even if it
        // leads nowhere.
        EXPECT_FALSE(fs::exists(fs::symlink_status(w.root / "tracks" / "top-link")));
        EXPECT_FALSE(
            fs::exists(fs::symlink_status(w.root / "tracks" / "deep" / "er" / "deep-link")));
        std::vector<fs::path> skipped = report.skipped_links;
        // The order in which a folder is walked is unspecified, so the list is sorted before
        // comparing. The path through "deep" sorts before "top-link".
        std::sort(skipped.begin(), skipped.end());
        EXPECT_EQ(skipped, (std::vector<fs::path>{deep_link, top_link}));
    }
    if (made == 0) GTEST_SKIP() << "neither symbolic links nor junctions can be made here";
}

TEST(LegacyMigration, SkippedLinksTextHasALinePerLink) {
    EXPECT_EQ(skipped_links_text({}), "");
    // On Windows a path made from a narrow string is read in the system's code page, which could
    // garble these letters, so the UTF-8 text is converted explicitly.
    const fs::path link = utf8_to_path("tracks/ссылка");
    // The same link is given twice and has to give two lines: equal entries are not merged.
    EXPECT_EQ(skipped_links_text({{link, link}, {}}),
              "Korvalin: пропущена символическая ссылка tracks/ссылка\n"
              "Korvalin: пропущена символическая ссылка tracks/ссылка\n");
}

// A data root picked inside a legacy track folder: the copy would take the
// root into itself, one level deeper at every start.
TEST(LegacyMigration, DataRootInsideALegacyTrackFolderIsNotCopiedIntoItself) {
    World w;
    const fs::path root = w.exe_data / "tracks" / "X" / "Korvalin";
    ASSERT_TRUE(ensure_data_dirs_under(root));
    write_text(root / "settings" / "app-state.json", "state");
    write_text(w.exe_data / "tracks" / "X" / "track-00007.ndjson", "track 7");
    write_text(w.exe_data / "tracks" / "track-00001.ndjson", "track 1");
    for (int start = 0; start < 3; ++start) {
        // Without this the second and third passes would stop at the marker, and only a single run
        // would be tested. On the first pass there is nothing to remove, which fs::remove does not
        // treat as an error.
        fs::remove(root / ".migrated_from_legacy");
        migrate_legacy_data_from(root, w.sources());
    }
    EXPECT_EQ(text_of(root / "tracks" / "track-00001.ndjson"), "track 1");
    // Only the root inside "X" is left out. The track lying next to it still comes over, so
    // skipping the whole of "X" would lose data.
    EXPECT_EQ(text_of(root / "tracks" / "X" / "track-00007.ndjson"), "track 7");
    EXPECT_FALSE(fs::exists(root / "tracks" / "X" / "Korvalin"));
}

TEST(LegacyMigration, CopyDirRecursiveNeverCopiesAFolderIntoItself) {
    struct Case {
        const char* name;
        fs::path dst;  // under the source folder "a"
    };
    const Case cases[] = {
        {"into a folder inside", fs::path("b") / "c"},
        {"into a new folder of its own", fs::path("new")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path a = dir.path() / "a";
        write_text(a / "b" / "inside-b.txt", "b");
        write_text(a / "d" / "inside-d.txt", "d");
        // This makes the destination of the first case before the copy starts, while "new" in the
        // second case has to be made by the copy itself.
        fs::create_directories(a / "b" / "c");
        const fs::path dst = a / c.dst;
        CopyReport report;
        CopyProgress progress;
        ASSERT_TRUE(copy_dir_recursive(a, dst, {}, report, progress));
        EXPECT_EQ(text_of(dst / "d" / "inside-d.txt"), "d");
        // This is where the copy would turn up inside itself: a/b/c/b/c in the first case and
        // a/new/new in the second.
        EXPECT_FALSE(fs::exists(dst / c.dst)) << "copied a second time into the copy";
        // A correct copy leaves about ten entries under "a", so 20 leaves room and still catches
        // runaway nesting in a place not checked above. The empty braces are the end iterator.
        EXPECT_LT(std::distance(fs::recursive_directory_iterator(a), {}), 20);
    }
}

TEST(LegacyMigration, MarkerStopsAnyLaterRun) {
    World w;
    w.migrate();  // no legacy data anywhere
    // The marker is written even though no source existed: finding nothing is also a finished
    // migration. Data that appears later in a legacy folder is therefore not picked up, as the
    // second half shows.
    EXPECT_EQ(text_of(w.root / ".migrated_from_legacy"), "migrated\n");

    write_text(w.exe_data / "zones.json", "exe zones");
    w.migrate();
    EXPECT_FALSE(fs::exists(w.root / "geometry" / "zones.json"));
}

TEST(LegacyMigration, AnythingNamedLikeTheMarkerCounts) {
    World w;
    // A folder takes the marker's name here, so neither the kind of the entry nor its content may
    // matter, only that the name is taken.
    fs::create_directory(w.root / ".migrated_from_legacy");
    write_text(w.exe_data / "zones.json", "exe zones");
    w.migrate();
    EXPECT_FALSE(fs::exists(w.root / "geometry" / "zones.json"));
}

TEST(LegacyMigration, DataRootThatIsALegacyRootIsSkipped) {
    struct Case {
        const char* name;
        bool through_link;  // the data root named through a linked parent folder
    };
    const Case cases[] = {{"same spelling", false}, {"linked spelling", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.through_link && !testing::symlinks_supported()) continue;
        World w;
        fs::path root = w.exe_data;
        if (c.through_link) {
            // Both spellings lead to one folder, so comparing the path texts would take the data
            // root and the legacy source for two different places.
            fs::create_directory_symlink(w.exe_dir, w.dir.path() / "link");
            root = w.dir.path() / "link" / "data";
        }
        ASSERT_TRUE(ensure_data_dirs_under(root));
        // The file lies at the top of the root, just where a legacy file would. It would be copied
        // into "geometry" if the root were taken as a source of its own.
        write_text(w.exe_data / "zones.json", "stray zones");
        write_text(w.roaming / "waypoints.json", "roaming waypoints");
        migrate_legacy_data_from(root, w.sources());
        EXPECT_FALSE(fs::exists(root / "geometry" / "zones.json"));
        // Only the source that is the root itself drops out. The roaming folder still delivers its
        // file.
        EXPECT_EQ(text_of(root / "geometry" / "waypoints.json"), "roaming waypoints");
    }
}

TEST(LegacyMigration, TrackFoldersAreMergedWithoutOverwriting) {
    World w;
    write_text(w.root / "tracks" / "index.json", "new index");
    write_text(w.root / "tracks" / "track-00001.ndjson", "new track");
    write_text(w.exe_data / "tracks" / "index.json", "old index");
    write_text(w.exe_data / "tracks" / "track-00001.ndjson", "old track 1");
    write_text(w.exe_data / "tracks" / "track-00002.ndjson", "old track 2");
    write_text(w.exe_data / "tracks" / "parts" / "a.ndjson", "old part");
    write_text(w.exe_data / "autotrack-csv" / "2025-08-01.csv", "old csv");
    // Track 2 is in both legacy places, and the executable's copy has to win as the earlier
    // source. Track 3 is only here, so it shows that the second source is still merged into a
    // folder the first has already filled.
    write_text(w.roaming / "tracks" / "track-00002.ndjson", "roaming track 2");
    write_text(w.roaming / "tracks" / "track-00003.ndjson", "roaming track 3");
    w.migrate();
    // Files are taken or left whole. The old index is not merged into the new one, even though
    // tracks 2 and 3 are copied in beside it.
    EXPECT_EQ(text_of(w.root / "tracks" / "index.json"), "new index");
    EXPECT_EQ(text_of(w.root / "tracks" / "track-00001.ndjson"), "new track");
    EXPECT_EQ(text_of(w.root / "tracks" / "track-00002.ndjson"), "old track 2");
    EXPECT_EQ(text_of(w.root / "tracks" / "track-00003.ndjson"), "roaming track 3");
    EXPECT_EQ(text_of(w.root / "tracks" / "parts" / "a.ndjson"), "old part");
    // The CSV folder changes its name on the way, from "autotrack-csv" to "tracks-csv".
    EXPECT_EQ(text_of(w.root / "tracks-csv" / "2025-08-01.csv"), "old csv");
}

TEST(LegacyMigration, LegacyIndexComesOverWhenThereIsNone) {
    World w;
    write_text(w.exe_data / "tracks" / "index.json", "old index");
    w.migrate();
    EXPECT_EQ(text_of(w.root / "tracks" / "index.json"), "old index");
}

TEST(LegacyMigration, CopyDirRecursiveNamesWhatFailed) {
    struct Case {
        const char* name;
        // Makes the copy of src/a/b.txt fail; the path the error must name.
        fs::path (*spoil)(const fs::path& src, const fs::path& dst);
    };
    const Case cases[] = {
        {"a target file already there",
         [](const fs::path&, const fs::path& dst) {
             // Called on its own, copy_dir_recursive treats an existing target file as a failure.
             // The migration keeps such a file and carries on, as
             // TrackFoldersAreMergedWithoutOverwriting shows.
             write_text(dst / "a" / "b.txt", "there");
             return dst / "a" / "b.txt";
         }},
#ifndef _WIN32
        {"a named pipe among the sources",
         [](const fs::path& src, const fs::path&) {
             fs::remove(src / "a" / "b.txt");
             // Opening a pipe for reading normally waits until something opens it for writing. A
             // copy that tried would hang, so the pipe has to be refused with an error that names
             // it.
             EXPECT_EQ(mkfifo((src / "a" / "b.txt").c_str(), 0600), 0);
             return src / "a" / "b.txt";
         }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text(dir.path() / "src" / "a" / "b.txt", "b");
        const fs::path named = c.spoil(dir.path() / "src", dir.path() / "dst");
        CopyReport report;
        CopyProgress progress;
        const auto copied =
            copy_dir_recursive(dir.path() / "src", dir.path() / "dst", {}, report, progress);
        ASSERT_FALSE(copied);
        EXPECT_NE(copied.error().find(named.string()), std::string::npos) << copied.error();
    }
}

// Only the program's own kinds of file come over: an old folder may hold
// anything, a sparse disk image of gigabytes included, and the copy ran before
// the window opened and filled the disk.
TEST(LegacyMigration, OnlyTheProgramsKindsOfFileComeOver) {
    struct Case {
        fs::path legacy;                    // under the executable's data folder
        std::optional<fs::path> copied_to;  // under the data root
    };
    // The extension is matched without regard to case, and the copy keeps its spelling, as
    // "Part.NDJSON" shows. A file named just "ndjson" has no extension and stays behind. What is
    // accepted depends on the folder: index.json comes over from "tracks", but a .json file in
    // "autotrack-csv" does not.
    const Case cases[] = {
        {"tracks/track-00001.ndjson", "tracks/track-00001.ndjson"},
        {"tracks/index.json", "tracks/index.json"},
        {"tracks/old/Part.NDJSON", "tracks/old/Part.NDJSON"},
        {"autotrack-csv/2025-08-01.csv", "tracks-csv/2025-08-01.csv"},
        {"tracks/disk.img", std::nullopt},
        {"tracks/notes.txt", std::nullopt},
        {"tracks/ndjson", std::nullopt},
        {"autotrack-csv/2025-08-01.json", std::nullopt},
    };
    World w;
    for (const Case& c : cases) write_text(w.exe_data / c.legacy, "x");
    // This comes after the loop because the file must exist before it can be resized. It grows
    // from one byte to 64 MiB, or 67,108,864 bytes.
    fs::resize_file(w.exe_data / "tracks" / "disk.img", sparse_image_bytes);
    const CopyReport report = w.migrate();
    std::vector<fs::path> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy.string());
        if (c.copied_to) {
            EXPECT_EQ(text_of(w.root / *c.copied_to), "x");
        } else {
            skipped.push_back(w.exe_data / c.legacy);
        }
    }
    EXPECT_FALSE(fs::exists(w.root / "tracks" / "disk.img"));
    EXPECT_FALSE(fs::exists(w.root / "tracks" / "notes.txt"));
    std::vector<fs::path> reported = report.skipped_foreign;
    std::sort(reported.begin(), reported.end());
    std::sort(skipped.begin(), skipped.end());
    // Comparing the whole lists also proves that none of the copied files is reported as skipped.
    // Both are sorted first, because the report follows the order of the walk.
    EXPECT_EQ(reported, skipped);
}

TEST(LegacyMigration, SkippedForeignTextNamesTheFirstFilesAndCountsTheRest) {
    EXPECT_EQ(skipped_foreign_text({}), "");
    CopyReport report;
    for (int i = 0; i < 25; ++i) report.skipped_foreign.push_back(fmt::format("f{}", i));
    const std::string text = skipped_foreign_text(report);
    // Of the 25 files, f0 to f19 get a line each, and one last line counts the other five, which
    // makes 21 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21) << text;
    EXPECT_NE(text.find(" f19\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(" f20\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(": 5\n")) << text;
}

// Closing the window during the migration stops it at the next file. It is not
// done, so it leaves no marker, and the next start completes it, also inside a
// folder it had begun.
TEST(LegacyMigration, StoppedMigrationIsCompletedByTheNextStart) {
    World w;
    write_text(w.exe_data / "tracks" / "old" / "track-00001.ndjson", "track 1");
    write_text(w.exe_data / "tracks" / "old" / "track-00002.ndjson", "track 2");
    write_text(w.exe_data / "zones.json", "zones");

    CopyProgress stopped;
    // The flag is set before the call, so the migration meets the request at its first check. That
    // makes the test independent of timing.
    stopped.stop_requested = true;
    migrate_legacy_data_from(w.root, w.sources(), stopped);
    EXPECT_FALSE(fs::exists(w.root / legacy_marker_name));

    // As a stop between the two tracks leaves it.
    write_text(w.root / "tracks" / "old" / "track-00001.ndjson", "track 1");
    // The folder "old" is already in the root with one of its two tracks. Taking an existing
    // folder as finished would lose the second track, so the files have to be checked one by one.
    w.migrate();
    EXPECT_EQ(text_of(w.root / "tracks" / "old" / "track-00002.ndjson"), "track 2");
    EXPECT_EQ(text_of(w.root / "geometry" / "zones.json"), "zones");
    EXPECT_TRUE(fs::exists(w.root / legacy_marker_name));
}

TEST(LegacyMigration, ProgressCountsTheFilesCopied) {
    World w;
    write_text(w.exe_data / "zones.json", "zones");
    write_text(w.exe_data / "tracks" / "track-00001.ndjson", "track 1");
    write_text(w.exe_data / "tracks" / "deep" / "track-00002.ndjson", "track 2");
    // This file is already in the root, so its legacy namesake is neither copied nor counted.
    write_text(w.root / "tracks" / "track-00001.ndjson", "there already");
    CopyProgress progress;
    migrate_legacy_data_from(w.root, w.sources(), progress);
    // Of three legacy files, zones.json and the track under "deep" are copied, which gives 2. The
    // marker written at the end is not part of the count.
    EXPECT_EQ(progress.files_copied, 2u);
}

#ifdef _WIN32
TEST(LegacyMigration, RoamingRootIsInRoamingAppData) {
    const auto root = legacy_roaming_data_dir();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->wstring().ends_with(L"\\Lodestrel\\kestrova\\data")) << root->string();
    // Three steps up from the data folder lead to the roaming folder of the user profile. It
    // exists even where the program's own folders below it were never made, so only this level is
    // checked on disk.
    EXPECT_TRUE(fs::is_directory(root->parent_path().parent_path().parent_path()));
}
#else
TEST(LegacyMigration, RoamingRootFollowsXdgDataHome) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        // An empty optional stands for a variable that is not set at all.
        std::optional<std::string> data_home;
        std::optional<fs::path> expected;
    };
    // The XDG rules accept only absolute paths, so the relative "data" is treated like an unset
    // variable and the result falls back to .local/share under HOME. With neither variable there
    // is nothing to build a path from, and the result is empty.
    const Case cases[] = {
        {"set", "/home/op", "/srv/data", fs::path("/srv/data/kestrova")},
        {"unset", "/home/op", std::nullopt, fs::path("/home/op/.local/share/kestrova")},
        {"relative is invalid", "/home/op", "data", fs::path("/home/op/.local/share/kestrova")},
        {"nothing known", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvScope home("HOME", c.home);
        EnvScope data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(legacy_roaming_data_dir(), c.expected);
    }
}

#endif  // _WIN32

}  // namespace
}  // namespace korvalin::legacy_migration_test
