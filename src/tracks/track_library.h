#pragma once
// The recorded tracks as the map draws them.

#include <string>
#include <vector>

#include "base/rgba_color.h"
#include "geo/geo_point.h"

namespace korvalin {

inline constexpr float track_stroke_width = 3.0f;

// One visible track, prepared for drawing.
struct TrackPolyline {
    std::string name;
    std::vector<GeoPoint> positions;  // at least 2
    RgbaColor color;
    float stroke_width = track_stroke_width;  // screen points
};

}  // namespace korvalin
