/*
 * Checks how the data folder is chosen, remembered and laid out. The choice goes through the
 * environment value, the config file next to the executable and the one in the roaming folder;
 * when none gives a root, a dialog asks once and the answer is saved for the next start. World
 * stands in for the machine and counts the dialogs, so a test can tell a remembered answer from a
 * repeated question. The remaining tests cover the config text, the fixed subfolders and the order
 * in which a data file is looked up.
 */
#include "storage/data_root.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "storage/path_text.h"
#include "test_support.h"

namespace korvalin::data_root_test {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The world one resolution sees: an executable folder, a roaming config
// folder, a documents folder and an operator who answers the dialog.
struct World {
    // Comes first because the folders below are derived from it during initialisation.
    TempDir dir;
    fs::path exe_dir = dir.path() / "program";
    // Not created by the constructor, so saving there has to create the folder, and a test can see
    // whether anything was written.
    fs::path roaming = dir.path() / "roaming" / "korvalin";
    fs::path documents = dir.path() / "Documents";
    int dialogs_shown = 0;
    fs::path dialog_opened_in;

    World() {
        fs::create_directories(exe_dir);
        fs::create_directories(documents);
    }

    // An empty answer means the operator cancels. The paths are copied at the call, so a test that
    // changes exe_dir or roaming has to do so first. The dialog function keeps a pointer to this
    // World, which must therefore outlive the returned sources.
    DataRootSources sources(std::optional<std::string> env,
                            std::optional<fs::path> answer = std::nullopt) {
        DataRootSources s;
        s.env_value = std::move(env);
        s.exe_dir = exe_dir;
        s.roaming_config_dir = roaming;
        s.documents_dir = documents;
        s.pick_folder = [this, answer](const fs::path& start) {
            ++dialogs_shown;
            dialog_opened_in = start;
            return answer;
        };
        return s;
    }
};

// The root is pasted in without JSON escaping, so it must hold no quotes or backslashes.
std::string config_text(const std::string& root) {
    return "{\n  \"data_root\": \"" + root + "\"\n}";
}

TEST(DataRoot, SourcesAreConsultedInOrder) {
    struct Case {
        const char* name;
        // No value means the variable is unset; a blank one is a separate case that must behave
        // the same.
        std::optional<std::string> env;
        std::optional<std::string> exe_config;      // text of the file next to the executable
        std::optional<std::string> roaming_config;  // text of the file in the roaming folder
        std::string expected;  // UTF-8
    };
    // Only the environment value is trimmed, wide spaces included: "  /srv/nav data  " becomes
    // "/srv/nav data", while " /exe/ " from a config file is kept as it is. A zero-width space is
    // not treated as space. A config that is malformed, empty, of the wrong type or ambiguous is
    // passed over, and the next source decides.
    const Case cases[] = {
        {"env trimmed", "  /srv/nav data  ", config_text("/exe"), config_text("/roam"),
         "/srv/nav data"},
        {"env of tabs and newlines", "\t/srv/x\n", std::nullopt, std::nullopt, "/srv/x"},
        {"env in no-break and ideographic spaces", "\u00A0/srv/Карты\u3000", std::nullopt,
         std::nullopt, "/srv/Карты"},
        {"env of wide spaces only falls through", "\u2007\u00A0", config_text("/exe"), std::nullopt,
         "/exe"},
        {"zero-width space is kept", "/srv/x\u200B", std::nullopt, std::nullopt, "/srv/x\u200B"},
        {"blank env falls through", "   ", config_text("/exe"), config_text("/roam"), "/exe"},
        {"empty env falls through", "", std::nullopt, config_text("/roam"), "/roam"},
        {"exe config before roaming", std::nullopt, config_text("/exe"), config_text("/roam"),
         "/exe"},
        {"empty root ignored", std::nullopt, config_text(""), config_text("/roam"), "/roam"},
        {"extra members accepted", std::nullopt,
         "{\"comment\": \"x\", \"data_root\": \"/exe\", \"n\": 1}", std::nullopt, "/exe"},
        {"root taken as written", std::nullopt, config_text(" /exe/ "), std::nullopt, " /exe/ "},
        {"malformed config ignored", std::nullopt, "{\"data_root\": \"/exe\"", config_text("/roam"),
         "/roam"},
        {"non-string root ignored", std::nullopt, "{\"data_root\": 5}", config_text("/roam"),
         "/roam"},
        {"repeated member ignored", std::nullopt, "{\"data_root\": \"/a\", \"data_root\": \"/b\"}",
         config_text("/roam"), "/roam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        if (c.exe_config) write_text(world.exe_dir / data_path_config_name, *c.exe_config);
        if (c.roaming_config) write_text(world.roaming / data_path_config_name, *c.roaming_config);
        // Converted from UTF-8 explicitly, because a path built from a narrow string on Windows
        // would read the Cyrillic bytes in the system code page.
        EXPECT_EQ(resolve_data_root(world.sources(c.env)), utf8_to_path(c.expected));
        EXPECT_EQ(world.dialogs_shown, 0);
    }
}

// Tools that only read take the configured folder and never start the first run.
TEST(DataRoot, NothingConfiguredAsksNothingAndWritesNothing) {
    World world;
    // The dialog has an answer ready, so a call that asked by mistake would return "/picked"
    // instead of nothing.
    EXPECT_EQ(configured_data_root(world.sources(std::nullopt, "/picked")), std::nullopt);
    EXPECT_EQ(world.dialogs_shown, 0);
    EXPECT_TRUE(fs::is_empty(world.exe_dir));
    EXPECT_FALSE(fs::exists(world.roaming));
}

TEST(DataRoot, FirstRunDialogAnswers) {
    struct Case {
        const char* name;
        // The folders are never created by the test, so the rule works on the name alone.
        std::optional<fs::path> picked;  // relative to the world's folder; nullopt = cancel
        fs::path expected;               // relative to the world's folder
    };
    // A folder whose whole name is "korvalin" in any letter case is the root itself; otherwise a
    // Korvalin folder goes inside, so disk/korvalin2 gives disk/korvalin2/Korvalin. The trailing
    // separator has to be dropped before the comparison, since the last element of
    // "disk/korvalin/" is empty.
    const Case cases[] = {
        {"folder named KORVALIN is the root", fs::path("disk/KORVALIN"), "disk/KORVALIN"},
        {"mixed case korVaLin is the root", fs::path("disk/korVaLin"), "disk/korVaLin"},
        {"any other folder gets Korvalin inside", fs::path("disk/Nav"), "disk/Nav/Korvalin"},
        {"longer name is another folder", fs::path("disk/korvalin2"), "disk/korvalin2/Korvalin"},
        {"trailing separator", fs::path("disk/korvalin/"), "disk/korvalin"},
        {"cancel gives Korvalin in Documents", std::nullopt, "Documents/Korvalin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        std::optional<fs::path> answer;
        if (c.picked) answer = world.dir.path() / *c.picked;
        const fs::path root = resolve_data_root(world.sources(std::nullopt, answer));
        EXPECT_EQ(root, world.dir.path() / c.expected);
        EXPECT_EQ(world.dialogs_shown, 1);
        EXPECT_EQ(world.dialog_opened_in, world.documents);
        // Remembered next to the executable: the next start asks nothing.
        EXPECT_EQ(read_data_path_config(world.exe_dir / data_path_config_name), root);
        // Here the operator would cancel, which leads to Documents, so getting a picked root back
        // shows that it was read from the saved file.
        EXPECT_EQ(resolve_data_root(world.sources(std::nullopt)), root);
        EXPECT_EQ(world.dialogs_shown, 1);
    }
}

TEST(DataRoot, WithoutDocumentsTheDialogOpensInTheExecutableFolder) {
    World world;
    auto sources = world.sources(std::nullopt);
    // With no Documents folder, the executable's folder serves both as the dialog's start and as
    // the place for Korvalin after a cancel.
    sources.documents_dir.reset();
    EXPECT_EQ(resolve_data_root(sources), world.exe_dir / "Korvalin");
    EXPECT_EQ(world.dialog_opened_in, world.exe_dir);
}

TEST(DataRoot, UnwritableExecutableFolderRemembersInRoamingFolder) {
    World world;
    // No folder can be created below a plain file. Unlike permission bits, this holds for every
    // user and on every platform.
    write_text(world.dir.path() / "blocker", "a file where a folder would be");
    world.exe_dir = world.dir.path() / "blocker" / "program";
    const fs::path root = resolve_data_root(world.sources(std::nullopt));
    EXPECT_EQ(root, world.documents / "Korvalin");
    EXPECT_EQ(read_data_path_config(world.roaming / data_path_config_name),
              world.documents / "Korvalin");
    // The second start finds the roaming file and asks nothing, so the count stays at 1.
    EXPECT_EQ(resolve_data_root(world.sources(std::nullopt)), root);
    EXPECT_EQ(world.dialogs_shown, 1);
}

TEST(DataRoot, NowhereToRememberStillGivesARoot) {
    World world;
    write_text(world.dir.path() / "blocker", "x");
    world.exe_dir = world.dir.path() / "blocker" / "program";
    // Both places for the config file are now blocked.
    world.roaming = world.dir.path() / "blocker" / "roaming";
    EXPECT_EQ(resolve_data_root(world.sources(std::nullopt)), world.documents / "Korvalin");
    EXPECT_EQ(resolve_data_root(world.sources(std::nullopt)), world.documents / "Korvalin");
    // Failing to save is not an error for the caller: the root is still returned, at the price of
    // asking again at each start.
    EXPECT_EQ(world.dialogs_shown, 2);
}

// Compares the exact text: two-space indent, no newline at the end, and Cyrillic written as UTF-8
// rather than as escapes.
TEST(DataRoot, ConfigFileIsThreeLines) {
    EXPECT_EQ(format_data_path_config("/home/op/Korvalin"),
              "{\n  \"data_root\": \"/home/op/Korvalin\"\n}");
    EXPECT_EQ(format_data_path_config(utf8_to_path("/home/оператор/данные")),
              "{\n  \"data_root\": \"/home/оператор/данные\"\n}");
}

TEST(DataRoot, ProcessRootComesFromTheEnvironmentAndHasFixedFolders) {
    // The variable has to be set by whoever runs the tests. The assertion also keeps the next line
    // from building a path out of a null pointer.
    ASSERT_NE(std::getenv("KORVALIN_DATA_DIR"), nullptr);
    const fs::path root = std::getenv("KORVALIN_DATA_DIR");
    EXPECT_EQ(data_root(), root);
    EXPECT_EQ(settings_dir(), root / "settings");
    EXPECT_EQ(geometry_dir(), root / "geometry");
    EXPECT_EQ(waypoints_file(), root / "geometry" / "waypoints.json");
    EXPECT_EQ(zones_file(), root / "geometry" / "zones.json");
    EXPECT_EQ(tracks_dir(), root / "tracks");
    EXPECT_EQ(tracks_csv_dir(), root / "tracks-csv");
    EXPECT_EQ(journal_dir(), root / "journal");
    EXPECT_EQ(backups_dir(), root / "backups");
    EXPECT_EQ(cache_dir(), root / "cache");
}

TEST(DataRoot, EnsureDataDirsCreatesEveryFolder) {
    TempDir dir;
    // The parent "new" does not exist either, so missing parents have to be created as well.
    const fs::path root = dir.path() / "new" / "Korvalin";
    ASSERT_TRUE(ensure_data_dirs_under(root));
    for (const char* name :
         {"settings", "geometry", "cache", "tracks", "tracks-csv", "journal", "backups"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_directory(root / name));
    }
    EXPECT_TRUE(ensure_data_dirs_under(root));  // again: nothing to do, no error
}

TEST(DataRoot, EnsureDataDirsReportsTheFirstFailure) {
    TempDir dir;
    // A plain file where a parent folder is needed makes the creation fail.
    write_text(dir.path() / "file", "x");
    const auto result = ensure_data_dirs_under(dir.path() / "file" / "Korvalin");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
}

TEST(DataRoot, ResolveDataFileLooksInRootThenCurrentThenExecutableFolder) {
    TempDir dir;
    const fs::path root = dir.path() / "root", cwd = dir.path() / "cwd", exe = dir.path() / "exe";
    for (const auto& folder : {root, cwd, exe}) fs::create_directories(folder / "maps");
    // The current folder belongs to the whole process, so it is saved here and put back at the
    // end. Only EXPECT is used in between, as a failing ASSERT would leave the test before that.
    const fs::path saved_cwd = fs::current_path();
    fs::current_path(cwd);

    // The copies are added from the last place searched to the first, so each new one must win
    // over those already there: exe, then cwd, then root.
    write_text(exe / "maps" / "a.dxf", "exe");
    EXPECT_EQ(resolve_data_file_in("maps/a.dxf", root, exe), exe / "maps" / "a.dxf");
    write_text(cwd / "maps" / "a.dxf", "cwd");
    EXPECT_EQ(resolve_data_file_in("maps/a.dxf", root, exe), cwd / "maps" / "a.dxf");
    write_text(root / "maps" / "a.dxf", "root");
    EXPECT_EQ(resolve_data_file_in("maps/a.dxf", root, exe), root / "maps" / "a.dxf");

    // A folder of that name does not count; a missing file comes back unchanged.
    fs::remove(cwd / "maps" / "a.dxf");
    // With this copy gone, the absolute path checked at the end names no file, while the root
    // still has a maps/a.dxf. It must come back as given and not be searched for.
    fs::remove(exe / "maps" / "a.dxf");
    fs::create_directories(root / "maps" / "b.dxf");
    EXPECT_EQ(resolve_data_file_in("maps/b.dxf", root, exe), fs::path("maps/b.dxf"));
    // An absolute path is taken as it is.
    EXPECT_EQ(resolve_data_file_in(exe / "maps" / "a.dxf", root, exe), exe / "maps" / "a.dxf");

    // Has to happen before the temporary folder is removed, which Windows refuses while it holds
    // the current folder.
    fs::current_path(saved_cwd);
}

}  // namespace
}  // namespace korvalin::data_root_test
