#pragma once
// The charts' lines as one picture per view, painted by a worker thread
// (map/chart_raster) and shown as a textured rectangle: no frame strokes a
// chart's lines itself, however dense the chart. A picture reaches beyond the
// map, so that small pans reuse it; while the picture of a new view is being
// painted, the last one is laid where its view now lies on the screen, so a
// pan or a zoom moves the chart at once and sharpens it when the new picture
// comes.

#include <functional>
#include <span>

#include <imgui.h>

#include "map/chart_raster.h"
#include "map/dxf_layer.h"
#include "map/map_view.h"

namespace korvalin {

// A picture reaches beyond each side of the map by this share of the map's
// width and height: a pan, or the map following the vessel, is drawn from the
// same picture until the map runs past its edge.
inline constexpr double chart_picture_margin = 0.125;

// The renderer's way of turning a finished picture into a texture: it fills
// `replaced` when that is not 0 and otherwise makes a new one, and returns it;
// 0 when the renderer refuses the picture (`replaced` is then gone too).
using ChartTextureUpload = std::function<ImTextureID(const ChartRaster&, ImTextureID replaced)>;

// Set once by the window shell. Until then (frames without a renderer) the
// map strokes chart lines into its draw list.
void use_chart_textures(ChartTextureUpload upload);
bool chart_textures_in_use();

// The picture of `drawings` for this view into `painter`, `rect_px` the map in
// pixels: the last picture moved by whole pixels while it covers the map at
// this scale, else laid where its view now lies while one is painted for this
// view.
void draw_chart_picture(ImDrawList& painter, std::span<const SharedDrawing> drawings,
                        const MapProjection& projection, float pixels_per_point,
                        const ScreenRect& rect_px);

// Whether a picture is being painted or waits for a frame to show it.
bool chart_picture_pending();

}  // namespace korvalin
