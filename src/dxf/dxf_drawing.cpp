/*
 * Appends polylines to a drawing's shared point array and folds the finite coordinates of its
 * lines and texts into one box.
 */
#include "dxf/dxf_drawing.h"

#include <algorithm>
#include <cmath>

namespace korvalin {

void add_polyline(DxfDrawing& drawing, std::string_view layer, std::span<const GeoPoint> points,
                  RgbaColor color, float width) {
    auto named = std::ranges::find(drawing.layers, layer);
    // The returned iterator replaces the old one, which growth of the vector invalidates.
    if (named == drawing.layers.end()) named = drawing.layers.emplace(named, layer);
    // Must precede the insert below: the array's current size is the new line's first index, so 5
    // stored points give 5.
    drawing.polylines.push_back({static_cast<std::uint32_t>(drawing.points.size()),
                                 static_cast<std::uint32_t>(points.size()),
                                 static_cast<std::uint32_t>(named - drawing.layers.begin()), color,
                                 width});
    drawing.points.insert(drawing.points.end(), points.begin(), points.end());
}

std::optional<GeoBounds> drawing_bounds(const DxfDrawing& drawing) {
    std::optional<GeoBounds> bounds;
    const auto take = [&](GeoPoint p) {
        // A NaN taken as the first point would stay, since min and max keep their first argument
        // when comparisons fail.
        if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return;
        if (!bounds) {
            bounds = GeoBounds{p, p};
            return;
        }
        bounds->low = {std::min(bounds->low.lat, p.lat), std::min(bounds->low.lon, p.lon)};
        bounds->high = {std::max(bounds->high.lat, p.lat), std::max(bounds->high.lon, p.lon)};
    };
    for (const DxfPolyline& line : drawing.polylines) {
        for (const GeoPoint& p : polyline_points(drawing, line)) take(p);
    }
    for (const DxfText& text : drawing.texts) take(text.position);
    return bounds;
}

}  // namespace korvalin
