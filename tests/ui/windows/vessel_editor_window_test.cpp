// The vessel cursor editor, drawn alone in real frames and clicked.

#include "ui/windows/vessel_editor_window.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/nav_app.h"
#include "map/vessel_model.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

// Draws the vessel editor by itself in ImGui frames and judges it by the draw data: triangles
// picked out by exact vertex colour, and texts. A test sets app.vessel_model or clicks in the
// window, then checks the model or the painted geometry. The helpers read the last rendered frame,
// so a changed model needs a new frame before it is measured. Model coordinates are points from
// the field's centre, and the field is located by the bounds of its fill colour.
constexpr const char* title = "Модель курсора судна";
const ImU32 field_fill = rgb(250, 252, 255);
const ImU32 model_colour = rgb(15, 85, 200);
// The map pane of the 1440 x 900 point main window, where the editor opens whole.
constexpr ScreenRect editor_map_rect{340.0, 56.0, 1440.0, 872.0};

using Triangle = std::array<ImVec2, 3>;

// Triangles of the last frame with at least one vertex of `colour` (anti-aliased
// fringes fade to transparent), with the clip rectangle each was drawn under.
struct PaintedTriangle {
    Triangle corners;
    ImVec4 clip;
};

// The data is null before the first Render, which gives an empty result. One vertex of the colour
// is enough, so the fading edge triangles of a shape are included.
std::vector<PaintedTriangle> painted_triangles(ImU32 colour) {
    std::vector<PaintedTriangle> found;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                Triangle t;
                bool coloured = false;
                for (unsigned k = 0; k < 3; ++k) {
                    // Indices count from the command's own vertex offset, so both offsets are
                    // needed when a list holds several commands.
                    const ImDrawVert& v =
                        list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]];
                    t[k] = v.pos;
                    coloured = coloured || v.col == colour;
                }
                if (coloured) found.push_back({t, cmd.ClipRect});
            }
        }
    }
    return found;
}

// Twice the signed area of o, a, b; the sign tells on which side of the line o-a the point b lies.
// (0, 0), (1, 0), (0, 1) gives 1.
float cross(ImVec2 o, ImVec2 a, ImVec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// p is outside when two edges see it on opposite sides. This holds for both windings, and a zero
// has neither sign, so points on an edge are covered.
bool covers(const Triangle& t, ImVec2 p) {
    const float d0 = cross(t[0], t[1], p);
    const float d1 = cross(t[1], t[2], p);
    const float d2 = cross(t[2], t[0], p);
    const bool negative = d0 < 0 || d1 < 0 || d2 < 0;
    const bool positive = d0 > 0 || d1 > 0 || d2 > 0;
    return !(negative && positive);
}

// Looks at geometry alone: a triangle cut away by its clip rectangle still counts, so clipping has
// to be checked separately.
bool painted(ImVec2 p, ImU32 colour) {
    for (const PaintedTriangle& t : painted_triangles(colour)) {
        if (covers(t.corners, p)) return true;
    }
    return false;
}

float distance(ImVec2 a, ImVec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

float distance_to_segment(ImVec2 p, ImVec2 a, ImVec2 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length_sq = dx * dx + dy * dy;
    // The place of the nearest point along a-b, kept between the ends: for a = (0, 0), b = (10,
    // 0), p = (15, 0) it is 1.5, cut to 1, and the distance is 5. A zero-length segment measures
    // to a instead of dividing by zero.
    const float t = length_sq > 0.0f
                        ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_sq, 0.0f, 1.0f)
                        : 0.0f;
    return distance(p, ImVec2(a.x + t * dx, a.y + t * dy));
}

// Every coordinate of the colour's triangles, in painting order.
std::vector<float> geometry(ImU32 colour) {
    std::vector<float> result;
    for (const PaintedTriangle& t : painted_triangles(colour)) {
        for (const ImVec2& v : t.corners) result.insert(result.end(), {v.x, v.y});
    }
    return result;
}

// Frames hold only the editor window, whatever the main frame draws.
class VesselEditorTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        app.show_vessel_editor = true;
    }

    void editor_frame() {
        ImGui::NewFrame();
        show_vessel_editor_window(app, editor_map_rect);
        ImGui::Render();
    }

    // ImGui sees presses and releases as changes between frames, so a click takes three: hover,
    // press, release. The button ends up released, ready for the next click.
    void editor_click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        editor_frame();
        io.MouseDown[0] = true;
        editor_frame();
        io.MouseDown[0] = false;
        editor_frame();
    }

    void editor_click_text(std::string_view needle) {
        // The text is looked up in the last frame, so one must have been drawn before.
        const auto text = find_text(needle);
        ASSERT_TRUE(text) << "not drawn: " << needle;
        editor_click(text->centre());
    }

    // Pixel position of a model point (in points) in the last frame's field.
    static ImVec2 at_point(float x, float y) {
        // The model's origin is the middle of the painted field, with x to the right and y down.
        // At two pixels per point, (60, -50) is 120 pixels right of the centre and 100 above it.
        const auto fill = colour_bounds(field_fill);
        // ASSERT_TRUE needs a function returning void, so a missing field is reported by
        // EXPECT_TRUE and (0, 0) is returned.
        EXPECT_TRUE(fill);
        if (!fill) return {};
        return ImVec2((fill->min.x + fill->max.x) * 0.5f + pt(x),
                      (fill->min.y + fill->max.y) * 0.5f + pt(y));
    }
};

TEST_F(VesselEditorTest, ClicksAddPointsAroundTheCentreAndCloseIntoAnOutline) {
    // Twice the pixels per point: stored points must not be pixels.
    const ScaleGuard scale(2.0f);
    // At two pixels per point, 2880 pixels are 1440 points, the right edge of editor_map_rect.
    ImGui::GetIO().DisplaySize = ImVec2(2880.0f, 2400.0f);
    editor_frame();
    editor_click_text("Очистить");
    ASSERT_TRUE(app.vessel_model.points.empty());
    // Clearing keeps the closed flag, and the check of the closing edge below relies on it being
    // set.
    ASSERT_TRUE(app.vessel_model.closed);

    const std::vector<VesselPoint> clicked = {{-60.0f, -50.0f}, {60.0f, -50.0f}, {0.0f, 60.0f}};
    for (const VesselPoint& p : clicked) editor_click(at_point(p.x, p.y));
    ASSERT_EQ(app.vessel_model.points.size(), clicked.size());
    for (std::size_t i = 0; i < clicked.size(); ++i) {
        SCOPED_TRACE(i);
        // Had pixels been stored, 60 would come back as 120.
        EXPECT_NEAR(app.vessel_model.points[i].x, clicked[i].x, 0.01f);
        EXPECT_NEAR(app.vessel_model.points[i].y, clicked[i].y, 0.01f);
    }

    editor_frame();
    EXPECT_TRUE(painted(at_point(0.0f, -50.0f), model_colour));   // first edge
    // (-30, 5) is the midpoint of (0, 60) and (-60, -50), a side that only a closed outline has.
    EXPECT_TRUE(painted(at_point(-30.0f, 5.0f), model_colour));   // the closing edge
    EXPECT_FALSE(painted(at_point(0.0f, -13.0f), model_colour));  // inside: no fill
    for (const VesselPoint& p : clicked) EXPECT_TRUE(painted(at_point(p.x, p.y), model_colour));
}

// A closing edge between two points would retrace the same segment, so setting the flag must not
// change a single vertex.
TEST_F(VesselEditorTest, TwoPointsStayAnOpenSegmentEvenWhenClosed) {
    const std::vector<VesselPoint> points = {{-60.0f, -50.0f}, {60.0f, 40.0f}};
    app.vessel_model = {points, false};
    editor_frame();
    const std::vector<float> open = geometry(model_colour);
    // The segment's midpoint; without this check two empty drawings would also compare equal.
    EXPECT_TRUE(painted(at_point(0.0f, -5.0f), model_colour));

    app.vessel_model.closed = true;
    editor_frame();
    EXPECT_EQ(geometry(model_colour), open);
}

// A full mitre reaches half the stroke width divided by the sine of half the angle. In the narrow
// V that sine is about 6 / 60.3, so 1 point becomes about 10, which is beyond the dot and shows as
// a vertex too far from the sides.
TEST_F(VesselEditorTest, OutlineKeepsToItsSidesAtSharpTurns) {
    // Half the 2-point stroke plus ImGui's one-pixel anti-aliased fringe (and
    // a little for rounding); the vertex dots (4 points) with their fringe.
    const float stroke_reach = pt(2.0f) * 0.5f + 1.0f + 0.001f;
    // At one pixel per point the limits are 2.001 pixels from a side and 5 from a dot's centre.
    const float dot_reach = pt(4.0f) + 1.0f;
    struct Case {
        const char* name;
        std::vector<VesselPoint> points;
    };
    const Case cases[] = {
        {"hairpin", {{0.0f, -18.0f}, {10.0f, 12.0f}, {0.0f, -17.0f}}},
        // Sides 11 degrees apart: where a mitred join reaches farthest.
        {"narrow V", {{-6.0f, -30.0f}, {0.0f, 30.0f}, {6.0f, -30.0f}}},
    };
    for (const Case& c : cases) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closed ? ", closed" : ", open"));
            app.vessel_model = {c.points, closed};
            editor_frame();
            std::vector<ImVec2> corners;
            for (const VesselPoint& p : c.points) corners.push_back(at_point(p.x, p.y));
            std::vector<std::pair<ImVec2, ImVec2>> sides;
            for (std::size_t i = 1; i < corners.size(); ++i) {
                sides.emplace_back(corners[i - 1], corners[i]);
            }
            // Without the side from the last point to the first, that side's own vertices would
            // count as stray.
            if (closed) sides.emplace_back(corners.back(), corners.front());
            std::vector<ImVec2> dots = corners;
            dots.push_back(at_point(0.0f, 0.0f));

            float farthest = 0.0f;  // from the sides, of the vertices off the dots
            for (const PaintedTriangle& t : painted_triangles(model_colour)) {
                for (const ImVec2& v : t.corners) {
                    float to_dot = FLT_MAX;
                    for (const ImVec2& d : dots) to_dot = std::min(to_dot, distance(v, d));
                    // Dots are wider than the stroke, so only vertices beyond their reach can
                    // reveal an overlong join.
                    if (to_dot <= dot_reach) continue;
                    float to_side = FLT_MAX;
                    for (const auto& [a, b] : sides) {
                        to_side = std::min(to_side, distance_to_segment(v, a, b));
                    }
                    farthest = std::max(farthest, to_side);
                }
            }
            EXPECT_LE(farthest, stroke_reach);
            // farthest stays 0 when nothing is painted, so the sharp corner itself must be seen
            // drawn.
            EXPECT_TRUE(painted(at_point(c.points[1].x, c.points[1].y), model_colour));
        }
    }
}

TEST_F(VesselEditorTest, PointsFarOutsideAreDrawnClippedToTheField) {
    app.vessel_model = {{{0.0f, 0.0f}, {1000.0f, 0.0f}, {1000.0f, 40.0f}}, false};
    editor_frame();
    // This point lies on the first side, which would be missing if a side were dropped for its
    // distant end.
    EXPECT_TRUE(painted(at_point(150.0f, 0.0f), model_colour));
    const auto fill = colour_bounds(field_fill);
    ASSERT_TRUE(fill);
    // The triangles themselves may run past the field. The clip rectangle cuts them, so its edges
    // (x, y left and top, z, w right and bottom) are compared with the fill, with one pixel of
    // tolerance.
    for (const PaintedTriangle& t : painted_triangles(model_colour)) {
        EXPECT_GE(t.clip.x, fill->min.x - 1.0f);
        EXPECT_GE(t.clip.y, fill->min.y - 1.0f);
        EXPECT_LE(t.clip.z, fill->max.x + 1.0f);
        EXPECT_LE(t.clip.w, fill->max.y + 1.0f);
    }
}

TEST_F(VesselEditorTest, ClicksOutsideTheFieldAddNothing) {
    app.vessel_model = {{}, true};
    editor_frame();
    const auto fill = colour_bounds(field_fill);
    ASSERT_TRUE(fill);
    const float middle_y = (fill->min.y + fill->max.y) * 0.5f;
    const ImVec2 outside[] = {
        {fill->max.x + 4.0f, middle_y},    // beside it, still in the window
        {fill->min.x - 4.0f, middle_y},    // in the window's margin
        {fill->max.x + 200.0f, middle_y},  // beyond the window
    };
    for (const ImVec2& at : outside) {
        SCOPED_TRACE(at.x);
        editor_click(at);
        EXPECT_TRUE(app.vessel_model.points.empty());
    }
}

TEST_F(VesselEditorTest, ButtonsAndCheckBoxChangeTheModel) {
    const std::vector<VesselPoint> some = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
    struct Case {
        const char* control;
        VesselModel before;
        VesselModel after;
    };
    // The circle is a model without points and with closed off. Clearing keeps the closed flag,
    // and the check box flips that flag without touching the points.
    const Case cases[] = {
        {"Пресет: круг", default_vessel_model(), {{}, false}},
        {"Пресет: судно", {some, false}, default_vessel_model()},
        {"Очистить", {some, true}, {{}, true}},
        {"Очистить", {some, false}, {{}, false}},
        {"Замкнуть", {some, false}, {some, true}},
        {"Замкнуть", {some, true}, {some, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        app.vessel_model = c.before;
        editor_frame();
        editor_click_text(c.control);
        EXPECT_EQ(app.vessel_model, c.after);
    }
}

TEST_F(VesselEditorTest, WindowShowsItsTextsAndItsCloseControlClearsTheFlag) {
    editor_frame();
    for (const char* text :
         {title, "Нарисуйте форму курсора.", "Точка по центру - фактическая координата судна.",
          "Пресет: судно", "Пресет: круг", "Очистить", "Замкнуть"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(find_text(text));
    }
    // At the default size the hint under the field is scrolled into view.
    ImGuiIO& io = ImGui::GetIO();
    // ImGui sends the wheel to the window under the pointer and stops at the end of the content,
    // so a large step is enough. The second frame draws at the new scroll position.
    io.MousePos = at_point(0.0f, 0.0f);
    io.MouseWheel = -10.0f;
    editor_frame();
    io.MouseWheel = 0.0f;
    editor_frame();
    EXPECT_TRUE(find_text("Клик по полю добавляет вершину. Форма сохраняется автоматически."));

    ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Size.x, 420.0f);
    EXPECT_EQ(window->Size.y, 460.0f);

    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFontSize();
    // The close button is a square of the font size at the title bar's right end. With padding 4
    // and font size 16 the click would land 16 pixels from the right edge and 12 below the top.
    editor_click(
        ImVec2(window->Pos.x + window->Size.x - 2.0f * style.FramePadding.x - button * 0.5f,
               window->Pos.y + style.FramePadding.y + button * 0.5f));
    EXPECT_FALSE(app.show_vessel_editor);
    editor_frame();
    EXPECT_FALSE(find_text(title));
}

TEST_F(VesselEditorTest, CirclePresetSurvivesARestart) {
    // A missing file gives nullopt, so the comparison below also notices a newly created one.
    const auto stored = [] {
        const std::filesystem::path file = settings_dir() / "app-state.json";
        return std::filesystem::exists(file) ? std::optional(read_text(file)) : std::nullopt;
    };
    const auto before = stored();

    editor_frame();
    editor_click_text("Пресет: круг");
    ASSERT_EQ(app.vessel_model, vessel_preset_circle());
    EXPECT_EQ(stored(), before);  // the editor leaves the writing to the autosave

    save_all(app, now);
    auto again = NavApp::create(now, no_serial_ports);
    ASSERT_TRUE(again) << again.error();
    // The circle is an empty model, which loading must not take for a missing one and replace with
    // the default.
    EXPECT_TRUE(again->vessel_model.points.empty());
    EXPECT_FALSE(again->vessel_model.closed);
}

}  // namespace
}  // namespace korvalin::testing
