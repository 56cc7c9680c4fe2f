// The map pane with scripted pointer input: zoom buttons, clicks, drags, the
// wheel, and the bottom bar's cursor readout.

#include "ui/map/map_surface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/frame_step.h"
#include "geo/geodesy.h"
#include "ui/panels/bars.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

using namespace std::chrono_literals;

// The map alone fills the 1440 x 900 display at content scale 1.
constexpr ScreenRect whole{0.0, 0.0, 1440.0, 900.0};

ImVec2 middle_of(const ScreenRect& r) {
    return ImVec2(static_cast<float>((r.left + r.right) / 2),
                  static_cast<float>((r.top + r.bottom) / 2));
}

bool has_vertex(ImU32 colour, ImVec2 at) {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (v.col == colour && v.pos.x == at.x && v.pos.y == at.y) return true;
        }
    }
    return false;
}

bool drawn_in(std::string_view text, ImU32 colour) {
    for (const DrawnText& run : drawn_texts()) {
        if (run.text == text && run.colour == colour) return true;
    }
    return false;
}

// Across a grid line near `place` (pixels), where the vertices of its colour
// start and end: x for a vertical line, y for a horizontal one. Lines of the
// other direction have vertices only at the map's edges.
std::optional<std::pair<float, float>> grid_band(ImU32 colour, bool vertical, float place) {
    constexpr float search_px = 3.0f;
    std::optional<std::pair<float, float>> band;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            const float across = vertical ? v.pos.x : v.pos.y;
            if (v.col != colour || std::abs(across - place) > search_px) continue;
            if (!band) band = std::pair(across, across);
            band->first = std::min(band->first, across);
            band->second = std::max(band->second, across);
        }
    }
    return band;
}

class MapUiTest : public UiTest {
  protected:
    // One frame with only the map in a window over the whole display, the
    // pointer at `at` and the given buttons held.
    MapInput map_frame(ImVec2 at, bool primary_down = false, bool secondary_down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        io.MouseDown[ImGuiMouseButton_Left] = primary_down;
        io.MouseDown[ImGuiMouseButton_Right] = secondary_down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("map only", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PopStyleVar(2);
        frame_step_before_drawing(app, now);
        const MapInput input = show_map(app);
        ImGui::End();
        ImGui::Render();
        io.MouseWheel = 0.0f;
        now.utc += 33ms;
        now.steady += 33ms;
        return input;
    }

    // Pointer to `at`, press, release; the inputs of all three frames.
    std::vector<MapInput> map_click(ImVec2 at, bool secondary = false) {
        return {map_frame(at), map_frame(at, !secondary, secondary), map_frame(at)};
    }
};

TEST_F(MapUiTest, PrimaryClicksGoToTheZoomButtonsOrToTheMap) {
    struct Case {
        const char* name;
        ImVec2 at;
        float zoom_after;
        bool map_click;
    };
    const ImVec2 plus = middle_of(zoom_button_rect(whole, ZoomButton::In));
    const ImVec2 minus = middle_of(zoom_button_rect(whole, ZoomButton::Out));
    const float area_left = static_cast<float>(zoom_buttons_area(whole).left);
    const Case cases[] = {
        {"plus", plus, 90000.0f * 1.18f, false},
        {"minus", minus, 90000.0f / 1.18f, false},
        {"2 points beside the buttons", ImVec2(area_left - 2.0f, plus.y), 90000.0f, false},
        {"4 points beside the buttons", ImVec2(area_left - 4.0f, plus.y), 90000.0f, true},
        {"open map", ImVec2(400.0f, 300.0f), 90000.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.map_view.zoom = 90000.0f;
        const std::vector<MapInput> inputs = map_click(c.at);
        EXPECT_FLOAT_EQ(app.map_view.zoom, c.zoom_after);
        EXPECT_FALSE(inputs[0].primary_click || inputs[1].primary_click);
        EXPECT_EQ(inputs[2].primary_click.has_value(), c.map_click);
        if (c.map_click) {
            const GeoPoint expected = unproject(app.map_view, whole, {c.at.x, c.at.y});
            EXPECT_EQ(*inputs[2].primary_click, expected);
        }
        for (const MapInput& input : inputs) EXPECT_FALSE(input.secondary_click);
    }
}

TEST_F(MapUiTest, SecondaryClickReportsPositionAndScreenPointEvenOnTheButtons) {
    const ImVec2 plus = middle_of(zoom_button_rect(whole, ZoomButton::In));
    const std::vector<MapInput> inputs = map_click(plus, true);
    EXPECT_EQ(app.map_view.zoom, 90000.0f);
    ASSERT_TRUE(inputs[2].secondary_click);
    EXPECT_EQ(*inputs[2].secondary_click, unproject(app.map_view, whole, {plus.x, plus.y}));
    EXPECT_EQ(inputs[2].secondary_click_screen, (ScreenPoint{plus.x, plus.y}));
    EXPECT_FALSE(inputs[2].primary_click);
}

TEST_F(MapUiTest, DraggingPansTheFreeMapOnly) {
    const ImVec2 grab(600.0f, 400.0f);
    const ImVec2 drop(760.0f, 460.0f);
    for (const FollowMode mode : {FollowMode::FreePan, FollowMode::VesselCentered}) {
        SCOPED_TRACE(mode == FollowMode::FreePan ? "free" : "vessel centred");
        app.map_view.follow_mode = mode;
        app.map_view.map_center = {56.2965, 43.9361};
        const GeoPoint grabbed = unproject(app.map_view, whole, {grab.x, grab.y});

        map_frame(grab);
        map_frame(grab, true);
        map_frame(ImVec2(700.0f, 430.0f), true);
        map_frame(drop, true);
        const MapInput released = map_frame(drop);

        EXPECT_FALSE(released.primary_click);  // a drag is not a click
        if (mode == FollowMode::FreePan) {
            // The content moved with the pointer: the grabbed spot is under it again.
            const GeoPoint under = unproject(app.map_view, whole, {drop.x, drop.y});
            EXPECT_NEAR(under.lat, grabbed.lat, 1e-7);
            EXPECT_NEAR(under.lon, grabbed.lon, 1e-7);
        } else {
            EXPECT_EQ(app.map_view.map_center, (GeoPoint{56.2965, 43.9361}));
        }
    }
}

TEST_F(MapUiTest, OneWheelNotchZoomsByFivePercent) {
    map_frame(ImVec2(720.0f, 450.0f));  // the window exists from here on
    ImGui::GetIO().MouseWheel = 1.0f;
    map_frame(ImVec2(720.0f, 450.0f));
    EXPECT_FLOAT_EQ(app.map_view.zoom, 90000.0f * 1.05f);
}

TEST_F(MapUiTest, HoverSetsThePositionAndTheBottomBarShowsIt) {
    const PanelColors& colours = panel_colors(false);
    frame();  // the windows exist from here on
    hover(ImVec2(890.0f, 450.0f));
    frame();  // the bottom bar is drawn before the map
    ASSERT_TRUE(app.map_view.hover_position);
    const GeoPoint at = *app.map_view.hover_position;
    const auto wgs84 = find_text("WGS84: " + format_dms_pair(at.lat, at.lon));
    const auto utm = find_text(format_utm_readout(wgs84_to_utm38n(at)));
    ASSERT_TRUE(wgs84 && utm);
    EXPECT_EQ(wgs84->colour, colours.body);
    EXPECT_GT(wgs84->min.y, 860.0f);
    EXPECT_TRUE(drawn_in("Курсор", colours.title));
    EXPECT_TRUE(drawn_in("v1.0", colours.subtle));
    EXPECT_FALSE(find_text("наведите курсор на карту"));

    hover(ImVec2(100.0f, 450.0f));  // over the control panel
    frame();
    EXPECT_FALSE(app.map_view.hover_position);
    EXPECT_FALSE(find_text("WGS84:"));
    const auto hint = find_text("наведите курсор на карту");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->colour, colours.body);
}

TEST_F(MapUiTest, GridLinesFillWholePixelColumnsAndRows) {
    // A one-point line is one pixel wide at scale 1 and two at 1.5 and 2,
    // centred on its place as nearly as whole pixels allow.
    struct Case {
        float scale;
        float thickness_px;
        float from_place_px;  // where the band starts
    };
    const Case cases[] = {{1.0f, 1.0f, 0.0f}, {1.5f, 2.0f, -1.0f}, {2.0f, 2.0f, -1.0f}};
    app.ui_theme = UiTheme::Light;  // the frame gives the map the theme's backdrop
    const ImU32 grid = rgb(195, 208, 222);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const ScaleGuard scale(c.scale);
        map_frame(ImVec2(-100.0f, -100.0f));
        // Lines every 64 points from the map's corner at (0, 0). Those through
        // the corner itself meet the ends of the other direction's lines there.
        for (const bool vertical : {true, false}) {
            const float length = vertical ? display.x : display.y;
            int lines = 0;
            for (float place = pt(64.0f); place < length; place += pt(64.0f), ++lines) {
                SCOPED_TRACE((vertical ? "x = " : "y = ") + std::to_string(place));
                const auto band = grid_band(grid, vertical, place);
                ASSERT_TRUE(band);
                EXPECT_EQ(band->first, place + c.from_place_px);
                EXPECT_EQ(band->second, place + c.from_place_px + c.thickness_px);
            }
            EXPECT_GT(lines, 5);
        }
    }
}

// A stored zone may hold any number of positions: one of 220 000 overflowed
// the stack at the first frame.
TEST_F(MapUiTest, AZoneOfAQuarterMillionPositionsIsDrawnAllRound) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL backend
    constexpr int count = 220000;
    constexpr float radius_px = 300.0f;
    const ImVec2 middle = middle_of(whole);
    Zone zone{1, "", {}, true, {30, 90, 200, 255}, false};
    for (int i = 0; i <= count; ++i) {  // the first position repeated, as stored
        const double angle = 2.0 * std::numbers::pi * i / count;
        const ScreenPoint p{static_cast<float>(middle.x + radius_px * std::cos(angle)),
                            static_cast<float>(middle.y + radius_px * std::sin(angle))};
        zone.points.push_back(unproject(app.map_view, whole, p));
    }
    app.zones.push_back(std::move(zone));
    map_frame(ImVec2(-100.0f, -100.0f));

    const auto outline = colour_bounds(rgb(30, 90, 200));
    ASSERT_TRUE(outline);
    EXPECT_NEAR(outline->min.x, middle.x - radius_px, 2.0f);
    EXPECT_NEAR(outline->max.x, middle.x + radius_px, 2.0f);
    EXPECT_NEAR(outline->min.y, middle.y - radius_px, 2.0f);
    EXPECT_NEAR(outline->max.y, middle.y + radius_px, 2.0f);
    EXPECT_TRUE(colour_bounds(rgb(30, 90, 200, 150)));  // the hatching
}

TEST_F(UiTest, MapPaneIsPaintedInTheBackdropOfTheTheme) {
    struct Case {
        UiTheme theme;
        ImU32 backdrop, grid, scale_text;
    };
    const Case cases[] = {
        {UiTheme::Dark, rgb(19, 26, 34), rgb(42, 42, 42), rgb(255, 255, 255)},
        {UiTheme::Light, rgb(236, 242, 250), rgb(195, 208, 222), rgb(35, 45, 58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme == UiTheme::Dark ? "dark" : "light");
        app.ui_theme = c.theme;
        frame();
        // Zoom 90000 at the start centre, 56.3° N; over its halo's copies.
        EXPECT_TRUE(drawn_in("82m", c.scale_text));
        // The backdrop's corner: the split line, just below the top bar. (The
        // central area behind it has the same colour but starts at the left edge.)
        const float map_top = std::round(top_bar_row_height() + 20.0f);
        EXPECT_TRUE(has_vertex(c.backdrop, ImVec2(340.0f, map_top)));
        const auto grid = colour_bounds(c.grid);
        ASSERT_TRUE(grid);
        EXPECT_NEAR(grid->min.x, 340.0f, 2.0f);
        EXPECT_NEAR(grid->max.x, 1440.0f, 2.0f);
    }
}

TEST_F(UiTest, CursorButtonOpensTheVesselEditor) {
    frame();
    // The bottom bar's readout starts with the same word.
    const float bar_bottom = std::round(top_bar_row_height() + 20.0f);
    for (const DrawnText& run : drawn_texts()) {
        if (run.text == "Курсор" && run.max.y < bar_bottom) click(run.centre());
    }
    EXPECT_TRUE(app.show_vessel_editor);
}

}  // namespace
}  // namespace korvalin::testing
