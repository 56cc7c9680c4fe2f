// The control panel and the bars, driven through real frames and clicks.

#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/track_actions.h"
#include "base/display_text.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "test_support.h"
#include "tracks/incident_journal.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

// Sets fields of app, draws a frame and looks among the drawn text runs for the expected wording,
// colour or place. Clicks go the other way: click_text acts on a label that has been drawn, and
// the test then reads the field it changed. A change made in app reaches find_text through a later
// frame(), which is why a frame stands between setting and looking. find_text also matches a part
// of a run, so some checks give just a prefix.
TEST_F(UiTest, PanelsShowTheirTextsInTheirColours) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the data section in view
    struct Case {
        std::string text;
        ImU32 light;
        ImU32 dark;
    };
    const Case cases[] = {
        {"Korvalin", rgb(15, 23, 42), rgb(235, 240, 250)},
        {"Панель управления", rgb(15, 23, 42), rgb(235, 240, 250)},
        {"Навигация, антенна, слои и инструменты", rgb(80, 90, 110), rgb(160, 175, 200)},
        {"Карта", rgb(15, 23, 42), rgb(235, 240, 250)},
        {"Данные", rgb(15, 23, 42), rgb(235, 240, 250)},
        {"Фон карты зависит от темы", rgb(30, 41, 59), rgb(225, 235, 248)},
        {"Каталог данных:", rgb(30, 41, 59), rgb(215, 224, 238)},
        {start_message, rgb(30, 41, 59), rgb(215, 224, 238)},
    };
    for (const UiTheme theme : {UiTheme::Light, UiTheme::Dark}) {
        app.ui_theme = theme;
        frame();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const auto drawn = find_text(c.text);
            ASSERT_TRUE(drawn);
            EXPECT_EQ(drawn->colour, theme == UiTheme::Dark ? c.dark : c.light);
        }
    }
}

// Three different counts, so that a swapped pair of them shows.
TEST_F(UiTest, CountsLineNamesZonesPointsAndTrackFilesInThatOrder) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the data section in view
    const Zone zone{1, "Зона", {}, true, default_hatch_color, false};
    app.zones = {zone, zone, zone};
    app.waypoints = {{4, "Буй", "", {56.3, 44.0}}, {5, "Причал", "", {56.31, 44.0}}};
    start_track(app, now);
    stop_track(app, now);
    frame();
    EXPECT_TRUE(find_text("Зоны: 3 · Точки: 2 · Файлов треков: 1"));

    // One line in the pane at the narrowest window it has, whatever its height,
    // with two-digit counts.
    app.zones.resize(12, zone);
    app.waypoints.resize(45, app.waypoints[0]);
    const float line_height = ui_font(small_text_pt)->FontSize;
    for (const ImVec2 size : {ImVec2(1024.0f, 700.0f), ImVec2(1440.0f, 900.0f)}) {
        SCOPED_TRACE(fmt::format("{} × {}", size.x, size.y));
        ImGui::GetIO().DisplaySize = size;
        hover(ImVec2(100.0f, size.y * 0.5f));  // over the panel, which scrolls to its end
        ImGui::GetIO().MouseWheel = -100.0f;
        frames(2);
        const auto counts = find_text("Зоны: 12 · Точки: 45 · Файлов треков: 1");
        ASSERT_TRUE(counts);
        EXPECT_LT(counts->max.y - counts->min.y, 1.5f * line_height);
    }
}

// A 2.8 km jump: the card keeps it below the tiles until "Принято", says
// where the receiver claims to be and lets the operator take that position.
TEST_F(UiTest, AJumpStaysOnTheCardUntilSeenAndItsPositionCanBeTaken) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);
    receive_rmc("5617.790");
    frame();
    receive_rmc("5619.300");  // 2.8 km north within a second
    frame();
    ASSERT_TRUE(app.gps.refused_position);
    EXPECT_TRUE(find_text("скачок позиции 2798 м"));
    EXPECT_TRUE(find_text("Помехи: 1"));
    EXPECT_TRUE(find_text("Приёмник: 2.8 км на С"));

    click_text("Принять позицию приёмника");
    EXPECT_TRUE(app.gps.accept_next_position);
    EXPECT_NE(read_text(journal_file_path(journal_dir(), now.utc)).find(R"("event":"accepted")"),
              std::string::npos);
    receive_rmc("5619.300");
    frame();
    EXPECT_EQ(app.gps.position_outcome, PositionOutcome::Accepted);
    frame();
    EXPECT_FALSE(find_text("Приёмник:"));

    for (int i = 0; i < 12; ++i) {  // back in "GPS в норме" for the calm that ends it
        receive_rmc("5619.300");
        frames(30);
    }
    EXPECT_TRUE(find_text("скачок позиции 2798 м"));  // ended, not yet seen
    click_text("Принято");
    frame();
    EXPECT_FALSE(find_text("скачок позиции"));
    EXPECT_FALSE(find_text("Помехи:"));
}

TEST_F(UiTest, PanelTextWiderThanThePaneWrapsInsteadOfBeingCut) {
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 700.0f);  // the narrowest pane
    frame();
    const auto subtitle = find_text("Навигация, антенна, слои и инструменты");
    ASSERT_TRUE(subtitle);
    const float line_px = ui_font(body_text_pt)->FontSize;
    // One line of text is about the font size high, so a greater height means that the run went on
    // to a second line.
    EXPECT_GT(subtitle->max.y - subtitle->min.y, line_px);
}

TEST_F(UiTest, BottomBarShowsTheLatestMessage) {
    // No frame comes between the two messages, so the first must have been replaced by the time
    // the bar is drawn.
    app.status_message = "Первое сообщение";
    app.status_message = "Второе сообщение";
    frame();
    EXPECT_TRUE(find_text("Второе сообщение"));
    EXPECT_FALSE(find_text("Первое сообщение"));
    EXPECT_FALSE(find_text(start_message));
}

TEST_F(UiTest, ThemeChipsSwitchTheTheme) {
    frame();
    click_text("Тёмная");
    EXPECT_EQ(app.ui_theme, UiTheme::Dark);
    // The chip sets ui_theme at once, while the map's backdrop is looked at after one more frame.
    frame();
    EXPECT_EQ(app.map_view.map_backdrop, MapBackdrop::Dark);
    // The chosen chip is drawn in the selection colours.
    EXPECT_EQ(find_text("Тёмная")->colour, rgb(186, 230, 253));

    click_text("Тёмная");
    EXPECT_EQ(app.ui_theme, UiTheme::Dark);
    click_text("Светлая");
    EXPECT_EQ(app.ui_theme, UiTheme::Light);
    frame();
    EXPECT_EQ(app.map_view.map_backdrop, MapBackdrop::Light);
}

TEST_F(UiTest, MapCheckBoxesToggleOnLabelAndBox) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the map section in view
    // Unticked, the map pans freely.
    const auto follows = [this] { return app.map_view.follow_mode == FollowMode::VesselCentered; };
    const auto overlay = [this] { return app.map_view.schematic_overlay_enabled; };
    struct Case {
        const char* label;
        std::function<bool()> ticked;
        bool at_start;
    };
    const Case cases[] = {
        {"Судно в центре (снять — свободная карта)", follows, true},
        {"Схематичный слой", overlay, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        frame();
        // Both later checks are relative to this start: the label click must give its opposite and
        // the box click must bring it back.
        ASSERT_EQ(c.ticked(), c.at_start);
        click_text(c.label);
        EXPECT_EQ(c.ticked(), !c.at_start);

        // The box left of the label toggles back.
        const auto label = find_text(c.label);
        ASSERT_TRUE(label);
        const float box_size = ImGui::GetFrameHeight();
        // ImGui draws the label one inner spacing right of a square box of frame height. With a
        // spacing of 4 and a box of 20, the box's centre is 4 + 10 = 14 left of the text.
        click(ImVec2(label->min.x - ImGui::GetStyle().ItemInnerSpacing.x - box_size * 0.5f,
                     label->min.y + ImGui::GetFontSize() * 0.5f));
        EXPECT_EQ(c.ticked(), c.at_start);
    }
}

TEST_F(UiTest, LongPathIsShortenedAtTheFrontAndShownWholeOnHover) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the data section in view
    const std::string path = "/srv/korvalin/data/volga-2024/tracks-csv";  // 40 characters
    ASSERT_EQ(path.size(), 40u);
    app.auto_track_dir = path;
    frame();
    // The five characters of "/srv/" go and one ellipsis comes, which makes 35 + 1 = 36
    // characters, the same limit that the data root's test passes to shorten_front.
    const auto shown = find_text("…" + path.substr(5));
    ASSERT_TRUE(shown);
    // find_text would accept a longer run, so equality is what shows that nothing stands before
    // the ellipsis.
    EXPECT_EQ(shown->text, "…" + path.substr(5));
    EXPECT_EQ(shown->colour, rgb(80, 90, 110));

    hover(shown->centre());
    frame();
    EXPECT_TRUE(find_text(path));
}

TEST_F(UiTest, DataRootIsListedWithItsCaption) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the data section in view
    frame();
    const std::string root = path_to_utf8(data_root());
    EXPECT_TRUE(find_text(shorten_front(root, 36)));
}

}  // namespace
}  // namespace korvalin::testing
