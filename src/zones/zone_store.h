#pragma once
// The operator's waypoints and square zones.

#include <cstdint>
#include <string>
#include <vector>

#include "base/rgba_color.h"
#include "geo/geo_point.h"

namespace korvalin {

struct Waypoint {
    std::uint64_t id = 0;  // from the shared next_id counter
    std::string name;
    std::string comment;
    GeoPoint point;
};

inline constexpr RgbaColor default_hatch_color{255, 220, 90, 255};

struct Zone {
    std::uint64_t id = 0;  // from the shared next_id counter
    std::string name;
    std::vector<GeoPoint> points;  // a finished zone: its four corners, the first repeated
    bool hatched = false;
    RgbaColor hatch_color = default_hatch_color;
    bool selected = false;
};

}  // namespace korvalin
