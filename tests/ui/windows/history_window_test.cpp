// The location history window and the top bar's "История" and "Экспорт", in
// real frames of the main window.

#include <chrono>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/nav_app.h"
#include "platform/env_scope.h"
#include "test_support.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

using namespace std::chrono;

// Records one fix at a known UTC instant, looks it up by local date and time in the history
// window, and checks both the printed answer and the orange mark on the map. The orange must be
// missing before the search, or finding it afterwards would prove nothing. The export test starts
// with no tracks and expects a status message instead of a dialog.
const ImU32 history_orange = rgb(255, 128, 0);

TEST_F(UiTest, HistoryFoundIsMarkedOnTheMapAndDescribed) {
    // Moscow is three hours ahead of UTC, so the fix of 10:25 UTC has to read 13:25:00 in the
    // window's texts.
    EnvScope zone("TZ", "Europe/Moscow");
    const UtcTime recorded = sys_days{2026y / 5 / 13} + 10h + 25min;
    ASSERT_TRUE(app.tracks.start_recording());
    ASSERT_TRUE(app.tracks.append_point({recorded, {56.3268, 44.0065}, std::nullopt, std::nullopt}));
    app.tracks.stop_recording();

    frame();
    click_text("История");
    ASSERT_TRUE(app.show_history);
    frame();
    EXPECT_TRUE(find_text("Формат: 2026-05-13 и 13:25:00"));
    EXPECT_FALSE(colour_bounds(history_orange));

    app.history_date_text = "2026-05-13";
    app.history_time_text = "13:25";
    click_text("Показать на карте");
    ASSERT_TRUE(app.history_hit);
    frame();
    EXPECT_TRUE(colour_bounds(history_orange));
    EXPECT_TRUE(find_text("Найдено: 2026-05-13 13:25:00"));
    EXPECT_TRUE(find_text("UTM 38N: E "));
    EXPECT_TRUE(find_text("Центрировать"));
}

TEST_F(UiTest, ExportWithoutTracksOnlySaysSo) {
    frame();
    click_text("Экспорт");
    EXPECT_EQ(app.status_message, "Нет сохранённых треков для экспорта.");
    EXPECT_FALSE(app.pending_dialog);
}

}  // namespace
}  // namespace korvalin::testing
