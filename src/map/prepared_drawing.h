#pragma once
// A DXF drawing prepared once for fast painting: what does not change with the
// view is computed when the drawing is added, never per frame. Each frame then
// looks only at the polylines near the screen and projects only their points.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dxf/dxf_drawing.h"
#include "map/map_view.h"
#include "map/screen_shapes.h"

namespace korvalin {

// A box in Web Mercator world fractions (mercator_x, mercator_y); empty as
// constructed. Floats rounded outwards: a box holds what it was made from and
// costs half as much, which a chart of a million short lines feels. A float
// step is under 2.4 m of the Earth's equator, far finer than a pixel wherever
// boxes are tested.
struct MercatorBox {
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = std::numeric_limits<float>::infinity();
    float max_x = -std::numeric_limits<float>::infinity();
    float max_y = -std::numeric_limits<float>::infinity();
};

// r, g, b, a as bytes in this memory order: the layout of ImGui's IM_COL32.
std::uint32_t packed_rgba(RgbaColor c);

// Segments are grouped in runs of this many, each with its box, so that the
// hidden stretches of a long line are skipped without projecting their points
// and the runs within a third of a pixel go in one step. Runs of 32 are too
// wide for the second to spare most of the points of a long line seen whole.
inline constexpr std::uint32_t segments_per_run = 16;
// Runs are grouped again in blocks of this many, each with its box, so that a
// long line far off the screen or seen from far out is passed over by blocks.
inline constexpr std::uint32_t runs_per_block = 16;

// How a polyline is stroked; polylines share them.
struct LineStyle {
    std::uint32_t color = 0;  // packed_rgba; never fully transparent
    float width = 1.0f;       // screen points
    friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

// 32 bytes: a chart of a million short lines holds a million of them. A line of
// one run keeps no run or block box, nor one of a single block a block box:
// its own box is that box.
struct PreparedPolyline {
    std::uint32_t first_point = 0;  // into PreparedDrawing::mx / my
    std::uint32_t point_count = 0;  // at least 2
    // Into PreparedDrawing::boxes, when more than one run: the box of each run,
    // then, when more than one block, that of each block.
    std::uint32_t first_box = 0;
    std::uint32_t style = 0;  // into PreparedDrawing::styles
    MercatorBox box;          // finite points only
};

struct PreparedText {
    double mx = 0.0;
    double my = 0.0;
    std::uint32_t text = 0;        // index into PreparedDrawing::text_contents
    std::uint32_t color = 0;       // packed_rgba; never fully transparent
    std::uint32_t line_count = 1;  // line breaks + 1
    float size_pt = 12.0f;         // the height clamped to the map's text sizes
};

// Polylines listed under every cell of a coarse grid their boxes overlap;
// those spanning many cells are kept in one short list instead.
struct PolylineGrid {
    MercatorBox bounds;
    int columns = 0;
    int rows = 0;
    double cell_width = 1.0;
    double cell_height = 1.0;
    std::vector<std::uint32_t> cell_start;  // columns * rows + 1 offsets into items
    std::vector<std::uint32_t> items;       // polyline indices, row by row, cell by cell
    std::vector<std::uint32_t> wide;        // polylines not listed in cells
};

// A drawing as the map keeps it: the reader's record is not kept beside it.
struct PreparedDrawing {
    std::vector<double> mx;  // mercator_x of every polyline point, polylines one after another
    std::vector<double> my;
    std::vector<PreparedPolyline> polylines;  // file order; fully transparent ones left out
    std::vector<LineStyle> styles;            // each once
    std::vector<MercatorBox> boxes;           // of runs and blocks of runs
    // Polylines with a point that is not finite (a pole in Mercator), ascending:
    // their runs are never drawn as one step.
    std::vector<std::uint32_t> not_finite;
    std::vector<PreparedText> texts;  // file order; fully transparent ones left out
    std::vector<std::string> text_contents;
    float max_width = 0.0f;  // the widest polyline, screen points
    PolylineGrid grid;
    std::optional<GeoBounds> bounds;  // drawing_bounds of the drawing prepared
};

PreparedDrawing prepare_drawing(const DxfDrawing& drawing);

// Text sizes on the map, in points.
inline constexpr float min_map_text_pt = 8.0f;
inline constexpr float max_map_text_pt = 28.0f;

// One polyline's share of VisibleSegments::segments.
struct SegmentRun {
    std::uint32_t polyline = 0;  // index into PreparedDrawing::polylines
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// The result of collect_visible_segments; kept by the caller between frames so
// its buffers are reused.
struct VisibleSegments {
    std::vector<ScreenSegment> segments;
    std::vector<SegmentRun> runs;       // in drawing order; none empty
    std::vector<std::uint64_t> marked;  // scratch: one bit per polyline
};

// Replaces `out` with the segments of `drawing` that may touch `keep_px` (the
// map rectangle in pixels grown by stroke_reach of the widest stroke), as
// SegmentChain keeps them. Their ends are project_mercator's points times
// `pixels_per_point`, computed exactly as that function does.
void collect_visible_segments(const PreparedDrawing& drawing, const MapProjection& projection,
                              float pixels_per_point, const ScreenRect& keep_px,
                              VisibleSegments& out);

}  // namespace korvalin
