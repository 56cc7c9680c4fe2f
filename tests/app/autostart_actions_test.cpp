// The autostart setting reaching the system: at every start, and from the
// settings window's check box.

#ifdef _WIN32
#include <gtest/gtest.h>

// Carries the suite name that the fixture has in the other branch. GoogleTest does not allow TEST
// and TEST_F in one suite, which holds here because only one branch is compiled.
TEST(AutostartActionsTest, ReadsTheXdgEntryBack) {
    GTEST_SKIP() << "POSIX only: reads the XDG autostart entry back; the Windows Run key is tested by AutostartRegistryTest";
}
#else
#include "app/autostart_actions.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "app/nav_app.h"
#include "platform/autostart.h"
#include "storage/data_root.h"
#include "test_support.h"

namespace korvalin::autostart_actions_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::write_text;

// Moves both clocks by the same offset from a fixed start, so results do not depend on the real
// time: at(2s) is two seconds past midnight UTC and 1002 s on the steady clock.
FrameTime at(std::chrono::seconds since_start) {
    return {UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + since_start,
            SteadyTime(1000s + since_start)};
}

const FrameTime now = at(0s);

std::string settings_with_autostart(bool enabled) {
    return std::string(R"({"selected_port": "COM2", "baud_rate": 4800,
        "map_center": {"lat": 56, "lon": 44}, "zoom": 90000, "follow_mode": "FreePan",
        "schematic_overlay_enabled": false, "autostart_enabled": )") +
           (enabled ? "true" : "false") + "}";
}

// Gives each test a cleared data root and no autostart folder. The whole folder is deleted before
// and after, not only the entry, because a test may have left a plain file in its place;
// remove_all copes with a folder, a file or nothing at all.
class AutostartActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
        fs::remove_all(entry().parent_path());
    }
    void TearDown() override { fs::remove_all(entry().parent_path()); }

    static fs::path entry() { return *autostart_entry_file(); }
    static fs::path settings_file() { return settings_dir() / app_state_file_name; }
    // Puts a plain file where the folder belongs. Nothing can be created below a file, whatever
    // the user's rights, so the failure happens for root too.
    static void block_autostart_folder() {
        fs::remove_all(entry().parent_path());
        write_text(entry().parent_path(), "a file");
    }

    // Replaces the search for the running program with a fixed answer. Nothing is created at path,
    // so registering has to work without the file being there.
    static void executable_at(NavApp& app, const fs::path& path) {
        app.find_executable = [path] { return std::expected<fs::path, std::string>(path); };
    }
};

// The operator moved the program: the next start registers the new place.
TEST_F(AutostartActionsTest, StartRegistersTheExecutableWhereItIsNow) {
    write_text(settings_file(), settings_with_autostart(true));
    NavApp app;
    executable_at(app, "/opt/old place/korvalin");
    load_state(app, now);
    EXPECT_NE(read_text(entry()).find("Exec=\"/opt/old place/korvalin\"\n"), std::string::npos);

    executable_at(app, "/home/operator/Korvalin/korvalin");
    load_state(app, now);
    EXPECT_NE(read_text(entry()).find("Exec=\"/home/operator/Korvalin/korvalin\"\n"),
              std::string::npos);
    EXPECT_TRUE(app.autostart_enabled);
}

// set_autostart creates the entry while the settings say off, and load_state has to bring the
// system in line with the file. It does so silently: the status stays at start_message.
TEST_F(AutostartActionsTest, StartWithAutostartOffRemovesALeftoverEntry) {
    ASSERT_TRUE(set_autostart(true, "/opt/korvalin/korvalin"));
    write_text(settings_file(), settings_with_autostart(false));
    NavApp app;
    load_state(app, now);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(app.status_message, start_message);
}

TEST_F(AutostartActionsTest, AFailureAtStartIsShownAndTheSettingKept) {
    struct Case {
        const char* name;
        bool blocked_folder;
        bool executable_known;
        const char* executable;
    };
    const Case cases[] = {
        {"folder cannot be written", true, true, "/opt/korvalin/korvalin"},
        {"executable not found", false, false, "/opt/korvalin/korvalin"},
        // An entry GLib sessions would never start is no success.
        {"a percent sign in the path", false, true, "/opt/100% nav/korvalin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest runs SetUp once for the whole test. Without this call the file left by
        // block_autostart_folder would make the later cases fail for the wrong reason.
        SetUp();
        if (c.blocked_folder) block_autostart_folder();
        write_text(settings_file(), settings_with_autostart(true));
        NavApp app;
        executable_at(app, c.executable);
        if (!c.executable_known) {
            app.find_executable = [] {
                return std::expected<fs::path, std::string>(std::unexpect, "no such file");
            };
        }
        load_state(app, now);
        EXPECT_TRUE(app.status_message.starts_with("Автозапуск: ")) << app.status_message;
        EXPECT_GT(app.status_message.size(), std::string("Автозапуск: ").size());
        EXPECT_TRUE(app.autostart_enabled);
        // This holds for the blocked folder too: a path below a plain file counts as not found, so
        // exists returns false and does not throw.
        EXPECT_FALSE(fs::exists(entry()));
    }
}

// Follows the order of the check box: the flag changes first, then change_autostart registers or
// removes the entry and saves, or puts the flag back when registering fails. A failed change must
// not write the settings file.
TEST_F(AutostartActionsTest, TheCheckBoxRegistersAndSavesOrSpringsBack) {
    NavApp app;
    executable_at(app, "/opt/korvalin/korvalin");

    app.autostart_enabled = true;  // ticked
    change_autostart(app, now);
    EXPECT_EQ(app.status_message, autostart_on_message);
    EXPECT_TRUE(fs::exists(entry()));
    auto saved = parse_app_settings(read_text(settings_file()));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->autostart_enabled);

    app.autostart_enabled = false;  // cleared
    change_autostart(app, at(1s));
    EXPECT_EQ(app.status_message, autostart_off_message);
    EXPECT_FALSE(fs::exists(entry()));
    saved = parse_app_settings(read_text(settings_file()));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_FALSE(saved->autostart_enabled);

    // Ticked again, but the entry cannot be written: the box springs back and
    // the settings file keeps saying off.
    fs::remove(settings_file());
    block_autostart_folder();
    app.autostart_enabled = true;
    change_autostart(app, at(2s));
    EXPECT_FALSE(app.autostart_enabled);
    EXPECT_TRUE(app.status_message.starts_with("Автозапуск: ")) << app.status_message;
    // The file was removed before this step, so its absence proves that the failed change saved
    // nothing.
    EXPECT_FALSE(fs::exists(settings_file()));

    // The same for a path GLib sessions would not start from the entry.
    fs::remove(entry().parent_path());
    // The blocking file is gone by now, so only the percent sign can cause the failure.
    executable_at(app, "/opt/100% nav/korvalin");
    app.autostart_enabled = true;
    change_autostart(app, at(3s));
    EXPECT_FALSE(app.autostart_enabled);
    EXPECT_NE(app.status_message.find("«%»"), std::string::npos) << app.status_message;
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(settings_file()));
}

}  // namespace
}  // namespace korvalin::autostart_actions_test
#endif  // _WIN32
