// The map lines as the painter simplifies them against the full polylines they
// stand for, in a real draw list: every vertex stroked lies within a pixel of
// its polyline as projected, and every point of the polyline on the map lies
// within a pixel of what is stroked.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "dxf/dxf_reader.h"
#include "map/map_view.h"
#include "map/prepared_drawing.h"
#include "test_support.h"
#include "ui/map/layer_painter.h"
#include "ui/ui_fixture.h"

namespace korvalin::testing::line_simplification_test {
namespace {

constexpr GeoPoint centre{56.2965, 43.9361};
constexpr ScreenRect map_rect{100.0, 50.0, 1400.0, 850.0};  // points, at content scale 1
constexpr double whole_margin = 0.9;  // of the map a whole drawing is zoomed to fill
constexpr double tolerance_px = 1.0;
// Screen points are floats some thousands of pixels from the origin.
constexpr double rounding_px = 0.01;
// The painter strokes its segments with their ends moved by half a pixel.
constexpr float stroke_offset_px = 0.5f;
constexpr int quad_vertices = 4;  // a segment stroked one pixel wide (line_stroke.cpp)

using Point = PlanePoint;

bool near(Point p, Point a, Point b) {
    return distance_to_segment(p, a, b) <= tolerance_px + rounding_px;
}

// Each polyline in a colour of its own, so that its strokes can be told apart,
// and one pixel wide, so that each segment is one quad whose ends are the
// middles of its vertex pairs. Texts are left out: they are not lines.
DxfDrawing traced(DxfDrawing drawing) {
    drawing.texts.clear();
    for (std::size_t i = 0; i < drawing.polylines.size(); ++i) {
        drawing.polylines[i].color = {static_cast<std::uint8_t>(i),
                                      static_cast<std::uint8_t>(i >> 8),
                                      static_cast<std::uint8_t>(i >> 16), 255};
        drawing.polylines[i].width = 1.0f;
    }
    return drawing;
}

std::size_t polyline_of(ImU32 colour) {
    return colour & 0xFFFFFFu;
}

// A random walk of steps of 1 to 10 m from the centre.
DxfDrawing random_walk(int points) {
    std::mt19937 random(20270103);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double m_per_deg_lat = 111320.0;
    const double m_per_deg_lon = m_per_deg_lat * std::cos(centre.lat * std::numbers::pi / 180.0);
    std::vector<GeoPoint> line;
    double north = 0.0;
    double east = 0.0;
    double heading = 0.0;
    for (int k = 0; k < points; ++k) {
        line.push_back({centre.lat + north / m_per_deg_lat, centre.lon + east / m_per_deg_lon});
        heading += (unit(random) - 0.5) * 0.8;
        const double step = 1.0 + unit(random) * 9.0;
        north += std::cos(heading) * step;
        east += std::sin(heading) * step;
    }
    DxfDrawing drawing;
    add_polyline(drawing, "0", line, RgbaColor{}, 1.0f);
    return drawing;
}

bool on_map(Point p) {
    return p.x >= map_rect.left && p.x <= map_rect.right && p.y >= map_rect.top &&
           p.y <= map_rect.bottom;
}

struct Stroke {
    Point a;
    Point b;
};

class LineSimplificationTest : public UiTest {
  protected:
    // Big charts need more than 65536 vertices per list, as the OpenGL backend allows.
    void SetUp() override {
        UiTest::SetUp();
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }

    void paint(const PreparedDrawing& prepared) {
        const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
        MapLayers layers;
        layers.drawings = visible;
        draw_frame([&](ImDrawList& dl) { draw_layers(dl, view, map_rect, layers); });
    }

    // The segments stroked in the last frame, by polyline, in painting order.
    std::unordered_map<std::size_t, std::vector<Stroke>> strokes() const {
        std::unordered_map<std::size_t, std::vector<Stroke>> out;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
            EXPECT_EQ(v.Size % quad_vertices, 0);
            for (int k = 0; k + quad_vertices <= v.Size; k += quad_vertices) {
                EXPECT_TRUE(v[k].col == v[k + 1].col && v[k].col == v[k + 2].col &&
                            v[k].col == v[k + 3].col);
                const auto middle = [&](int i) {
                    return Point{(v[i].pos.x + v[i + 1].pos.x) * 0.5 - stroke_offset_px,
                                 (v[i].pos.y + v[i + 1].pos.y) * 0.5 - stroke_offset_px};
                };
                out[polyline_of(v[k].col)].push_back({middle(k), middle(k + 2)});
            }
        }
        return out;
    }

    std::vector<Point> projected(std::span<const GeoPoint> line) const {
        std::vector<Point> out;
        for (const GeoPoint& p : line) {
            const ScreenPoint s = project(view, map_rect, p);
            out.push_back({s.x, s.y});
        }
        return out;
    }

    // Vertices stroked farther than the tolerance from the polyline. Strokes
    // follow the polyline in order, so each is looked for from where the last
    // was found on.
    static int strayed_vertices(std::span<const Stroke> drawn, std::span<const Point> full) {
        int strays = 0;
        std::size_t from = 0;
        for (const Stroke& s : drawn) {
            for (const Point p : {s.a, s.b}) {
                std::size_t j = from;
                while (j + 1 < full.size() && !near(p, full[j], full[j + 1])) ++j;
                if (j + 1 < full.size()) {
                    from = j;
                } else {
                    ++strays;
                }
            }
        }
        return strays;
    }

    // Points of the polyline on the map farther than the tolerance from every stroke.
    static int uncovered_points(std::span<const Stroke> drawn, std::span<const Point> full) {
        int uncovered = 0;
        std::size_t from = 0;
        for (const Point p : full) {
            if (!on_map(p)) continue;
            std::size_t k = from;
            while (k < drawn.size() && !near(p, drawn[k].a, drawn[k].b)) ++k;
            if (k < drawn.size()) {
                from = k;
            } else {
                ++uncovered;
            }
        }
        return uncovered;
    }

    // Paints `drawing` at each zoom, times the zoom that shows all of it, and
    // compares every polyline with what was stroked for it.
    void check(const DxfDrawing& drawing, std::span<const double> zooms) {
        const PreparedDrawing prepared = prepare_drawing(drawing);
        MapView whole;
        fit_view_to_bounds(whole, drawing_bounds(drawing).value());
        // The drawing's span in points at zoom 1 (a full turn is 360 there).
        const MercatorBox& box = prepared.grid.bounds;
        const double span_x = (box.max_x - box.min_x) * 360.0;
        const double span_y = (box.max_y - box.min_y) * 360.0;
        whole.zoom =
            static_cast<float>(whole_margin * std::min((map_rect.right - map_rect.left) / span_x,
                                                       (map_rect.bottom - map_rect.top) / span_y));
        // Closer views centre on a point of the drawing, so that they show some of it.
        const auto longest = std::max_element(drawing.polylines.begin(), drawing.polylines.end(),
                                              [](const DxfPolyline& a, const DxfPolyline& b) {
                                                  return a.point_count < b.point_count;
                                              });
        const GeoPoint inner = drawing.points[longest->first_point + longest->point_count / 2];
        std::size_t points_on_map = 0;
        for (const double zoom : zooms) {
            SCOPED_TRACE("zoom " + std::to_string(zoom));
            view = whole;
            view.zoom = static_cast<float>(whole.zoom * zoom);
            if (zoom > 1.0) view.map_center = inner;
            paint(prepared);
            const auto drawn = strokes();
            ASSERT_FALSE(drawn.empty());
            for (std::size_t i = 0; i < drawing.polylines.size(); ++i) {
                if (drawing.polylines[i].point_count < 2) continue;  // no line to draw
                SCOPED_TRACE("polyline " + std::to_string(i));
                const std::vector<Point> full =
                    projected(polyline_points(drawing, drawing.polylines[i]));
                const auto found = drawn.find(i);
                const std::span<const Stroke> mine =
                    found == drawn.end() ? std::span<const Stroke>() : found->second;
                EXPECT_EQ(strayed_vertices(mine, full), 0);
                EXPECT_EQ(uncovered_points(mine, full), 0);
                points_on_map += std::count_if(full.begin(), full.end(), on_map);
            }
        }
        EXPECT_GT(points_on_map, 0u);
    }

    MapView view;
};

TEST_F(LineSimplificationTest, SampleChartsStayWithinAPixelOfTheFullDrawing) {
    // Whole, far out until the chart is a few pixels, and close in.
    const double zooms[] = {1.0, 0.02, 0.2, 8.0, 50.0};
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(KORVALIN_SAMPLE_DATA_DIR) / "dxf")) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto drawing = read_dxf(entry.path(), centre);
        ASSERT_TRUE(drawing.has_value()) << drawing.error();
        if (drawing->polylines.empty()) continue;
        check(traced(*drawing), zooms);
        ++files;
    }
    EXPECT_GE(files, 2);
}

TEST_F(LineSimplificationTest, ALongRandomWalkStaysWithinAPixelOfTheFullPolyline) {
    // Whole, where most steps are under a pixel, shrunk further, and close in
    // on its middle.
    const double zooms[] = {1.0, 0.05, 20.0, 200.0};
    check(traced(random_walk(200'000)), zooms);
}

}  // namespace
}  // namespace korvalin::testing::line_simplification_test
