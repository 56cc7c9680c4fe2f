// The start's copy work on its own thread, what the operator is told of it,
// and the screen shown while it runs.

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "storage/data_root.h"
#include "test_support.h"
#include "ui/startup_screen.h"
#include "ui/startup_work.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* startup_today = "2026-05-13";

// The work on `root`, its legacy data in `legacy`; the application is made on
// the process's data root.
StartupInput startup_input(const fs::path& root, const LegacySources& legacy) {
    return {
        [=](CopyProgress& progress) { return migrate_legacy_data_from(root, legacy, progress); },
        [=](CopyProgress& progress) {
            return backup_once_a_day_under(root, startup_today, progress);
        },
        [] { return NavApp::create(FrameTime{}, no_serial_ports); }};
}

StartupResult finished(StartupWork& work) {
    while (!work.done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return work.take_result();
}

// The backup must hold what the migration brought: it is the operator's first
// copy of the data of the earlier release.
TEST(StartupWork, MigrationComesBeforeTheBackup) {
    TempDir dir;
    const fs::path root = dir.path() / "Korvalin";
    ASSERT_TRUE(ensure_data_dirs_under(root));
    const fs::path legacy = dir.path() / "kestrova";
    write_text(legacy / "zones.json", "legacy zones");
    write_text(legacy / "tracks" / "track-00001.ndjson", "legacy track");

    StartupWork work(startup_input(root, {std::nullopt, legacy, std::nullopt}));
    const StartupResult result = finished(work);
    EXPECT_FALSE(result.backup.failure);
    const fs::path backup = root / "backups" / (std::string("backup-") + startup_today);
    EXPECT_EQ(read_text(backup / "geometry" / "zones.json"), "legacy zones");
    EXPECT_EQ(read_text(backup / "tracks" / "track-00001.ndjson"), "legacy track");
    EXPECT_EQ(work.progress().stage, StartupStage::Done);
}

#ifndef _WIN32
// A fault in the data folder used to leave one line on standard error; the
// application is made all the same and says it on the message line.
TEST_F(UiTest, FailedBackupIsSaidOnTheMessageLine) {
    ASSERT_EQ(mkfifo((settings_dir() / "pipe.json").c_str(), 0600), 0);
    StartupWork work(startup_input(data_root(), {}));
    StartupResult result = finished(work);
    ASSERT_TRUE(result.backup.failure);
    ASSERT_TRUE(result.app) << result.app.error();
    app = std::move(*result.app);
    frame();
    EXPECT_TRUE(find_text("Резервная копия не сделана (удачных ещё не было, повтор завтра)"));
}
#endif

class StartupScreenTest : public UiTest {
  protected:
    void screen(const StartupProgress& progress, bool dark) {
        ImGui::NewFrame();
        draw_startup_screen(progress, dark);
        ImGui::Render();
    }
};

TEST_F(StartupScreenTest, SaysWhatTheStartIsDoingAndHowFarItIs) {
    struct Case {
        StartupProgress progress;
        const char* stage_text;
        const char* count_text;  // null: no count is shown
    };
    const Case cases[] = {
        {{StartupStage::Migration, 12345},
         "Перенос данных прежней версии…",
         "Скопировано файлов: 12345"},
        {{StartupStage::Backup, 7}, "Резервная копия данных…", "Скопировано файлов: 7"},
        {{StartupStage::Loading, 7}, "Загрузка треков и настроек…", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage_text);
        for (const bool dark : {false, true}) {
            screen(c.progress, dark);
            const auto stage = find_text(c.stage_text);
            ASSERT_TRUE(stage);
            EXPECT_NEAR(stage->centre().x, 720.0f, 2.0f);
            if (c.count_text) {
                const auto count = find_text(c.count_text);
                ASSERT_TRUE(count);
                EXPECT_LT(stage->max.y, count->min.y);
            } else {
                EXPECT_FALSE(find_text("Скопировано"));
            }
            EXPECT_EQ(stage->colour, theme_palette(dark).text);
            const auto fill = colour_bounds(theme_palette(dark).panel_fill);
            ASSERT_TRUE(fill);
            EXPECT_EQ(fill->width(), 1440.0f);
            EXPECT_EQ(fill->height(), 900.0f);
        }
    }
}

TEST(StartupScreen, ThemeOfTheSavedSettings) {
    struct Case {
        const char* name;
        std::string text;
        bool dark;
    };
    const Case cases[] = {
        {"dark", R"({"selected_port": "COM1", "ui_theme": "Dark"})", true},
        {"light", R"({"ui_theme": "Light"})", false},
        {"no theme", R"({"selected_port": "COM1"})", false},
        {"malformed", R"({"ui_theme": "Dark")", false},
        {"larger than a settings file", std::string(2 << 20, ' ') + R"({"ui_theme": "Dark"})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_text(dir.path() / "app-state.json", c.text);
        EXPECT_EQ(saved_theme_is_dark(dir.path() / "app-state.json"), c.dark);
    }
    TempDir dir;
    EXPECT_FALSE(saved_theme_is_dark(dir.path() / "missing.json"));
}

}  // namespace
}  // namespace korvalin::testing
