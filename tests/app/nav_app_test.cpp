#include "app/nav_app.h"

#include <regex>

#include <gtest/gtest.h>

#include "storage/data_root.h"
#include "test_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::write_text;

class NavAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
    }

    static fs::path settings_file() { return settings_dir() / "app-state.json"; }

    static FrameTime at(std::chrono::milliseconds since_start) {
        return {UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + since_start,
                SteadyTime(1000s + since_start)};
    }

    static NavApp create(std::chrono::milliseconds since_start = 0ms) {
        auto app = NavApp::create(at(since_start), testing::no_serial_ports);
        EXPECT_TRUE(app) << app.error();
        return std::move(*app);
    }

    static std::vector<fs::path> set_aside_files() {
        std::vector<fs::path> found;
        const std::regex name(R"(app-state\.unreadable-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.json)");
        for (const auto& entry : fs::directory_iterator(settings_dir())) {
            if (std::regex_match(entry.path().filename().string(), name)) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
};

TEST_F(NavAppTest, StartsWithItsStartValuesWithoutASettingsFile) {
    const NavApp app = create();
    EXPECT_EQ(app.status_message, "Готово. Данные сохраняются в выбранную папку.");
    EXPECT_EQ(app.selected_port, "COM1");
    EXPECT_FALSE(app.serial_events);  // auto-connect is on, but there is nothing to open
    EXPECT_TRUE(app.data_log.lines.empty());
    EXPECT_EQ(app.baud_rate, 4800u);
    EXPECT_EQ(app.map_view.map_center, (GeoPoint{56.2965, 43.9361}));
    EXPECT_EQ(app.map_view.zoom, 90000.0f);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::VesselCentered);
    EXPECT_FALSE(app.map_view.schematic_overlay_enabled);
    EXPECT_EQ(app.map_view.map_backdrop, MapBackdrop::Light);
    EXPECT_EQ(app.vessel_model, default_vessel_model());
    EXPECT_EQ(app.auto_track_dir, tracks_csv_dir());
    EXPECT_TRUE(app.auto_connect_enabled);
    EXPECT_TRUE(app.auto_track_enabled);
    EXPECT_FALSE(app.autostart_enabled);
    EXPECT_EQ(app.ui_theme, UiTheme::Light);
    EXPECT_EQ(app.next_id, 1u);
    EXPECT_EQ(app.last_save, at(0ms).steady);
    EXPECT_TRUE(set_aside_files().empty());
}

TEST_F(NavAppTest, SavedSettingsComeBackAtTheNextStart) {
    NavApp app = create();
    app.selected_port = "/dev/ttyUSB1";
    app.baud_rate = 38400;
    app.map_view.map_center = {55.75, 37.61};
    app.map_view.zoom = 250.5f;
    app.map_view.follow_mode = FollowMode::FreePan;
    app.map_view.schematic_overlay_enabled = true;
    app.vessel_model = {{{1.5f, -2.0f}, {3.0f, 4.0f}}, false};
    app.auto_track_dir = "/home/оператор/csv";
    app.auto_connect_enabled = false;
    app.auto_track_enabled = false;
    app.autostart_enabled = true;
    app.ui_theme = UiTheme::Dark;
    app.next_id = 77;
    app.on_close(at(500ms));
    const std::string first = read_text(settings_file());
    EXPECT_NE(first.find("\"map_backdrop\": \"Dark\""), std::string::npos);

    const NavApp again = create();
    EXPECT_EQ(settings_of(again), settings_of(app));
    save_all(const_cast<NavApp&>(again), at(1s));
    EXPECT_EQ(read_text(settings_file()), first);  // byte for byte
}

TEST_F(NavAppTest, NullDailyCsvFolderKeepsTheDefaultAndIsWrittenAsText) {
    write_text(settings_file(), R"({"selected_port": "COM2", "baud_rate": 4800,
        "map_center": {"lat": 56, "lon": 44}, "zoom": 90000, "follow_mode": "VesselCentered",
        "schematic_overlay_enabled": false, "map_backdrop": "Light", "auto_track_dir": null,
        "next_id": 0})");
    NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM2");
    EXPECT_EQ(app.auto_track_dir, tracks_csv_dir());
    EXPECT_EQ(app.next_id, 1u);
    save_all(app, at(1s));
    const auto saved = parse_app_settings(read_text(settings_file()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->auto_track_dir, tracks_csv_dir().string());
}

TEST_F(NavAppTest, OldDesignThemeIsFixedInTheFileAtOnce) {
    write_text(settings_file(), R"({"selected_port": "COM2", "baud_rate": 4800,
        "map_center": {"lat": 56, "lon": 44}, "zoom": 90000, "follow_mode": "FreePan",
        "schematic_overlay_enabled": false, "ui_theme": "Design"})");
    const NavApp app = create();
    EXPECT_EQ(app.ui_theme, UiTheme::Light);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);
    const std::string rewritten = read_text(settings_file());
    EXPECT_NE(rewritten.find("\"ui_theme\": \"Light\""), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("\"map_backdrop\": \"Light\""), std::string::npos) << rewritten;
}

TEST_F(NavAppTest, UnreadableFileIsSetAsideBeforeStartValuesReplaceIt) {
    // One typo in a hand edit: the colon after selected_port is missing.
    const std::string damaged = R"({"selected_port" "COM7", "baud_rate": 9600})";
    write_text(settings_file(), damaged);
    NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM1");
    const auto aside = set_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(aside[0]), damaged);

    save_all(app, at(2s));
    EXPECT_TRUE(parse_app_settings(read_text(settings_file())));
    EXPECT_EQ(read_text(aside[0]), damaged);
}

TEST_F(NavAppTest, FileMissingARequiredMemberIsIgnoredAsAWhole) {
    write_text(settings_file(), R"({"selected_port": "COM9", "baud_rate": 9600,
        "map_center": {"lat": 56, "lon": 44}, "follow_mode": "FreePan",
        "schematic_overlay_enabled": true, "map_backdrop": "Light"})");
    const NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM1");
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::VesselCentered);
    EXPECT_EQ(set_aside_files().size(), 1u);
}

TEST_F(NavAppTest, FailedSaveIsReportedAndStillRestartsTheClock) {
    NavApp app = create();
    fs::remove_all(settings_dir());
    write_text(settings_dir(), "a file where the settings folder should be");
    save_all(app, at(5s));
    EXPECT_TRUE(app.status_message.starts_with("Ошибка сохранения данных: "))
        << app.status_message;
    EXPECT_GT(app.status_message.size(), std::string("Ошибка сохранения данных: ").size());
    EXPECT_EQ(app.last_save, at(5s).steady);
}

TEST_F(NavAppTest, AutosaveIsDueAfterTwoWholeSeconds) {
    const NavApp app = create(0ms);
    EXPECT_FALSE(autosave_due(app, at(0ms)));
    EXPECT_FALSE(autosave_due(app, at(1999ms)));
    EXPECT_TRUE(autosave_due(app, at(2000ms)));
    EXPECT_TRUE(autosave_due(app, at(60s)));
}

TEST_F(NavAppTest, CloseSavesEvenRightAfterAnAutosave) {
    NavApp app = create();
    save_all(app, at(2s));
    app.ui_theme = UiTheme::Dark;
    app.on_close(at(2100ms));
    EXPECT_EQ(parse_app_settings(read_text(settings_file()))->ui_theme, UiTheme::Dark);
}

}  // namespace
}  // namespace korvalin
