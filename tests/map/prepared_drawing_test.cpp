#include "map/prepared_drawing.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace korvalin::prepared_drawing_test {
namespace {

constexpr GeoPoint chart_centre{56.2965, 43.9361};
// An approximate length is enough, because it serves just to turn the walks' metres into degrees
// and no expectation depends on it.
constexpr double metres_per_degree_lat = 111320.0;
constexpr ScreenRect map_rect{340.0, 56.0, 1440.0, 866.0};  // points

// Random walks of `min_step_m` .. `max_step_m` steps in a 4 x 3 km box around
// the chart centre, a few of them long enough to cross it, one with a point
// lost to NaN, and one invisible.
DxfDrawing random_chart(unsigned seed, int count, double min_step_m, double max_step_m) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double metres_per_degree_lon =
        metres_per_degree_lat * std::cos(chart_centre.lat * std::numbers::pi / 180.0);
    DxfDrawing drawing;
    for (int i = 0; i < count; ++i) {
        const RgbaColor color{static_cast<std::uint8_t>(i % 200), 80, 200,
                              i == 7 ? std::uint8_t{0} : std::uint8_t{255}};
        std::vector<GeoPoint> line;
        const int points = i % 25 == 0 ? 400 : 2 + static_cast<int>(unit(random) * 120);
        double north_m = (unit(random) - 0.5) * 3000.0;
        double east_m = (unit(random) - 0.5) * 4000.0;
        double heading = unit(random) * 2.0 * std::numbers::pi;
        for (int k = 0; k < points; ++k) {
            line.push_back({chart_centre.lat + north_m / metres_per_degree_lat,
                            chart_centre.lon + east_m / metres_per_degree_lon});
            heading += (unit(random) - 0.5) * 0.6;
            const double step = min_step_m + unit(random) * (max_step_m - min_step_m);
            north_m += std::cos(heading) * step;
            east_m += std::sin(heading) * step;
        }
        if (i == 11) line[line.size() / 2].lat = std::numeric_limits<double>::quiet_NaN();
        add_polyline(drawing, "0", line, color, i % 3 == 0 ? 2.0f : 1.0f);
    }
    return drawing;
}

MapView view_at(GeoPoint centre, float zoom) {
    MapView view;
    view.map_center = centre;
    view.zoom = zoom;
    return view;
}

// What painting every point would keep, polyline by polyline.
VisibleSegments project_everything(const PreparedDrawing& d, const MapProjection& projection,
                                   float pixels_per_point, const ScreenRect& keep) {
    // The reference uses neither boxes nor merging, so it shows what the shortcuts may not lose.
    // It relies on append_visible_chain to choose the segments that reach `keep`, and so does not
    // check that function independently.
    VisibleSegments out;
    for (std::uint32_t i = 0; i < d.polylines.size(); ++i) {
        const PreparedPolyline& line = d.polylines[i];
        std::vector<ScreenPoint> points;
        for (std::uint32_t k = 0; k < line.point_count; ++k) {
            const ScreenPoint p = project_mercator(projection, d.mx[line.first_point + k],
                                                   d.my[line.first_point + k]);
            // Scaling comes after projecting, because the projection works in points while `keep`
            // and the segments are in pixels.
            points.push_back({p.x * pixels_per_point, p.y * pixels_per_point});
        }
        // The segments of all polylines share one array, so the start has to be noted before
        // appending and the count is the growth afterwards. Lines that add nothing get no run.
        const auto first = static_cast<std::uint32_t>(out.segments.size());
        append_visible_chain(points, keep, out.segments);
        const auto count = static_cast<std::uint32_t>(out.segments.size()) - first;
        if (count > 0) out.runs.push_back({i, first, count});
    }
    return out;
}

ScreenRect in_pixels(const ScreenRect& r, float scale) {
    return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}

TEST(PreparedDrawingTest, KeepsWhatPaintsInMercatorUnits) {
    // 299 segments: 19 runs, the last one shorter, in two blocks.
    constexpr std::uint32_t long_points = 300;
    DxfDrawing drawing;
    std::vector<GeoPoint> long_line;
    for (std::uint32_t i = 0; i < long_points; ++i) {
        long_line.push_back({56.0 + i * 0.001, 44.0 - i * 0.002});
    }
    add_polyline(drawing, "0", long_line, {10, 20, 30, 40}, 2.5f);
    const GeoPoint clear_line[] = {{56.0, 44.0}, {56.1, 44.1}};
    add_polyline(drawing, "0", clear_line, {255, 0, 0, 0}, 8.0f);
    const GeoPoint short_line[] = {{55.0, 43.0}, {55.5, 43.5}};
    add_polyline(drawing, "0", short_line, {1, 2, 3, 255}, 1.0f);
    drawing.texts = {
        {"мелко", {56.0, 44.0}, {0, 0, 0, 255}, 2.0f},
        {"не видно", {56.0, 44.0}, {0, 0, 0, 0}, 12.0f},
        {"крупно", {56.1, 44.2}, {0, 0, 0, 255}, 100.0f},
        {"две\nстроки", {56.2, 44.3}, {9, 9, 9, 255}, 12.0f},
    };

    const PreparedDrawing p = prepare_drawing(drawing);
    ASSERT_EQ(p.polylines.size(), 2u);  // the fully transparent line is left out
    EXPECT_EQ(p.polylines[0].point_count, long_points);
    EXPECT_EQ(p.polylines[1].first_point, long_points);
    ASSERT_EQ(p.styles.size(), 2u);
    EXPECT_EQ(p.styles[p.polylines[0].style], (LineStyle{0x281E140Au, 2.5f}));
    EXPECT_EQ(p.styles[p.polylines[1].style], (LineStyle{packed_rgba({1, 2, 3, 255}), 1.0f}));
    EXPECT_EQ(p.max_width, 2.5f);
    ASSERT_EQ(p.mx.size(), long_points + 2);
    EXPECT_EQ(p.mx[long_points + 1], mercator_x(43.5));
    EXPECT_EQ(p.my[long_points + 1], mercator_y(55.5));

    // Every box holds its points; the short line is its own run and block.
    const std::uint32_t runs = (long_points - 1 + segments_per_run - 1) / segments_per_run;
    const std::uint32_t blocks = (runs + runs_per_block - 1) / runs_per_block;
    ASSERT_EQ(p.boxes.size(), runs + blocks);
    EXPECT_EQ(p.polylines[0].first_box, 0u);
    const auto holds = [&](const MercatorBox& box, std::uint32_t k) {
        return box.min_x <= p.mx[k] && box.max_x >= p.mx[k] && box.min_y <= p.my[k] &&
               box.max_y >= p.my[k];
    };
    for (std::uint32_t k = 0; k < long_points; ++k) {
        const std::uint32_t run = std::min(k / segments_per_run, runs - 1);
        EXPECT_TRUE(holds(p.boxes[run], k)) << k;
        EXPECT_TRUE(holds(p.boxes[runs + run / runs_per_block], k)) << k;
        EXPECT_TRUE(holds(p.polylines[0].box, k)) << k;
    }
    EXPECT_TRUE(holds(p.polylines[1].box, long_points));
    EXPECT_TRUE(holds(p.polylines[1].box, long_points + 1));
    // Rounded outwards to floats: by less than a float step of the world.
    EXPECT_NEAR(p.polylines[0].box.min_x, mercator_x(44.0 - (long_points - 1) * 0.002), 1e-7);
    EXPECT_NEAR(p.polylines[0].box.min_y, mercator_y(56.0 + (long_points - 1) * 0.001), 1e-7);

    ASSERT_EQ(p.texts.size(), 3u);
    EXPECT_EQ(p.texts[0].size_pt, 8.0f);
    ASSERT_EQ(p.texts[1].text, 1u);
    EXPECT_EQ(p.text_contents[1], "крупно");
    EXPECT_EQ(p.texts[1].size_pt, 28.0f);
    EXPECT_EQ(p.texts[2].size_pt, 12.0f);
    EXPECT_EQ(p.texts[2].line_count, 2u);
    EXPECT_EQ(p.texts[2].mx, mercator_x(44.3));
}

TEST(VisibleSegmentsTest, SameSegmentsAsProjectingEveryPoint) {
    // Steps of at least 20 m are over 3 px at these zooms, so nothing merges
    // and culling is the only difference allowed.
    const DxfDrawing drawing = random_chart(1, 600, 20.0, 120.0);
    const PreparedDrawing prepared = prepare_drawing(drawing);
    struct Case {
        const char* name;
        GeoPoint centre;
        float zoom;
        float scale;
    };
    const Case cases[] = {
        {"whole chart", chart_centre, 12000.0f, 1.0f},
        {"zoomed in", chart_centre, 60000.0f, 1.0f},
        {"zoomed in on a 150 % screen", chart_centre, 60000.0f, 1.5f},
        {"over the north-east edge", {56.31, 43.965}, 60000.0f, 1.0f},
        {"beyond the chart", {56.5, 44.5}, 60000.0f, 1.0f},
        {"deep", {56.2975, 43.9375}, 900000.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapProjection projection = map_projection(view_at(c.centre, c.zoom), map_rect);
        // The stroke width is scaled along with the rectangle, since both must be in pixels. On
        // the 150 % screen the left edge moves from 340 to 510 and the width from 2 to 3.
        const ScreenRect keep = stroke_reach(in_pixels(map_rect, c.scale), 2.0f * c.scale);
        VisibleSegments fast;
        collect_visible_segments(prepared, projection, c.scale, keep, fast);
        const VisibleSegments all = project_everything(prepared, projection, c.scale, keep);
        ASSERT_EQ(fast.runs.size(), all.runs.size());
        for (std::size_t r = 0; r < all.runs.size(); ++r) {
            SCOPED_TRACE(all.runs[r].polyline);
            ASSERT_EQ(fast.runs[r].polyline, all.runs[r].polyline);
            ASSERT_EQ(fast.runs[r].count, all.runs[r].count);
            for (std::uint32_t k = 0; k < all.runs[r].count; ++k) {
                // Each side is indexed from its own `first`. The coordinates are compared exactly,
                // so the fast path must project and scale with the same arithmetic as the
                // reference; an equivalent formula with different rounding could fail here.
                ASSERT_EQ(fast.segments[fast.runs[r].first + k],
                          all.segments[all.runs[r].first + k]);
            }
        }
    }
}

// Steps of 2 to 20 m are tiny at these zooms: at 250 points per degree even 20 m is about 0.08 px.
// Merging may change the segments freely, so the lines are compared as sets. A line shrunk to
// almost nothing must still leave at least one segment.
TEST(VisibleSegmentsTest, FarOutViewsFindTheSamePolylinesWithFewerSegments) {
    const DxfDrawing drawing = random_chart(2, 600, 2.0, 20.0);
    const PreparedDrawing prepared = prepare_drawing(drawing);
    for (const float zoom : {250.0f, 5000.0f, 15000.0f}) {
        SCOPED_TRACE(zoom);
        const MapProjection projection = map_projection(view_at(chart_centre, zoom), map_rect);
        const ScreenRect keep = stroke_reach(map_rect, 2.0f);
        VisibleSegments fast;
        collect_visible_segments(prepared, projection, 1.0f, keep, fast);
        const VisibleSegments all = project_everything(prepared, projection, 1.0f, keep);
        std::set<std::uint32_t> fast_lines;
        std::set<std::uint32_t> all_lines;
        for (const SegmentRun& run : fast.runs) fast_lines.insert(run.polyline);
        for (const SegmentRun& run : all.runs) all_lines.insert(run.polyline);
        EXPECT_EQ(fast_lines, all_lines);
        std::size_t drawn_unmerged = 0;
        // This counts each visible line's full length, including segments outside the map, so
        // culling as well as merging can lower the fast count. The strict comparison below also
        // fails if no line is visible at all.
        for (std::uint32_t i : all_lines) drawn_unmerged += prepared.polylines[i].point_count - 1;
        EXPECT_LT(fast.segments.size(), drawn_unmerged);
    }
}

TEST(VisibleSegmentsTest, NothingForADrawingWithoutLines) {
    const PreparedDrawing prepared = prepare_drawing({});
    VisibleSegments out;
    // A leftover segment stands for the previous frame's result in a reused buffer. Collecting
    // must clear it even when there is nothing to add.
    out.segments.push_back({});
    collect_visible_segments(prepared, map_projection(view_at(chart_centre, 5000.0f), map_rect),
                             1.0f, map_rect, out);
    EXPECT_TRUE(out.segments.empty());
    EXPECT_TRUE(out.runs.empty());
}

}  // namespace
}  // namespace korvalin::prepared_drawing_test
