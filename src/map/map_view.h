#pragma once
// The map's view state: what the operator looks at and how the map moves.

#include <optional>

#include "geo/geo_point.h"

namespace korvalin {

enum class FollowMode { VesselCentered, FreePan };
enum class MapBackdrop { Light, Dark };

// Centre of the built-in region overlay; the map opens here.
inline constexpr GeoPoint start_map_center{56.2965, 43.9361};
inline constexpr float start_zoom = 90000.0f;  // screen points per degree

struct MapView {
    GeoPoint center = start_map_center;
    float zoom = start_zoom;  // screen points per degree of longitude
    FollowMode follow_mode = FollowMode::VesselCentered;
    bool schematic_overlay_enabled = false;
    MapBackdrop backdrop = MapBackdrop::Light;
    std::optional<GeoPoint> pointer;  // map position under the pointer, if over the map
};

}  // namespace korvalin
