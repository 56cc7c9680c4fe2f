#pragma once
// The lines of charts painted into a picture on the processor. A screen full
// of a dense chart is some megabytes of pixels, where its strokes are a
// hundred megabytes of vertices handed to the renderer every frame; a picture
// is made once for a view, beside the frames, and shown until the view moves.

#include <cstdint>
#include <span>
#include <vector>

#include "map/map_view.h"
#include "map/prepared_drawing.h"
#include "map/screen_shapes.h"

namespace korvalin {

// A picture bigger than this on a side is cut to it: no screen is near it.
inline constexpr int max_raster_side_px = 8192;

// Pixel (i, j) of the picture is the screen's pixel (left + i, top + j).
struct ChartRaster {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // packed_rgba, row by row from the top: premultiplied by alpha while
    // painting, straight once finished (as textures are blended).
    std::vector<std::uint32_t> pixels;
};

// A transparent picture of the whole pixels `rect_px` touches.
ChartRaster empty_raster(const ScreenRect& rect_px);

// Strokes each segment (ends in screen pixels, as stroke_segments takes them)
// `width_px` wide, over what is already painted: a band of the stroke's width,
// cut square at the ends, with a pixel's soft edge all round.
void stroke_into(ChartRaster& raster, std::span<const ScreenSegment> segments, std::uint32_t colour,
                 float width_px);

// Turns the premultiplied pixels into straight ones.
void finish_raster(ChartRaster& raster);

// The lines of `drawings`, one over the other in order, as the map strokes
// them over `rect_px` (the map in pixels); their texts are not lines.
ChartRaster paint_chart_lines(std::span<const PreparedDrawing* const> drawings,
                              const MapProjection& projection, float pixels_per_point,
                              const ScreenRect& rect_px);

}  // namespace korvalin
