// Chart lines painted into a picture: where a stroke lies and how far its
// soft edge reaches, strokes over strokes in order, ends far off the picture,
// the picture painted in bands against one pass, and the sample charts painted
// within a pixel of their full polylines.

#include "map/chart_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dxf/dxf_reader.h"
#include "test_support.h"

namespace korvalin::testing::chart_raster_test {
namespace {

constexpr std::uint32_t opaque_red = 0xFF0000FFu;  // packed_rgba: r, g, b, a from the low byte
constexpr std::uint32_t opaque_blue = 0xFFFF0000u;
// Alpha 0x80 is 128 of 255, about half, while red stays at the full 0xFF: the colour is not
// multiplied by its alpha.
constexpr std::uint32_t half_red = 0x800000FFu;

// The top byte alone decides whether a pixel counts as painted: the tests below take 0 as
// untouched and anything above it as stroke or soft edge.
unsigned alpha(std::uint32_t pixel) {
    return pixel >> 24;
}

// Takes screen coordinates, not offsets into the picture. With left 100, top 50 and width 1300,
// pixel (102, 51) is index 1 * 1300 + 2 = 1302. Nothing checks the range, so callers must keep x
// and y inside the picture.
std::uint32_t at(const ChartRaster& r, int x, int y) {
    return r.pixels[static_cast<std::size_t>(y - r.top) * r.width + (x - r.left)];
}

// The picture starts at (0, 0), so the coordinates of a stroke and the pixel numbers in these
// small tests are the same.
ChartRaster picture(int width, int height) {
    return empty_raster({0.0, 0.0, static_cast<double>(width), static_cast<double>(height)});
}

TEST(ChartRaster, APictureCoversTheWholePixelsItsRectangleTouches) {
    // The left and top edges round down and the right and bottom ones up: 10.5 to 100.7 becomes 10
    // to 101, 91 columns, and 20.2 to 50.0 becomes 20 to 50, 30 rows, as 50.0 is already whole.
    const ChartRaster r = empty_raster({10.5, 20.2, 100.7, 50.0});
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.width, 91);
    EXPECT_EQ(r.height, 30);
    EXPECT_EQ(r.pixels.size(), 91u * 30u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // No width, a right edge left of the left one, and an edge that is not a number: each must
    // give an empty picture, not a negative or undefined size.
    for (const ScreenRect& none : {ScreenRect{0.0, 0.0, 0.0, 10.0}, ScreenRect{5.0, 5.0, 1.0, 1.0},
                                   ScreenRect{nan, 0.0, 10.0, 10.0}}) {
        EXPECT_TRUE(empty_raster(none).pixels.empty());
    }
    // Each side is cut to the limit on its own; uncut, this rectangle would ask for 1e18 pixels.
    const ChartRaster huge = empty_raster({0.0, 0.0, 1e9, 1e9});
    EXPECT_EQ(huge.width, max_raster_side_px);
    EXPECT_EQ(huge.height, max_raster_side_px);
}

// Pixels named in neither list, such as the half covered ends, are left unchecked. The points are
// whole pixel numbers, so the casts to int in the test lose nothing.
struct StrokeCase {
    const char* what;
    ScreenSegment segment;
    float width_px;
    std::vector<ScreenPoint> filled;  // wholly covered
    std::vector<ScreenPoint> clear;   // untouched
};

TEST(ChartRaster, AStrokeCoversItsBandAndAPixelOfSoftEdgeAtMost) {
    // A point (x, y) of a segment is the centre of pixel (x, y), as ImGui strokes
    // it, so the end pixels are half covered.
    const StrokeCase cases[] = {
        {"one pixel wide on pixel centres",
         {{2, 5}, {12, 5}},
         1.0f,
         {{3, 5}, {7, 5}, {11, 5}},
         {{7, 4}, {7, 6}, {1, 5}, {13, 5}}},
        {"three wide", {{2, 5}, {12, 5}}, 3.0f, {{7, 4}, {7, 5}, {7, 6}}, {{7, 3}, {7, 7}}},
        {"thinner than a pixel is one pixel", {{5, 2}, {5, 12}}, 0.2f, {{5, 7}}, {{4, 7}, {6, 7}}},
        {"diagonal", {{2, 2}, {12, 12}}, 1.0f, {{7, 7}}, {{7, 9}, {9, 7}, {0, 0}, {14, 14}}},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChartRaster r = picture(16, 16);
        const ScreenSegment one[] = {c.segment};
        stroke_into(r, one, opaque_red, c.width_px);
        // A picture stroked by hand is finished once, after its last stroke and before its pixels
        // are compared with the packed colours.
        finish_raster(r);
        for (const ScreenPoint p : c.filled) {
            EXPECT_EQ(at(r, static_cast<int>(p.x), static_cast<int>(p.y)), opaque_red)
                << p.x << ", " << p.y;
        }
        for (const ScreenPoint p : c.clear) {
            // The whole pixel must be 0, not just its alpha, so no trace of colour may stay in an
            // untouched pixel.
            EXPECT_EQ(at(r, static_cast<int>(p.x), static_cast<int>(p.y)), 0u)
                << p.x << ", " << p.y;
        }
    }
}

TEST(ChartRaster, AStrokeBetweenPixelCentresSharesItself) {
    ChartRaster r = picture(16, 16);
    // A stroke one pixel wide at y 5.5 covers 5.0 to 6.0. Pixel 5 reaches from 4.5 to 5.5 and
    // pixel 6 from 5.5 to 6.5, so each is half covered: 0.5 * 255 = 127.5, hence 128 give or take
    // 1.
    const ScreenSegment one[] = {{{2, 5.5f}, {12, 5.5f}}};
    stroke_into(r, one, opaque_red, 1.0f);
    finish_raster(r);
    EXPECT_NEAR(alpha(at(r, 7, 5)), 128, 1);
    EXPECT_NEAR(alpha(at(r, 7, 6)), 128, 1);
    EXPECT_EQ(at(r, 7, 5) & 0xFFFFFFu, opaque_red & 0xFFFFFFu);  // straight: the colour itself
    EXPECT_EQ(alpha(at(r, 7, 4)), 0u);
}

TEST(ChartRaster, LaterStrokesLieOverEarlierOnesAndTranslucentOnesMix) {
    const ScreenSegment one[] = {{{2, 5}, {12, 5}}};
    ChartRaster r = picture(16, 16);
    stroke_into(r, one, opaque_red, 1.0f);
    stroke_into(r, one, opaque_blue, 1.0f);
    finish_raster(r);
    EXPECT_EQ(at(r, 7, 5), opaque_blue);

    // Red at alpha 128 over opaque blue leaves 128 / 255 of red and 127 / 255 of blue. The ground
    // is opaque, so the alpha must stay exactly 255; the colours may be off by one from rounding.
    ChartRaster mixed = picture(16, 16);
    stroke_into(mixed, one, opaque_blue, 1.0f);
    stroke_into(mixed, one, half_red, 1.0f);
    finish_raster(mixed);
    const std::uint32_t p = at(mixed, 7, 5);
    EXPECT_EQ(alpha(p), 255u);
    EXPECT_NEAR(p & 0xFF, 128, 1);        // red
    EXPECT_NEAR(p >> 16 & 0xFF, 127, 1);  // blue
    EXPECT_EQ(p >> 8 & 0xFF, 0u);         // green

    ChartRaster alone = picture(16, 16);
    stroke_into(alone, one, half_red, 1.0f);
    finish_raster(alone);
    // Over nothing the stroke must come back bit for bit: alpha 128 with red still 255, not
    // darkened to 128.
    EXPECT_EQ(at(alone, 7, 5), half_red);
}

TEST(ChartRaster, EndsFarOffThePictureStrokeWhatCrossesIt) {
    // 1e30 is a fine float but far beyond int, so the ends can't be turned into pixel numbers
    // before the line is cut to the picture.
    const float far = 1e30f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ScreenSegment crossing[] = {{{-far, 5}, {far, 5}}, {{7, -far}, {7, far}}};
    // One segment has an end that is not a number, the other runs far left of the picture. They
    // are stroked last and in blue, so a mark from the first along row 5 would show over the red.
    const ScreenSegment broken[] = {{{nan, 5}, {12, 5}}, {{-far, -far}, {-far, far}}};
    ChartRaster r = picture(16, 16);
    stroke_into(r, crossing, opaque_red, 1.0f);
    stroke_into(r, broken, opaque_blue, 1.0f);
    finish_raster(r);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(at(r, x, 5), opaque_red) << x;
    for (int y = 0; y < 16; ++y) EXPECT_EQ(at(r, 7, y), opaque_red) << y;
    EXPECT_EQ(at(r, 3, 3), 0u);
    // Row 4 touches the red row 5, yet must be clear: the soft edge of a one pixel line on pixel
    // centres does not reach its neighbour.
    EXPECT_EQ(at(r, 3, 4), 0u);
}

// Random walks over the map around `centre`, crossing each other, in a few
// colours and widths, translucent ones among them; steps of some pixels.
DxfDrawing random_chart(GeoPoint centre, int lines, int points) {
    // The seed is fixed, so each run gets the same chart for the same library. At zoom 60000 a
    // step of 0.0003 degrees of longitude is at most 18 pixels.
    std::mt19937 random(20270103);
    std::uniform_real_distribution<double> start(-0.01, 0.01);
    std::uniform_real_distribution<double> step(-0.0003, 0.0003);
    const RgbaColor colours[] = {{200, 30, 30, 255}, {30, 30, 200, 160}, {20, 140, 20, 255}};
    DxfDrawing drawing;
    for (int i = 0; i < lines; ++i) {
        std::vector<GeoPoint> line{{centre.lat + start(random), centre.lon + start(random)}};
        for (int k = 1; k < points; ++k) {
            line.push_back({line.back().lat + step(random), line.back().lon + step(random)});
        }
        // Colour and width go round together: red 1 wide, translucent blue 2 wide, green 3 wide.
        // With the translucent lines among the others, a changed stroke order changes the mixed
        // pixels.
        add_polyline(drawing, "0", line, colours[i % 3], 1.0f + static_cast<float>(i % 3));
    }
    return drawing;
}

// Used both as the middle of the views and as the position handed to the chart reader.
constexpr GeoPoint centre{56.2965, 43.9361};
// The picture is 1300 by 800 and starts away from the origin, so mixing up screen coordinates and
// picture offsets would show.
constexpr ScreenRect map_px{100.0, 50.0, 1400.0, 850.0};

MapProjection projection_at(float zoom) {
    MapView view;
    view.map_center = centre;
    view.zoom = zoom;
    return map_projection(view, map_px);
}

TEST(ChartRaster, APicturePaintedInBandsIsThePictureOfOnePass) {
    // Some 60 000 segments: enough for a band on every core.
    const PreparedDrawing prepared = prepare_drawing(random_chart(centre, 100, 300));
    const MapProjection projection = projection_at(60000.0f);
    // The same drawing twice gives 2 * 100 * 299 = 59 800 segments, and its translucent lines mix
    // once more with what the first pass left.
    const PreparedDrawing* const drawings[] = {&prepared, &prepared};
    const ChartRaster banded = paint_chart_lines(drawings, projection, 1.0f, map_px);

    ChartRaster single = empty_raster(map_px);
    VisibleSegments visible;
    collect_visible_segments(prepared, projection, 1.0f, stroke_reach(map_px, prepared.max_width),
                             visible);
    // The whole drawing is stroked, then the whole drawing again, as two separate charts would
    // lie. Doubling each run in place would mix the translucent lines in another order.
    for (int pass = 0; pass < 2; ++pass) {
        for (const SegmentRun& run : visible.runs) {
            // A run is a stretch of the collected segments that belongs to one polyline, and the
            // style is found through that polyline.
            const LineStyle& style = prepared.styles[prepared.polylines[run.polyline].style];
            stroke_into(single, std::span(visible.segments).subspan(run.first, run.count),
                        style.color, style.width);
        }
    }
    finish_raster(single);
    ASSERT_EQ(banded.pixels.size(), single.pixels.size());
    // Two blank pictures would also be equal, so a fair number of painted pixels is asked for
    // first.
    EXPECT_GT(std::ranges::count_if(banded.pixels, [](std::uint32_t p) { return p != 0; }), 10000);
    // Equality is exact, with no tolerance: a seam, a gap or a double stroke where two bands meet
    // would fail it.
    EXPECT_TRUE(banded.pixels == single.pixels);
}

using Point = PlanePoint;

// The full segments of a drawing on the screen, listed under every cell of a
// coarse grid they pass near, so that each pixel is checked against a few.
class SegmentIndex {
  public:
    static constexpr int cell_px = 16;

    // The grid starts at screen (0, 0), not at the corner of the map: 1400 / 16 + 1 = 88 columns
    // and 850 / 16 + 1 = 54 rows. The reach given here limits what nearest() can answer.
    SegmentIndex(const DxfDrawing& drawing, const MapProjection& projection, double reach)
        : columns_(static_cast<int>(map_px.right) / cell_px + 1),
          rows_(static_cast<int>(map_px.bottom) / cell_px + 1),
          cells_(static_cast<std::size_t>(columns_) * rows_) {
        for (const DxfPolyline& line : drawing.polylines) {
            const auto points = polyline_points(drawing, line);
            for (std::size_t i = 1; i < points.size(); ++i) {
                const ScreenPoint a = project(projection, points[i - 1]);
                const ScreenPoint b = project(projection, points[i]);
                segments_.push_back({{a.x, a.y}, {b.x, b.y}});
                // The segment has to be stored first, as list() reads it back by its number.
                list(segments_.size() - 1, reach);
            }
        }
    }

    // Looks only in the cell that holds the point. A segment within the constructor's reach is
    // sure to be listed there; beyond that the result may be too large, or infinite for an empty
    // cell. So compare it only with bounds no greater than that reach.
    double nearest(Point p) const {
        double best = std::numeric_limits<double>::infinity();
        const int cx = std::clamp(static_cast<int>(p.x) / cell_px, 0, columns_ - 1);
        const int cy = std::clamp(static_cast<int>(p.y) / cell_px, 0, rows_ - 1);
        for (const std::size_t i : cells_[static_cast<std::size_t>(cy) * columns_ + cx]) {
            best = std::min(best, distance_to_segment(p, segments_[i].a, segments_[i].b));
        }
        return best;
    }

  private:
    struct Segment {
        Point a;
        Point b;
    };

    // Lists the segment under each cell its bounding box touches once widened by the reach. A long
    // diagonal also lands in cells it does not come near, which costs time but not accuracy, since
    // nearest() measures the true distance.
    void list(std::size_t i, double reach) {
        const Segment& s = segments_[i];
        const auto cell = [&](double v, int count) {
            // Rounds down before clamping: x from -40 to 30 with a reach of 5 gives cells -3 and
            // 2, clamped to 0 and 2.
            return std::clamp(static_cast<int>(std::floor(v / cell_px)), 0, count - 1);
        };
        const int x0 = cell(std::min(s.a.x, s.b.x) - reach, columns_);
        const int x1 = cell(std::max(s.a.x, s.b.x) + reach, columns_);
        const int y0 = cell(std::min(s.a.y, s.b.y) - reach, rows_);
        const int y1 = cell(std::max(s.a.y, s.b.y) + reach, rows_);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                cells_[static_cast<std::size_t>(y) * columns_ + x].push_back(i);
        }
    }

    // Both counts must be declared before cells_: members are initialised in this order, and the
    // size of cells_ is computed from them.
    int columns_;
    int rows_;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<Segment> segments_;
};

TEST(ChartRaster, SampleChartsArePaintedWithinAPixelOfTheirFullPolylines) {
    // A pixel more than half its stroke, its soft edge and a pixel off every
    // full polyline is a stray; a point of a polyline on the map with nothing
    // painted within a pixel is lost.
    constexpr double tolerance_px = 1.0;
    // Times the zoom that shows all of the chart: whole, far out, close in on a line.
    const double zooms[] = {1.0, 0.2, 8.0};
    int files = 0;
    long long painted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(KORVALIN_SAMPLE_DATA_DIR) / "dxf")) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto drawing = read_dxf(entry.path(), centre);
        ASSERT_TRUE(drawing.has_value()) << drawing.error();
        // A chart without polylines has nothing to compare and does not count as a file;
        // max_element below also needs at least one.
        if (drawing->polylines.empty()) continue;
        ++files;
        const PreparedDrawing prepared = prepare_drawing(*drawing);
        const PreparedDrawing* const drawings[] = {&prepared};
        // For a widest stroke of 3 this is 1.5 + 0.5 + 1 = 3 pixels; strokes thinner than a pixel
        // count as one pixel wide. The widest stroke sets the bound for the whole chart.
        const double reach = std::max(1.0f, prepared.max_width) * 0.5 + 0.5 + tolerance_px;
        MapView whole;
        // Only the centre of this fit is kept, as the zoom is replaced just below.
        fit_view_to_bounds(whole, prepared.bounds.value());
        const MercatorBox& box = prepared.grid.bounds;
        // The box is in fractions of the world, so times 360 it is in degrees of longitude, the
        // unit of zoom. A box 0.001 wide is 0.36 degrees: 1300 / 0.36 * 0.9 = 3250. The smaller of
        // the two ratios makes both sides fit, with a tenth to spare.
        whole.zoom = static_cast<float>(
            0.9 * std::min((map_px.right - map_px.left) / ((box.max_x - box.min_x) * 360.0),
                           (map_px.bottom - map_px.top) / ((box.max_y - box.min_y) * 360.0)));
        // Longest by number of points, not by length on the ground.
        const DxfPolyline& longest = *std::ranges::max_element(
            drawing->polylines, {}, [](const DxfPolyline& l) { return l.point_count; });
        for (const double zoom : zooms) {
            SCOPED_TRACE("zoom " + std::to_string(zoom));
            MapView view = whole;
            view.zoom = static_cast<float>(whole.zoom * zoom);
            if (zoom > 1.0) {
                // Eight times closer, the middle of the chart may be blank, so the view moves to
                // the middle point of this line to have something to paint.
                view.map_center = drawing->points[longest.first_point + longest.point_count / 2];
            }
            const MapProjection projection = map_projection(view, map_px);
            const ChartRaster r = paint_chart_lines(drawings, projection, 1.0f, map_px);
            // Listed a pixel wider than the bound tested below, so a segment right at the bound is
            // not missed.
            const SegmentIndex index(*drawing, projection, reach + 1.0);
            int strays = 0;
            for (int y = 0; y < r.height; ++y) {
                for (int x = 0; x < r.width; ++x) {
                    if (alpha(r.pixels[static_cast<std::size_t>(y) * r.width + x]) == 0) continue;
                    ++painted;
                    // A pixel's number is already its centre, so no half is added. The stray count
                    // then grows by one for a distance above the bound.
                    const Point p{static_cast<double>(r.left + x), static_cast<double>(r.top + y)};
                    strays += index.nearest(p) > reach;
                }
            }
            EXPECT_EQ(strays, 0);
            int lost = 0;
            for (const DxfPolyline& line : drawing->polylines) {
                // A single point makes no segment, so nothing painted there is no loss.
                if (line.point_count < 2) continue;
                for (const GeoPoint& g : polyline_points(*drawing, line)) {
                    const ScreenPoint s = project(projection, g);
                    const int px = static_cast<int>(std::lround(s.x));
                    const int py = static_cast<int>(std::lround(s.y));
                    // Points on the outermost pixels or off the picture are left out: the search
                    // below reads one pixel to each side through at(), which does not check its
                    // range.
                    if (px < r.left + 1 || py < r.top + 1 || px >= r.left + r.width - 1 ||
                        py >= r.top + r.height - 1) {
                        continue;
                    }
                    // Belongs to this one point and hides the running total of the same name; both
                    // loops stop at the first painted pixel.
                    bool painted = false;
                    for (int dy = -1; dy <= 1 && !painted; ++dy) {
                        for (int dx = -1; dx <= 1 && !painted; ++dx) {
                            painted = alpha(at(r, px + dx, py + dy)) > 0;
                        }
                    }
                    lost += !painted;
                }
            }
            EXPECT_EQ(lost, 0);
        }
    }
    // Guards against passing on nothing: at least two charts must have had polylines, and all
    // views together must have painted more than 10000 pixels.
    EXPECT_GE(files, 2);
    EXPECT_GT(painted, 10000);
}

}  // namespace
}  // namespace korvalin::testing::chart_raster_test
