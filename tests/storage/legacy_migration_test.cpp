#include "storage/legacy_migration.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/env_scope.h"
#include "platform/paths.h"
#include "storage/data_root.h"
#include "test_support.h"

namespace korvalin::legacy_migration_test {
namespace {

namespace fs = std::filesystem;
using testing::EnvScope;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A data root as the start leaves it, the executable's folder with its legacy
// "data", the older roaming folder and the current folder.
struct World {
    TempDir dir;
    fs::path root = dir.path() / "Korvalin";
    fs::path exe_dir = dir.path() / "program";
    fs::path exe_data = exe_dir / "data";
    fs::path roaming = dir.path() / "roaming" / "kestrova";
    fs::path current = dir.path() / "cwd";

    World() {
        EXPECT_TRUE(ensure_data_dirs_under(root));
        fs::create_directories(exe_dir);
    }

    LegacySources sources() const { return {exe_dir, roaming, current}; }
    void migrate() const { migrate_legacy_data_from(root, sources()); }
};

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
    fs::create_directories(w.roaming.parent_path());
    fs::create_directory_symlink(w.dir.path() / "elsewhere", w.roaming);
    fs::create_directories(w.exe_data);
    fs::create_symlink(w.dir.path() / "elsewhere" / "zones.json", w.exe_data / "zones.json");
    w.migrate();
    EXPECT_FALSE(fs::exists(w.root / "geometry" / "zones.json"));
}

TEST(LegacyMigration, MarkerStopsAnyLaterRun) {
    World w;
    w.migrate();  // no legacy data anywhere
    EXPECT_EQ(text_of(w.root / ".migrated_from_legacy"), "migrated\n");

    write_text(w.exe_data / "zones.json", "exe zones");
    w.migrate();
    EXPECT_FALSE(fs::exists(w.root / "geometry" / "zones.json"));
}

TEST(LegacyMigration, AnythingNamedLikeTheMarkerCounts) {
    World w;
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
            fs::create_directory_symlink(w.exe_dir, w.dir.path() / "link");
            root = w.dir.path() / "link" / "data";
        }
        ASSERT_TRUE(ensure_data_dirs_under(root));
        write_text(w.exe_data / "zones.json", "stray zones");
        write_text(w.roaming / "waypoints.json", "roaming waypoints");
        migrate_legacy_data_from(root, w.sources());
        EXPECT_FALSE(fs::exists(root / "geometry" / "zones.json"));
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
    write_text(w.roaming / "tracks" / "track-00002.ndjson", "roaming track 2");
    write_text(w.roaming / "tracks" / "track-00003.ndjson", "roaming track 3");
    w.migrate();
    EXPECT_EQ(text_of(w.root / "tracks" / "index.json"), "new index");
    EXPECT_EQ(text_of(w.root / "tracks" / "track-00001.ndjson"), "new track");
    EXPECT_EQ(text_of(w.root / "tracks" / "track-00002.ndjson"), "old track 2");
    EXPECT_EQ(text_of(w.root / "tracks" / "track-00003.ndjson"), "roaming track 3");
    EXPECT_EQ(text_of(w.root / "tracks" / "parts" / "a.ndjson"), "old part");
    EXPECT_EQ(text_of(w.root / "tracks-csv" / "2025-08-01.csv"), "old csv");
}

TEST(LegacyMigration, LegacyIndexComesOverWhenThereIsNone) {
    World w;
    write_text(w.exe_data / "tracks" / "index.json", "old index");
    w.migrate();
    EXPECT_EQ(text_of(w.root / "tracks" / "index.json"), "old index");
}

TEST(LegacyMigration, CopyDirRecursiveNamesWhatFailed) {
    if (!testing::symlinks_supported()) GTEST_SKIP() << "symbolic links cannot be made here";
    TempDir dir;
    write_text(dir.path() / "src" / "a" / "b.txt", "b");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "src" / "a" / "dangling");
    const auto copied = copy_dir_recursive(dir.path() / "src", dir.path() / "dst");
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error().find((dir.path() / "src" / "a" / "dangling").string()),
              std::string::npos)
        << copied.error();
}

#ifdef _WIN32
TEST(LegacyMigration, RoamingRootIsInRoamingAppData) {
    const auto root = legacy_roaming_data_dir();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->wstring().ends_with(L"\\Lodestrel\\kestrova\\data")) << root->string();
    EXPECT_TRUE(fs::is_directory(root->parent_path().parent_path().parent_path()));
}
#else
TEST(LegacyMigration, RoamingRootFollowsXdgDataHome) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> data_home;
        std::optional<fs::path> expected;
    };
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
