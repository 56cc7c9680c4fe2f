#pragma once
// One imported DXF file, converted to WGS84 and ready for the map. The points of
// all polylines lie in one array and a polyline names its stretch of it, so a
// chart of a million short lines costs no million small allocations.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgba_color.h"
#include "geo/geo_point.h"

namespace korvalin {

struct DxfPolyline {
    std::uint32_t first_point = 0;  // into DxfDrawing::points
    std::uint32_t point_count = 0;  // at least 2
    std::uint32_t layer = 0;        // into DxfDrawing::layers
    RgbaColor color;
    float width = 1.0f;  // screen points
};

struct DxfText {
    std::string text;   // control codes already replaced; may hold line breaks
    GeoPoint position;  // insertion point
    RgbaColor color;
    float height = 12.0f;  // at least 1; the map clamps the font size to 8..28
};

struct DxfDrawing {
    std::string name;                    // file stem, or "DXF"
    std::vector<std::string> layers;     // names the polylines use, each once; "DXF" for none
    std::vector<GeoPoint> points;        // every polyline's, one polyline after another
    std::vector<DxfPolyline> polylines;  // in file order
    std::vector<DxfText> texts;          // in file order
};

inline std::span<const GeoPoint> polyline_points(const DxfDrawing& drawing,
                                                 const DxfPolyline& line) {
    return std::span(drawing.points).subspan(line.first_point, line.point_count);
}

// Requires: line.layer < drawing.layers.size().
inline const std::string& layer_name(const DxfDrawing& drawing, const DxfPolyline& line) {
    return drawing.layers[line.layer];
}

// Appends a polyline of `points` on layer `layer` (named once however often used).
void add_polyline(DxfDrawing& drawing, std::string_view layer, std::span<const GeoPoint> points,
                  RgbaColor color, float width);

// The smallest box around every finite point and text position; none when the
// drawing has no finite point.
std::optional<GeoBounds> drawing_bounds(const DxfDrawing& drawing);

}  // namespace korvalin
