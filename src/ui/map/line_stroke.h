#pragma once
// Map lines stroked many segments at a time: charts hold hundreds of thousands
// of segments, and AddLine builds a path for every one.

#include <cstddef>
#include <cstdint>
#include <span>

#include "map/screen_shapes.h"

struct ImDrawList;

namespace korvalin {

// Each segment (ends in pixels) stroked exactly as ImDrawList::AddLine strokes
// it, `width_px` wide, but written straight into the draw list's buffers.
void stroke_segments(ImDrawList& painter, std::span<const ScreenSegment> segments,
                     std::uint32_t colour, float width_px);

struct StrokeSize {
    std::size_t vertices = 0;
    std::size_t indices = 0;
};

// At most what stroke_segments adds to the buffers for `count` segments.
StrokeSize stroke_size(const ImDrawList& painter, std::size_t count, float width_px);

}  // namespace korvalin
