// The main window's frame: areas, theme, title and autosave.

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/app_settings.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "ui/panels/bars.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"
#include "ui/ui_fixture.h"

namespace korvalin::testing {
namespace {

// The fill of the left pane in each theme. Tests find the pane by searching the drawn vertices for
// exactly this colour, so a change of the theme's fill must be made here too.
constexpr ImU32 light_left_pane = IM_COL32(242, 246, 251, 255);
constexpr ImU32 dark_left_pane = IM_COL32(28, 34, 48, 255);

// Packs a style colour into the 8-bit form of rgb() and IM_COL32, so it can be compared with ==
// instead of as floats.
ImU32 slot(ImGuiCol col) {
    return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[col]);
}

TEST_F(UiTest, LeftPaneTakesItsShareOfTheWidthWithinLimits) {
    struct Case {
        const char* name;
        float window_width;
        float pane_width;
    };
    // 45 % of 1000 is 450, cut to 340; 45 % of 500 is 225, raised to 260; 45 % of 700 is 315,
    // inside the limits and kept.
    const Case cases[] = {
        {"wide window: capped at 340", 1000.0f, 340.0f},
        {"narrow area: at least 260", 500.0f, 260.0f},
        {"in between: 45 %", 700.0f, 315.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before frame(), which lays the window out for the display size it finds.
        ImGui::GetIO().DisplaySize = ImVec2(c.window_width, 900.0f);
        frame();
        const auto pane = colour_bounds(light_left_pane);
        ASSERT_TRUE(pane);
        EXPECT_FLOAT_EQ(pane->min.x, 0.0f);
        EXPECT_FLOAT_EQ(pane->width(), c.pane_width);
    }
}

TEST_F(UiTest, LeftPaneSpansTheCentralAreaAndThePanelIsInset) {
    frame();
    const auto pane = colour_bounds(light_left_pane);
    const auto title = find_text("Панель управления");
    const auto message = find_text(start_message);
    ASSERT_TRUE(pane && title && message);
    // From below the top bar down to the bottom bar, which holds the message.
    EXPECT_GT(pane->min.y, 40.0f);
    EXPECT_LT(pane->min.y, 80.0f);
    EXPECT_LE(pane->max.y, message->min.y);
    EXPECT_GT(pane->max.y, 840.0f);
    EXPECT_GE(title->min.x, pane->min.x + 14.0f);
    EXPECT_GE(title->min.y, pane->min.y + 14.0f);
}

TEST_F(UiTest, TheTopBarEndsInOneSolidRowOfTheSeparatorColour) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const ScaleGuard scaled(scale);
        frame();
        // The bar is its row plus 10 points of padding above and below, rounded because the line
        // has to fall on whole pixels at both scales.
        const float bar_bottom = std::round(top_bar_row_height() + 2.0f * pt(10.0f));
        // Only four pixels either side of the expected edge are searched, so separators elsewhere
        // in the window can't stretch the bounds.
        const ImRect around(ImVec2(0.0f, bar_bottom - 4.0f), ImVec2(1440.0f, bar_bottom + 4.0f));
        const auto line = colour_bounds_in(slot(ImGuiCol_Separator), around);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->min.y, bar_bottom - std::round(ImGui::GetStyle().WindowBorderSize));
        EXPECT_EQ(line->max.y, bar_bottom);
    }
}

TEST_F(UiTest, EveryFrameSendsTheWindowTitle) {
    frames(3);
    EXPECT_EQ(titles_sent, (std::vector<std::string>{"Korvalin", "Korvalin", "Korvalin"}));
}

TEST_F(UiTest, ThemeIsInstalledEveryFrameAndTheBackdropFollowsIt) {
    struct Case {
        UiTheme theme;
        MapBackdrop backdrop;
        ImU32 text, window_fill, text_field, selection, left_pane;
    };
    // Dark comes again after light, so the switch is checked in both directions and nothing of the
    // light theme may remain.
    const Case cases[] = {
        {UiTheme::Dark, MapBackdrop::Dark, rgb(225, 235, 248), rgb(24, 34, 49), rgb(12, 18, 28),
         rgb(14, 116, 144), dark_left_pane},
        {UiTheme::Light, MapBackdrop::Light, rgb(30, 41, 59), rgb(255, 255, 255),
         rgb(248, 250, 252), rgb(191, 219, 254), light_left_pane},
        {UiTheme::Dark, MapBackdrop::Dark, rgb(225, 235, 248), rgb(24, 34, 49), rgb(12, 18, 28),
         rgb(14, 116, 144), dark_left_pane},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme == UiTheme::Dark ? "dark" : "light");
        app.ui_theme = c.theme;
        // Sets the backdrop that does not belong to the theme, so the check below passes only if
        // the frame itself puts it right.
        app.map_view.map_backdrop = c.theme == UiTheme::Dark ? MapBackdrop::Light : MapBackdrop::Dark;
        frame();
        EXPECT_EQ(app.map_view.map_backdrop, c.backdrop);
        EXPECT_EQ(slot(ImGuiCol_Text), c.text);
        EXPECT_EQ(slot(ImGuiCol_WindowBg), c.window_fill);
        EXPECT_EQ(slot(ImGuiCol_PopupBg), c.window_fill);
        EXPECT_EQ(slot(ImGuiCol_FrameBg), c.text_field);
        EXPECT_EQ(slot(ImGuiCol_Header), c.selection);
        EXPECT_EQ(slot(ImGuiCol_TextSelectedBg), c.selection);
        EXPECT_TRUE(colour_bounds(c.left_pane));
    }
}

// The dark frame comes first on purpose: a slot that only the dark theme sets would keep its dark
// colour unless the light theme resets it.
TEST_F(UiTest, LightThemeKeepsImGuiDefaultsAfterDark) {
    app.ui_theme = UiTheme::Dark;
    frame();
    EXPECT_EQ(slot(ImGuiCol_Border), rgb(66, 86, 112));
    EXPECT_EQ(slot(ImGuiCol_ButtonHovered), rgb(43, 61, 86));

    app.ui_theme = UiTheme::Light;
    frame();
    ImGuiStyle light;
    // Fills the local style, not the active one, which gives ImGui's own light colours to compare
    // with.
    ImGui::StyleColorsLight(&light);
    for (ImGuiCol col : {ImGuiCol_Border, ImGuiCol_ButtonHovered, ImGuiCol_FrameBgHovered,
                         ImGuiCol_CheckMark, ImGuiCol_Separator}) {
        SCOPED_TRACE(ImGui::GetStyleColorName(col));
        EXPECT_EQ(slot(col), ImGui::ColorConvertFloat4ToU32(light.Colors[col]));
    }
}

TEST_F(UiTest, FrameSavesOnceTheAutosavePeriodHasPassed) {
    const auto settings_file = settings_dir() / app_state_file_name;
    app.ui_theme = UiTheme::Dark;
    frames(60);  // the last one 1.947 s after start
    EXPECT_FALSE(std::filesystem::exists(settings_file));
    // Frames are 0.033 s apart: the 60th is at 59 x 0.033 = 1.947 s, the 62nd at 61 x 0.033 =
    // 2.013 s. The save must fall between them.
    frames(2);
    ASSERT_TRUE(std::filesystem::exists(settings_file));
    EXPECT_NE(read_text(settings_file).find("\"ui_theme\": \"Dark\""), std::string::npos);
}

}  // namespace
}  // namespace korvalin::testing
