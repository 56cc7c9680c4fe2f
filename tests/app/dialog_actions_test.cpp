// File dialogs opened from the main window, with a stand-in dialog program on
// PATH: the frames go on while one is open, and its answer completes the action.

#ifdef _WIN32
#include <gtest/gtest.h>

TEST(DialogActionsTest, NeedsAStandInDialogProgram) {
    GTEST_SKIP() << "POSIX only: the dialog program is a shell-script stand-in for zenity";
}
#else
#include "app/dialog_actions.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_settings.h"
#include "app/dxf_actions.h"
#include "app/frame_step.h"
#include "app/nav_app.h"
#include "gnss/data_log.h"
#include "platform/env_scope.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "tracks/track_library.h"

namespace korvalin::dialog_actions_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EnvScope;
using testing::read_text;
using testing::TempDir;
using testing::with_checksum;
using testing::write_text;

const UtcTime day = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 9h;

FrameTime at(std::chrono::milliseconds since_start) {
    return {day + since_start, SteadyTime(1000s + since_start)};
}

const std::string rmc =
    with_checksum("GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,124.0,130526,,,A");

// A drawing in local metres, placed on the map centre when read.
const std::string local_dxf =
    "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0\n 20\n0\n 11\n2000\n 21\n1500\n"
    "  0\nENDSEC\n  0\nEOF\n";

class DialogActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
    }

    // The dialog program: notes its arguments, stays open until release() when
    // `held`, then prints `answer` and exits with `status`.
    void install_zenity(const std::string& answer, int status = 0, bool held = false) {
        std::string body = "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" +
                           (bin_.path() / "args").string() + "'\n";
        if (held) {
            body += "while [ ! -e '" + (bin_.path() / "release").string() +
                    "' ]; do sleep 0.01; done\n";
        }
        body += "printf '%s' '" + answer + "'\nexit " + std::to_string(status) + "\n";
        write_text(bin_.path() / "zenity", body);
        fs::permissions(bin_.path() / "zenity", fs::perms::owner_all);
    }
    void release() { write_text(bin_.path() / "release", ""); }
    std::string dialog_arguments() { return read_text(bin_.path() / "args"); }

    // Frames 33 ms apart from `from` until the dialog's answer has been taken;
    // the bound only keeps a broken dialog from hanging the test.
    std::chrono::milliseconds frames_until_answered(std::chrono::milliseconds from) {
        // A chart chosen is read beside the frames: they go on until it is taken.
        for (int i = 0; i < 20000 && (dialog_pending(app) || dxf_loading(app)); ++i) {
            std::this_thread::sleep_for(1ms);
            from += 33ms;
            frame_step_before_drawing(app, at(from));
        }
        EXPECT_FALSE(dialog_pending(app));
        EXPECT_FALSE(dxf_loading(app));
        return from;
    }

    static fs::path settings_file() { return settings_dir() / app_state_file_name; }

    TempDir bin_;
    EnvScope path_{"PATH", bin_.path().string()};
    TempDir files_;
    NavApp app;
};

// The operator keeps the DXF dialog open while the receiver first sends and
// then falls silent: every frame drains the lines and judges them, and the
// chosen drawing loads in the frame the answer arrives.
TEST_F(DialogActionsTest, TheFramesGoOnWhileTheDxfDialogIsOpen) {
    const fs::path chart = files_.path() / "Лист 1.dxf";
    write_text(chart, local_dxf);
    install_zenity(chart.string() + "\n", 0, true);
    auto channel = std::make_shared<SerialChannel>();
    app.serial_events.emplace(channel);

    start_add_dxf_dialog(app);
    ASSERT_TRUE(dialog_pending(app));
    // A second command while one dialog is open opens nothing.
    start_save_data_log_dialog(app);
    EXPECT_EQ(app.pending_dialog->purpose, DialogPurpose::AddDxfFiles);

    std::chrono::milliseconds t = 0ms;
    for (; t <= 10s; t += 1s) {
        push_serial_event(*channel, {SerialEventKind::Line, rmc, at(t).utc});
        frame_step_before_drawing(app, at(t));
        ASSERT_TRUE(dialog_pending(app));
        EXPECT_STREQ(app.health.title, "GPS в норме");
    }
    EXPECT_EQ(app.data_log.lines.size(), 11u);
    for (; t <= 40s; t += 1s) frame_step_before_drawing(app, at(t));
    ASSERT_TRUE(dialog_pending(app));
    EXPECT_FALSE(app.health.reliable);
    EXPECT_STRNE(app.health.title, "GPS в норме");
    EXPECT_TRUE(app.dxf_layers.empty());
    EXPECT_FALSE(fs::exists(settings_file()));

    release();
    frames_until_answered(t);
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    EXPECT_EQ(app.dxf_layers[0].path, chart.string());
    EXPECT_EQ(app.status_message, "Загружено DXF-файлов: 1. Видимость включается галочками.");
    const auto saved = parse_app_settings(read_text(settings_file()));
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->dxf_layers.size(), 1u);
    EXPECT_EQ(saved->dxf_layers[0].path, chart.string());
    EXPECT_NE(dialog_arguments().find("--title=Добавить DXF\n"), std::string::npos);

    // Answered and closed: the next command opens a dialog again.
    start_add_dxf_dialog(app);
    EXPECT_TRUE(dialog_pending(app));
}

TEST_F(DialogActionsTest, TheAnswerCompletesTheCommandItWasOpenedFor) {
    const fs::path log_file = files_.path() / "Лог 1.txt";
    struct Case {
        const char* name;
        bool save_log;   // else add DXF files
        bool installed;  // else no dialog program at all: cancelled
        std::string answer;
        int status;
        bool log_written;
        const char* message;
    };
    const Case cases[] = {
        {"log saved", true, true, log_file.string() + "\n", 0, true, "Лог данных сохранён."},
        {"log dialog cancelled", true, true, "", 1, false, start_message},
        {"log dialog closed with an answer", true, true, log_file.string(), 1, false,
         start_message},
        {"no dialog program", true, false, "", 0, false, start_message},
        {"dxf dialog cancelled", false, true, "", 1, false, start_message},
        {"no dialog program for DXF", false, false, "", 0, false, start_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_file);
        fs::remove(bin_.path() / "zenity");
        if (c.installed) install_zenity(c.answer, c.status);
        app = NavApp{};
        append_data_log(app.data_log, "RX " + rmc, day);

        if (c.save_log) {
            start_save_data_log_dialog(app);
        } else {
            start_add_dxf_dialog(app);
        }
        frames_until_answered(0ms);

        EXPECT_EQ(fs::exists(log_file), c.log_written);
        if (c.log_written) {
            EXPECT_EQ(read_text(log_file), data_log_text(app.data_log));
        }
        EXPECT_EQ(app.status_message, c.message);
        EXPECT_TRUE(app.dxf_layers.empty());
        EXPECT_FALSE(fs::exists(settings_file()));
    }
}

// Two tracks recorded; "Экспорт" writes the newer one to the chosen file in the
// format its extension names, or says there is nothing to export.
TEST_F(DialogActionsTest, ExportWritesTheNewestTrackToTheChosenFile) {
    start_export_dialog(app);
    EXPECT_EQ(app.status_message, "Нет сохранённых треков для экспорта.");
    EXPECT_FALSE(dialog_pending(app));

    auto library = TrackLibrary::open(files_.path() / "tracks", day);
    ASSERT_TRUE(library) << library.error();
    app.tracks = std::move(*library);
    for (int track = 0; track < 2; ++track) {
        ASSERT_TRUE(app.tracks.start_recording());
        ASSERT_TRUE(app.tracks.append_point(
            {day + std::chrono::seconds(track), {56.5, 44.25}, std::nullopt, std::nullopt}));
        app.tracks.stop_recording();
    }

    const fs::path target = files_.path() / "Волга.GeoJSON";
    install_zenity(target.string() + "\n");
    start_export_dialog(app);
    frames_until_answered(0ms);
    EXPECT_EQ(app.status_message, "Экспорт трека №2 выполнен.");
    EXPECT_EQ(read_text(target),
              R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
              R"({"name":"Трек 2"},"geometry":{"type":"LineString","coordinates":)"
              R"([[44.25000000,56.50000000]]}}]})");
    const std::string arguments = dialog_arguments();
    EXPECT_NE(arguments.find("track.gpx"), std::string::npos) << arguments;
    EXPECT_LT(arguments.find("GPX"), arguments.find("GeoJSON")) << arguments;
    EXPECT_LT(arguments.find("GeoJSON"), arguments.find("CSV")) << arguments;

    // Cancelled: nothing written, nothing said.
    fs::remove(target);
    app.status_message = start_message;
    install_zenity("", 1);
    start_export_dialog(app);
    frames_until_answered(0ms);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(app.status_message, start_message);
}

// "Выбрать" of the settings window: the dialog opens in the current daily CSV
// folder; a chosen folder replaces it, a cancelled dialog changes nothing.
TEST_F(DialogActionsTest, TheChosenCsvFolderReplacesTheSettingACancelKeepsIt) {
    const fs::path current = files_.path() / "CSV сейчас";
    const fs::path chosen = files_.path() / "Новая папка";
    fs::create_directories(current);
    fs::create_directories(chosen);
    app.auto_track_dir = current;

    install_zenity("", 1);
    start_csv_folder_dialog(app);
    ASSERT_TRUE(dialog_pending(app));
    frames_until_answered(0ms);
    EXPECT_EQ(app.auto_track_dir, current);
    const std::string arguments = dialog_arguments();
    EXPECT_NE(arguments.find("--directory"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(current.string()), std::string::npos) << arguments;

    install_zenity(chosen.string() + "\n");
    start_csv_folder_dialog(app);
    frames_until_answered(0ms);
    EXPECT_EQ(app.auto_track_dir, chosen);
}

}  // namespace
}  // namespace korvalin::dialog_actions_test
#endif  // _WIN32
