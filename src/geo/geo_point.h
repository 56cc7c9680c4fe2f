#pragma once

namespace korvalin {

// WGS84 position in degrees, north and east positive.
struct GeoPoint {
    double lat = 0.0;
    double lon = 0.0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

}  // namespace korvalin
