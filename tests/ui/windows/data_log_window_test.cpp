// The data log window in real frames: where it first opens, following the
// newest line, and its save command while a file dialog is open.

#include "ui/windows/data_log_window.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/dialog_actions.h"
#include "app/nav_app.h"
#include "app/window_placement.h"
#include "gnss/data_log.h"
#include "platform/env_scope.h"
#include "test_support.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* window_title = "Лог проверки данных антенны";
constexpr const char* to_newest = "К последней строке";
const ImU32 left_pane_fill = rgb(242, 246, 251);
const ImU32 critical_card_fill = rgb(127, 29, 29);

ImRect log_window_rect() {
    const ImGuiWindow* window = ImGui::FindWindowByName(window_title);
    EXPECT_NE(window, nullptr);
    return window ? window->Rect() : ImRect();
}

std::string numbered(int i) {
    return fmt::format("line-{:04}", i);
}

void append_lines(NavApp& app, int from, int to) {
    for (int i = from; i < to; ++i) append_data_log(app.data_log, numbered(i), UtcTime{});
}

// Opened for the first time, the window covers neither the control panel with
// the "Судно" card nor the map's warning card ("GPS не получает данные" at start).
TEST_F(UiTest, DataLogFirstOpensClearOfTheVesselCardAndTheWarningCard) {
    struct Case {
        const char* name;
        ImVec2 display;
    };
    const Case cases[] = {
        {"first window size", ImVec2(initial_window_width_pt, initial_window_height_pt)},
        {"smallest window", ImVec2(min_window_width_pt, min_window_height_pt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ImGui::GetIO().DisplaySize = c.display;
        append_lines(app, 0, 10);
        app.show_data_log = true;
        frames(3);

        const ImRect window = log_window_rect();
        const auto vessel = find_text("Судно");
        const auto pane = colour_bounds(left_pane_fill);
        ASSERT_TRUE(vessel && pane);
        const auto card =
            colour_bounds_in(critical_card_fill, ImRect(ImVec2(pane->max.x, 0.0f), c.display));
        ASSERT_TRUE(card);
        EXPECT_FALSE(window.Contains(vessel->centre()));
        EXPECT_GE(window.Min.x, pane->max.x);
        EXPECT_GT(window.Min.y, card->max.y);
        EXPECT_LE(window.Max.x, c.display.x);
        EXPECT_LT(window.Max.y, c.display.y);
        EXPECT_TRUE(find_text(numbered(9)));
    }
}

TEST_F(UiTest, DataLogScrolledUpOffersTheWayBackToTheNewestLine) {
    append_lines(app, 0, 300);
    app.show_data_log = true;
    frames(3);
    ASSERT_TRUE(find_text(numbered(299)));
    EXPECT_FALSE(find_text(to_newest));

    // The operator scrolls up to read: new lines do not pull the list away.
    const auto line = find_text(numbered(290));
    ASSERT_TRUE(line);
    ImGui::GetIO().MousePos = line->centre();
    ImGui::GetIO().MouseWheel = 20.0f;
    frame();
    frames(2);
    append_lines(app, 300, 310);
    frames(2);
    EXPECT_FALSE(find_text(numbered(299)));
    EXPECT_FALSE(find_text(numbered(309)));
    ASSERT_TRUE(find_text(to_newest));

    click_text(to_newest);
    frames(2);
    EXPECT_TRUE(find_text(numbered(309)));
    EXPECT_FALSE(find_text(to_newest));

    // Back at the bottom, the list follows new lines again.
    append_lines(app, 310, 320);
    frames(2);
    EXPECT_TRUE(find_text(numbered(319)));
    EXPECT_FALSE(find_text(to_newest));
}

// While the DXF dialog is open, neither "Добавить DXF" nor "Сохранить в файл"
// opens another; once it is answered they work again.
TEST_F(UiTest, CommandsThatOpenADialogWaitWhileOneIsOpen) {
    TempDir bin;
    EnvScope path("PATH", bin.path().string());
    const fs::path started = bin.path() / "started";
    const fs::path release = bin.path() / "release";
    write_text(bin.path() / "zenity", "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$1\" >> '" +
                                          started.string() + "'\nwhile [ ! -e '" +
                                          release.string() + "' ]; do sleep 0.01; done\nexit 1\n");
    fs::permissions(bin.path() / "zenity", fs::perms::owner_all);
    const auto dialogs_started = [&] {
        // The program notes itself as soon as it runs; wait for it, bounded.
        for (int i = 0; i < 20000 && read_text(started).empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string text = read_text(started);
        return std::count(text.begin(), text.end(), '\n');
    };

    app.show_data_log = true;
    frame();
    click_text("Добавить DXF");
    ASSERT_TRUE(dialog_pending(app));
    click_text("Добавить DXF");
    click_text("Сохранить в файл");
    frames(3);
    EXPECT_EQ(app.pending_dialog->purpose, DialogPurpose::AddDxfFiles);
    EXPECT_EQ(dialogs_started(), 1);

    write_text(release, "");
    for (int i = 0; i < 20000 && dialog_pending(app); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame();
    }
    ASSERT_FALSE(dialog_pending(app));
    EXPECT_TRUE(app.dxf_layers.empty());

    fs::remove(release);
    click_text("Сохранить в файл");
    ASSERT_TRUE(dialog_pending(app));
    EXPECT_EQ(app.pending_dialog->purpose, DialogPurpose::SaveDataLog);
    write_text(release, "");
}

}  // namespace
}  // namespace korvalin::testing
