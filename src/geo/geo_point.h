#pragma once

#include <cmath>

namespace korvalin {

inline constexpr double degrees_to_radians = 0.017453292519943295;  // π/180
inline constexpr double radians_to_degrees = 57.29577951308232;     // 180/π

// WGS84 position in degrees, north and east positive.
struct GeoPoint {
    double lat = 0.0;
    double lon = 0.0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A box of latitude and longitude.
struct GeoBounds {
    GeoPoint low;   // least latitude and longitude
    GeoPoint high;  // greatest
    friend bool operator==(const GeoBounds&, const GeoBounds&) = default;
};

// A position on the Earth: |lat| <= 90 and |lon| <= 180 (false for NaN). A
// stored line beyond that is not a position, whatever else it holds.
inline bool on_the_globe(GeoPoint p) {
    return std::abs(p.lat) <= 90.0 && std::abs(p.lon) <= 180.0;
}

}  // namespace korvalin
