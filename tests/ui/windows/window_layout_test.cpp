// Every window of the main window, opened at the two screen sizes an operator
// meets (a 1024 x 700 cabin tablet, a 1600 x 1000 desktop): inside the main
// window, clear of the "Судно" card and of the map's warning card, off the
// vessel in the map's middle; and every way of closing them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/incident_actions.h"
#include "app/main_layout.h"
#include "app/nav_app.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

// The map's warning card without a receiver ("Нет данных"), light and dark alike.
const ImU32 critical_card_fill = rgb(127, 29, 29);

struct OpenedWindow {
    const char* title;
    bool NavApp::*flag;
};

const OpenedWindow windows[] = {
    {"Лог проверки данных антенны", &NavApp::show_data_log},
    {"Модель курсора судна", &NavApp::show_vessel_editor},
    {"История местоположения", &NavApp::show_history},
    {"Список треков", &NavApp::show_track_list},
    {"Настройки", &NavApp::show_settings},
    {"Журнал помех", &NavApp::show_incident_journal},
};

bool overlap(const ImRect& a, const ImVec2& min, const ImVec2& max) {
    return a.Min.x < max.x && min.x < a.Max.x && a.Min.y < max.y && min.y < a.Max.y;
}

ImRect rect_of(const char* title) {
    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    return window ? window->Rect() : ImRect();
}

TEST_F(UiTest, EveryWindowOpensInsideClearOfTheVerdictAndOfTheVessel) {
    struct Size {
        float width;
        float height;
    };
    for (const Size size : {Size{1024.0f, 700.0f}, Size{1600.0f, 1000.0f}}) {
        for (const UiTheme theme : {UiTheme::Light, UiTheme::Dark}) {
            for (const OpenedWindow& w : windows) {
                SCOPED_TRACE(::testing::Message()
                             << w.title << " at " << size.width << " x " << size.height
                             << (theme == UiTheme::Dark ? " dark" : " light"));
                TearDown();  // a fresh context and app: each window's first opening
                SetUp();
                ImGui::GetIO().DisplaySize = ImVec2(size.width, size.height);
                app.ui_theme = theme;
                frame();
                const auto vessel_card = find_text("Судно");
                ASSERT_TRUE(vessel_card);
                const ImRect central = rect_of("##central");
                const float map_left = split_line_x(central.Min.x, central.Max.x);
                const auto warning =
                    colour_bounds_in(critical_card_fill,
                                     ImRect(map_left, central.Min.y, central.Max.x, central.Max.y));
                ASSERT_TRUE(warning);
                const ImVec2 vessel((map_left + central.Max.x) * 0.5f, central.GetCenter().y);

                app.*w.flag = true;
                frames(3);
                const ImRect r = rect_of(w.title);
                ASSERT_GT(r.GetWidth(), 0.0f);
                EXPECT_GE(r.Min.x, 0.0f);
                EXPECT_GE(r.Min.y, 0.0f);
                EXPECT_LE(r.Max.x, size.width);
                EXPECT_LE(r.Max.y, size.height);
                // The control panel's column, where the card stands, from its heading down.
                EXPECT_GT(r.Min.x, vessel_card->max.x);
                EXPECT_FALSE(overlap(r, warning->min, warning->max));
                // The vessel, followed, is in the map's middle.
                EXPECT_FALSE(r.Contains(vessel));
            }
        }
    }
}

// A window remembered from a larger screen, or dragged past the edge, comes
// back whole with its title bar and close control on screen.
TEST_F(UiTest, AWindowPlacedOffTheScreenIsBroughtBackInside) {
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 700.0f);
    app.show_settings = true;
    frames(2);
    ImGui::SetWindowPos("Настройки", ImVec2(900.0f, 650.0f));
    ImGui::SetWindowSize("Настройки", ImVec2(860.0f, 720.0f));
    frames(2);
    const ImRect r = rect_of("Настройки");
    EXPECT_GE(r.Min.x, 340.0f);
    EXPECT_LE(r.Max.x, 1024.0f);
    EXPECT_LE(r.Max.y, 700.0f);
    EXPECT_GE(r.Min.y, 56.0f);
}

// The top bar's button of that label ("Курсор" is also the message bar's caption).
std::optional<ImVec2> top_bar_button(std::string_view label) {
    const ImRect bar = rect_of("##top_bar");
    for (const DrawnText& text : drawn_texts()) {
        if (text.text == label && bar.Contains(text.centre())) return text.centre();
    }
    return std::nullopt;
}

TEST_F(UiTest, EscAndTheTopBarButtonCloseTheirWindow) {
    struct Case {
        const char* button;
        const char* title;
        bool NavApp::*flag;
    };
    const Case cases[] = {
        {"Курсор", "Модель курсора судна", &NavApp::show_vessel_editor},
        {"История", "История местоположения", &NavApp::show_history},
        {"Настройки", "Настройки", &NavApp::show_settings},
        {"Помехи", "Журнал помех", &NavApp::show_incident_journal},
    };
    // The keyboard as a backend maps it.
    constexpr int escape_key = 256;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = escape_key;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        frame();
        const auto button = top_bar_button(c.button);
        ASSERT_TRUE(button);
        click(*button);
        ASSERT_TRUE(app.*c.flag);
        frame();
        click(*button);
        EXPECT_FALSE(app.*c.flag) << "the top bar's button leaves it open";

        click(*button);
        ASSERT_TRUE(app.*c.flag);
        frame();
        click(rect_of(c.title).GetCenter());  // the focus
        io.KeysDown[escape_key] = true;
        frame();
        io.KeysDown[escape_key] = false;
        frame();
        EXPECT_FALSE(app.*c.flag) << "Esc leaves it open";
    }
}

}  // namespace
}  // namespace korvalin::testing
