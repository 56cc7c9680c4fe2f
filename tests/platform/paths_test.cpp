/*
 * Checks how the platform paths are worked out from the environment, from a user-dirs.dirs file
 * and from the running program. Outside Windows the folder tests set the variables through
 * EnvScope and compare the whole result, so the outcome depends on the case and not on the user's
 * own settings. On Windows the known folders are taken as they are, and only their existence and
 * the fixed end of the path are checked.
 */
#include "platform/paths.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "env_scope.h"
#include "test_support.h"

namespace korvalin::paths_test {
namespace {

namespace fs = std::filesystem;
using testing::EnvScope;
using testing::TempDir;

#ifdef _WIN32
// The known folders, as wine or Windows name them; the program's own folder
// below the roaming one.
TEST(PathsTest, KnownFoldersExist) {
    const auto documents = documents_dir();
    ASSERT_TRUE(documents);
    EXPECT_TRUE(fs::is_directory(*documents)) << documents->string();
    const auto roaming = roaming_config_dir();
    ASSERT_TRUE(roaming);
    EXPECT_TRUE(roaming->wstring().ends_with(L"\\Korvalin\\Korvalin\\config")) << roaming->string();
    // Three steps up strip config and both Korvalin folders, which leaves the roaming folder. Only
    // that one has to exist, so the test passes where the program's own folders have not been
    // made.
    EXPECT_TRUE(fs::is_directory(roaming->parent_path().parent_path().parent_path()));
}
#else
// An XDG_CONFIG_HOME that is unset, empty or relative counts as not given, and .config below HOME
// takes its place. HOME matters only for that fallback: /srv/conf gives /srv/conf/korvalin even
// without it, and with neither variable there is no result.
TEST(PathsTest, RoamingConfigDirFollowsXdgConfigHome) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> config_home;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"set", "/home/op", "/srv/conf", fs::path("/srv/conf/korvalin")},
        {"unset", "/home/op", std::nullopt, fs::path("/home/op/.config/korvalin")},
        {"empty", "/home/op", "", fs::path("/home/op/.config/korvalin")},
        {"relative is invalid", "/home/op", "conf", fs::path("/home/op/.config/korvalin")},
        {"no home needed when set", std::nullopt, "/srv/conf", fs::path("/srv/conf/korvalin")},
        {"nothing known", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvScope home("HOME", c.home);
        EnvScope config("XDG_CONFIG_HOME", c.config_home);
        EXPECT_EQ(roaming_config_dir(), c.expected);
    }
}

// A value counts only when it starts at $HOME or is absolute; otherwise the result is Documents
// below HOME. Escaped quotes lose their backslash, while a $x further on stays as it is written.
TEST(PathsTest, DocumentsDirReadsUserDirsFile) {
    struct Case {
        const char* name;
        std::optional<std::string> user_dirs;  // nullopt: no file
        std::string expected;                  // relative to HOME unless absolute
    };
    const Case cases[] = {
        {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", "Документы"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
        {"blanks and escapes", "  XDG_DOCUMENTS_DIR = \"$HOME/My \\\"Docs\\\" $x\"\n",
         "My \"Docs\" $x"},
        {"among other entries and comments",
         "# XDG_DOCUMENTS_DIR=\"$HOME/old\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "Papers"},
        {"last one wins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "b"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", "Documents"},
        {"commented out", "#XDG_DOCUMENTS_DIR=\"$HOME/x\"\n", "Documents"},
        {"no file", std::nullopt, "Documents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // Kept apart from HOME, so a lookup in .config below HOME would miss the file.
        TempDir config;
        if (c.user_dirs) testing::write_text(config.path() / "user-dirs.dirs", *c.user_dirs);
        EnvScope home_var("HOME", home.path().string());
        EnvScope config_var("XDG_CONFIG_HOME", config.path().string());
        // Joining an absolute right side drops the left one, so /data/docs stays /data/docs while
        // Papers lands below the temporary home.
        EXPECT_EQ(documents_dir(), home.path() / c.expected);
    }
}

TEST(PathsTest, DocumentsDirNeedsHome) {
    EnvScope home("HOME", std::nullopt);
    EXPECT_EQ(documents_dir(), std::nullopt);
}

TEST(PathsTest, DocumentsDirUsesDefaultConfigHome) {
    TempDir home;
    testing::write_text(home.path() / ".config" / "user-dirs.dirs",
                        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EnvScope home_var("HOME", home.path().string());
    // With the variable unset, the file can be found only through .config below HOME.
    EnvScope config_var("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(documents_dir(), home.path() / "Docs");
}
#endif  // _WIN32

// An empty value comes back as an empty string and stays distinct from an unset variable, which
// gives nullopt. Malformed bytes give nullopt too: 0xC0 0xAF, for example, spells a slash in two
// bytes, which UTF-8 forbids.
TEST(PathsTest, EnvironmentVariableMustBeUtf8) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> expected;
        bool bytes = false;  // not UTF-8: only POSIX environments hold such values
    };
    const Case cases[] = {
        {"ascii", "/data/korvalin", "/data/korvalin"},
        {"cyrillic and emoji", "/данные/⚓/\U0001F6A2", "/данные/⚓/\U0001F6A2"},
        {"empty", "", ""},
        {"unset", std::nullopt, std::nullopt},
        {"latin-1 byte", "caf\xe9", std::nullopt, true},
        {"truncated sequence", "\xd0", std::nullopt, true},
        {"overlong slash", "\xc0\xaf", std::nullopt, true},
        {"surrogate", "\xed\xa0\x80", std::nullopt, true},
        {"above U+10FFFF", "\xf4\x90\x80\x80", std::nullopt, true},
        {"stray continuation", "a\x80", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.bytes) continue;
#endif
        EnvScope var("KORVALIN_TEST_VALUE", c.value);
        EXPECT_EQ(environment_variable("KORVALIN_TEST_VALUE"), c.expected);
    }
}

TEST(PathsTest, ExecutablePathIsThisTestProgram) {
    const auto path = executable_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_TRUE(fs::is_regular_file(*path));
    // The stem leaves out an extension such as .exe, so one name serves every platform. Renaming
    // the test program breaks this check.
    EXPECT_EQ(path->stem(), "korvalin_core_tests");
}

}  // namespace
}  // namespace korvalin::paths_test
