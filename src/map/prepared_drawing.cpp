// Culling works in three steps, each cheaper than projecting what it rejects:
// the grid picks the polylines near the screen, a polyline's box, the box of
// each block of runs and then of each run of segments are tested in Mercator
// units, and only then are points projected and each segment tested on screen
// (SegmentChain). A block or run whose box is under a pixel is drawn as one
// step, so that a long line seen whole is not walked point by point.

#include "map/prepared_drawing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>

namespace korvalin {

namespace {

// The grid aims at about this many polylines per cell, with at most
// max_grid_side cells along an edge.
constexpr double polylines_per_cell = 2.0;
constexpr int max_grid_side = 256;
// A polyline over more cells than this goes to the wide list.
constexpr long long max_cells_per_polyline = 16;
// Screen and Mercator tests round differently; this much extra keeps them agreeing.
constexpr double rounding_slack_px = 1.0;

// A run whose box is narrower than this on both sides goes from its first
// point straight to its last: each of its points lies within the box's
// diagonal (under half a pixel) of that last point, and the last point within
// merge_distance_px of what is drawn, so nothing moves by a pixel.
constexpr double collapse_run_px = 1.0 / 3.0;

constexpr unsigned bits_per_word = 64;

// The comparisons are inclusive, so a box of zero height, such as a level line's, still overlaps.
// An empty box, with its infinities the wrong way round, overlaps no finite box.
bool overlaps(const MercatorBox& a, const MercatorBox& b) {
    return a.min_x <= b.max_x && a.max_x >= b.min_x && a.min_y <= b.max_y && a.max_y >= b.min_y;
}

// The nearest float, kept within the floats' range (a cast from beyond it is undefined).
float clamped_float(double v) {
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -limit, limit));
}

// The float at or below `v`, and at or above it.
float float_below(double v) {
    const float f = clamped_float(v);
    return f > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float float_above(double v) {
    const float f = clamped_float(v);
    return f < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

void extend(MercatorBox& box, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    box.min_x = std::min(box.min_x, float_below(x));
    box.min_y = std::min(box.min_y, float_below(y));
    box.max_x = std::max(box.max_x, float_above(x));
    box.max_y = std::max(box.max_y, float_above(y));
}

// The view as a box, rounded outwards as every box is.
MercatorBox box_of(double min_x, double min_y, double max_x, double max_y) {
    return {float_below(min_x), float_below(min_y), float_above(max_x), float_above(max_y)};
}

bool narrower(const MercatorBox& box, double span) {
    // Differences of floats in doubles: exact, so a box is never judged narrower than it is.
    return double{box.max_x} - box.min_x < span && double{box.max_y} - box.min_y < span;
}

// Merging an empty box changes nothing, as its infinities lose every min and max.
void extend(MercatorBox& box, const MercatorBox& other) {
    box.min_x = std::min(box.min_x, other.min_x);
    box.min_y = std::min(box.min_y, other.min_y);
    box.max_x = std::max(box.max_x, other.max_x);
    box.max_y = std::max(box.max_y, other.max_y);
}

float map_text_size(float height) {
    // Written as a negation so that a NaN height also ends up at the minimum size.
    if (!(height >= min_map_text_pt)) return min_map_text_pt;
    return std::min(height, max_map_text_pt);
}

int cells_along(double extent, double side) {
    const double n = std::ceil(extent / side);
    // Catches a zero extent and NaN; the cap below is applied before the cast, so a huge quotient
    // cannot overflow int.
    if (!(n >= 1.0)) return 1;
    return static_cast<int>(std::min(n, static_cast<double>(max_grid_side)));
}

// Cell index of `value` along one axis, clamped into the grid.
int cell_of(double value, double origin, double cell_size, int cells) {
    // The upper clamp matters even inside the bounds: with origin 0, cell size 0.25 and 4 cells,
    // the value 1.0 gives index 4 and is pulled back to 3. NaN goes to cell 0.
    const double i = std::floor((value - origin) / cell_size);
    if (!(i >= 0.0)) return 0;
    return static_cast<int>(std::min(i, static_cast<double>(cells - 1)));
}

// Both ends are inclusive. As constructed the range covers no cell: count() is 0 and loops from x0
// to x1 do not run.
struct CellRange {
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;
    long long count() const {
        return static_cast<long long>(x1 - x0 + 1) * static_cast<long long>(y1 - y0 + 1);
    }
};

CellRange cells_of(const PolylineGrid& g, const MercatorBox& box) {
    return {cell_of(box.min_x, g.bounds.min_x, g.cell_width, g.columns),
            cell_of(box.min_y, g.bounds.min_y, g.cell_height, g.rows),
            cell_of(box.max_x, g.bounds.min_x, g.cell_width, g.columns),
            cell_of(box.max_y, g.bounds.min_y, g.cell_height, g.rows)};
}

PolylineGrid build_grid(const std::vector<PreparedPolyline>& lines) {
    PolylineGrid g;
    for (const PreparedPolyline& line : lines) extend(g.bounds, line.box);
    if (!(g.bounds.min_x <= g.bounds.max_x)) return g;

    const double extent_x = double{g.bounds.max_x} - g.bounds.min_x;
    const double extent_y = double{g.bounds.max_y} - g.bounds.min_y;
    const double cells = std::max(1.0, static_cast<double>(lines.size()) / polylines_per_cell);
    double side = std::sqrt(extent_x * extent_y / cells);
    if (!(side > 0.0)) side = std::max(extent_x, extent_y) / cells;
    if (!(side > 0.0)) side = 1.0;  // every point in one place
    g.columns = cells_along(extent_x, side);
    g.rows = cells_along(extent_y, side);
    g.cell_width = extent_x > 0.0 ? extent_x / g.columns : 1.0;
    g.cell_height = extent_y > 0.0 ? extent_y / g.rows : 1.0;

    const std::size_t cell_count = static_cast<std::size_t>(g.columns) * g.rows;
    g.cell_start.assign(cell_count + 1, 0);
    std::vector<CellRange> ranges(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!(lines[i].box.min_x <= lines[i].box.max_x)) continue;  // no finite point
        ranges[i] = cells_of(g, lines[i].box);
        if (ranges[i].count() > max_cells_per_polyline) {
            g.wide.push_back(static_cast<std::uint32_t>(i));
            ranges[i] = {};
            continue;
        }
        for (int y = ranges[i].y0; y <= ranges[i].y1; ++y) {
            for (int x = ranges[i].x0; x <= ranges[i].x1; ++x)
                ++g.cell_start[y * g.columns + x + 1];
        }
    }
    for (std::size_t c = 0; c < cell_count; ++c) g.cell_start[c + 1] += g.cell_start[c];
    g.items.resize(g.cell_start[cell_count]);
    std::vector<std::uint32_t> filled(g.cell_start.begin(), g.cell_start.end() - 1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (int y = ranges[i].y0; y <= ranges[i].y1; ++y) {
            for (int x = ranges[i].x0; x <= ranges[i].x1; ++x) {
                g.items[filled[y * g.columns + x]++] = static_cast<std::uint32_t>(i);
            }
        }
    }
    return g;
}

// project_mercator with the products of the centre taken once per frame (the
// same operations in the same order, so the same points), then scaled to pixels.
struct MercatorToScreen {
    double world;
    double factor;
    double center_mx_world;
    double center_my_world;
    double center_x;
    double center_y;
    float pixels_per_point;

    MercatorToScreen(const MapProjection& p, float pixels_per_point)
        : world(p.world),
          factor(p.factor),
          center_mx_world(p.center_mx * p.world),
          center_my_world(p.center_my * p.world),
          center_x(p.center_x),
          center_y(p.center_y),
          pixels_per_point(pixels_per_point) {}

    ScreenPoint operator()(double mx, double my) const {
        return {
            clamped_float((mx * world - center_mx_world) * factor + center_x) * pixels_per_point,
            clamped_float((my * world - center_my_world) * factor + center_y) * pixels_per_point};
    }
};

// A run's segments as the chain writes them; the last run's finish() may write
// two. Kept by the caller: set up once per frame, not once per polyline.
using RunSegments = std::array<ScreenSegment, segments_per_run + 1>;

// Appends the visible segments of one polyline and its run entry; runs
// narrower than `collapse_span` (Mercator units) go in one step.
void collect_polyline(const PreparedDrawing& d, std::uint32_t index, const MercatorBox& view,
                      double collapse_span, const MercatorToScreen& to_screen,
                      const ScreenRect& keep, RunSegments& run_segments, VisibleSegments& out) {
    const PreparedPolyline& line = d.polylines[index];
    if (!overlaps(line.box, view)) return;
    const bool finite = d.not_finite.empty() || !std::ranges::binary_search(d.not_finite, index);
    const double* xs = d.mx.data() + line.first_point;
    const double* ys = d.my.data() + line.first_point;
    const std::uint32_t segments = line.point_count - 1;
    const std::uint32_t runs = (segments + segments_per_run - 1) / segments_per_run;
    const MercatorBox* boxes = runs == 1 ? &line.box : d.boxes.data() + line.first_box;
    const MercatorBox* blocks = runs <= runs_per_block ? &line.box : boxes + runs;
    const auto visible = [&](std::uint32_t r) {
        return overlaps(blocks[r / runs_per_block], view) && overlaps(boxes[r], view);
    };

    const auto first = static_cast<std::uint32_t>(out.segments.size());
    SegmentChain chain(keep);
    bool pen_placed = false;
    bool run_visible = visible(0);
    for (std::uint32_t r = 0; r < runs; ++r) {
        const std::uint32_t block = r / runs_per_block;
        const std::uint32_t block_end = std::min(runs, (block + 1) * runs_per_block);
        if (!run_visible) {
            pen_placed = false;
            if (!overlaps(blocks[block], view)) r = block_end - 1;
            run_visible = r + 1 < runs && visible(r + 1);
            continue;
        }
        // A block entered at its start goes in one step as a run does.
        std::uint32_t last = r;
        bool collapsed = finite && narrower(boxes[r], collapse_span);
        if (r % runs_per_block == 0 && finite && narrower(blocks[block], collapse_span)) {
            last = block_end - 1;
            collapsed = true;
        }
        const bool next_visible = last + 1 < runs && visible(last + 1);
        const std::uint32_t begin = r * segments_per_run;
        const std::uint32_t end = std::min((last + 1) * segments_per_run, segments);
        chain.write_to(run_segments.data());
        if (!pen_placed) chain.start(to_screen(xs[begin], ys[begin]));
        if (!collapsed) {
            for (std::uint32_t j = begin + 1; j < end; ++j) chain.next(to_screen(xs[j], ys[j]));
        }
        if (next_visible) {
            chain.next(to_screen(xs[end], ys[end]));
        } else {
            chain.finish(to_screen(xs[end], ys[end]));
        }
        out.segments.insert(out.segments.end(), run_segments.data(), chain.written_end());
        pen_placed = true;
        run_visible = next_visible;
        r = last;
    }
    const auto count = static_cast<std::uint32_t>(out.segments.size()) - first;
    if (count > 0) out.runs.push_back({index, first, count});
}

}  // namespace

// Red takes the lowest byte: r 255, g 128, b 0, a 255 gives 0xFF0080FF.
std::uint32_t packed_rgba(RgbaColor c) {
    return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

PreparedDrawing prepare_drawing(const DxfDrawing& drawing) {
    PreparedDrawing out;
    std::size_t point_total = 0;
    std::size_t line_total = 0;
    for (const DxfPolyline& line : drawing.polylines) {
        if (line.color.a == 0 || line.point_count < 2) continue;
        point_total += line.point_count;
        ++line_total;
    }
    out.mx.reserve(point_total);
    out.my.reserve(point_total);
    out.polylines.reserve(line_total);

    std::unordered_map<std::uint64_t, std::uint32_t> style_index;  // color << 32 | width bits
    const auto style_of = [&](const DxfPolyline& source) {
        const LineStyle style{packed_rgba(source.color), source.width};
        const std::uint64_t key =
            std::uint64_t{style.color} << 32 | std::bit_cast<std::uint32_t>(style.width);
        const auto [found, added] =
            style_index.try_emplace(key, static_cast<std::uint32_t>(out.styles.size()));
        if (added) out.styles.push_back(style);
        return found->second;
    };
    std::vector<MercatorBox> blocks;  // of the line being prepared
    for (const DxfPolyline& source : drawing.polylines) {
        if (source.color.a == 0 || source.point_count < 2) continue;
        const auto index = static_cast<std::uint32_t>(out.polylines.size());
        PreparedPolyline line;
        line.first_point = static_cast<std::uint32_t>(out.mx.size());
        line.point_count = source.point_count;
        line.style = style_of(source);
        bool finite = true;
        for (const GeoPoint& p : polyline_points(drawing, source)) {
            out.mx.push_back(mercator_x(p.lon));
            out.my.push_back(mercator_y(p.lat));
            finite = finite && std::isfinite(out.mx.back()) && std::isfinite(out.my.back());
        }
        if (!finite) out.not_finite.push_back(index);
        const std::uint32_t segments = line.point_count - 1;
        const std::uint32_t runs = (segments + segments_per_run - 1) / segments_per_run;
        if (runs > 1) line.first_box = static_cast<std::uint32_t>(out.boxes.size());
        blocks.clear();
        for (std::uint32_t begin = 0; begin < segments; begin += segments_per_run) {
            const std::uint32_t end = std::min(begin + segments_per_run, segments);
            MercatorBox run;
            for (std::uint32_t j = begin; j <= end; ++j) {
                extend(run, out.mx[line.first_point + j], out.my[line.first_point + j]);
            }
            extend(line.box, run);
            if ((begin / segments_per_run) % runs_per_block == 0) blocks.emplace_back();
            extend(blocks.back(), run);
            if (runs > 1) out.boxes.push_back(run);
        }
        if (runs > runs_per_block) out.boxes.insert(out.boxes.end(), blocks.begin(), blocks.end());
        out.max_width = std::max(out.max_width, source.width);
        out.polylines.push_back(line);
    }

    for (const DxfText& source : drawing.texts) {
        if (source.color.a == 0) continue;
        PreparedText text;
        text.mx = mercator_x(source.position.lon);
        text.my = mercator_y(source.position.lat);
        text.text = static_cast<std::uint32_t>(out.text_contents.size());
        text.color = packed_rgba(source.color);
        text.line_count = 1 + static_cast<std::uint32_t>(
                                  std::count(source.text.begin(), source.text.end(), '\n'));
        text.size_pt = map_text_size(source.height);
        out.texts.push_back(text);
        out.text_contents.push_back(source.text);
    }

    out.grid = build_grid(out.polylines);
    out.bounds = drawing_bounds(drawing);
    return out;
}

void collect_visible_segments(const PreparedDrawing& drawing, const MapProjection& projection,
                              float pixels_per_point, const ScreenRect& keep_px,
                              VisibleSegments& out) {
    out.segments.clear();
    out.runs.clear();
    const PolylineGrid& grid = drawing.grid;
    if (grid.columns == 0 || !(pixels_per_point > 0.0f)) return;

    const double scale = projection.world * projection.factor;
    const ScreenRect grown_px = grown(keep_px, rounding_slack_px);
    const ScreenRect reach{grown_px.left / pixels_per_point, grown_px.top / pixels_per_point,
                           grown_px.right / pixels_per_point, grown_px.bottom / pixels_per_point};
    const MercatorBox view =
        box_of((reach.left - projection.center_x) / scale + projection.center_mx,
               (reach.top - projection.center_y) / scale + projection.center_my,
               (reach.right - projection.center_x) / scale + projection.center_mx,
               (reach.bottom - projection.center_y) / scale + projection.center_my);
    if (!overlaps(grid.bounds, view)) return;

    const MercatorToScreen to_screen(projection, pixels_per_point);
    RunSegments run_segments;
    const double collapse_span = collapse_run_px / (scale * pixels_per_point);
    const auto polyline_count = static_cast<std::uint32_t>(drawing.polylines.size());
    const CellRange range = cells_of(grid, view);
    if (2 * range.count() >= static_cast<long long>(grid.columns) * grid.rows) {
        for (std::uint32_t i = 0; i < polyline_count; ++i) {
            collect_polyline(drawing, i, view, collapse_span, to_screen, keep_px, run_segments,
                             out);
        }
        return;
    }

    // Mark the polylines of the cells in view, then visit them in drawing order.
    out.marked.assign((polyline_count + bits_per_word - 1) / bits_per_word, 0);
    const auto mark = [&](std::uint32_t i) {
        out.marked[i / bits_per_word] |= std::uint64_t{1} << (i % bits_per_word);
    };
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y) * grid.columns + x;
            for (std::uint32_t k = grid.cell_start[cell]; k < grid.cell_start[cell + 1]; ++k) {
                mark(grid.items[k]);
            }
        }
    }
    for (std::uint32_t i : grid.wide) mark(i);
    for (std::size_t w = 0; w < out.marked.size(); ++w) {
        for (std::uint64_t bits = out.marked[w]; bits != 0; bits &= bits - 1) {
            const auto i = static_cast<std::uint32_t>(w * bits_per_word + std::countr_zero(bits));
            collect_polyline(drawing, i, view, collapse_span, to_screen, keep_px, run_segments,
                             out);
        }
    }
}

}  // namespace korvalin
