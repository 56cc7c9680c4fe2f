#pragma once
// Grid conversion for UTM zone 38N, great-circle measures and the coordinate
// texts shared by every map panel. Stateless; only the text formatters allocate.

#include <optional>
#include <string>

#include "geo/geo_point.h"

namespace korvalin {

// Easting and northing in metres, always UTM zone 38 north (no zone or hemisphere field).
struct UtmPoint {
    double easting = 0.0;
    double northing = 0.0;
    friend bool operator==(const UtmPoint&, const UtmPoint&) = default;
};

struct RulerMeasure {
    double distance_km = 0.0;  // great circle on the 6371 km sphere
    double bearing_deg = 0.0;  // initial bearing, clockwise from true north, [0, 360)
};

enum class Axis { Latitude, Longitude };

// Degrees → zone 38N metres, whatever the longitude; a southern latitude gives a negative northing.
UtmPoint wgs84_to_utm38n(GeoPoint p);
// Zone 38N metres → degrees. No range check: callers judge plausibility.
GeoPoint utm38n_to_wgs84(double easting_m, double northing_m);

double haversine_m(GeoPoint a, GeoPoint b);              // metres on the 6371 km sphere
double initial_bearing_deg(GeoPoint from, GeoPoint to);  // clockwise from true north, [0, 360)
RulerMeasure ruler_measure(GeoPoint start, GeoPoint end);
// The point `distance_m` along the great circle leaving `from` at `bearing_deg`.
GeoPoint destination_point(GeoPoint from, double bearing_deg, double distance_m);
// "1.00 km / 90°" from start to end; absent unless both ends are set.
std::optional<std::string> ruler_text(std::optional<GeoPoint> start, std::optional<GeoPoint> end);

std::string format_dms(double value_deg, Axis axis);  // 56.3287, Latitude → 56°19'43.32" N
// Latitude text, two spaces, longitude text.
std::string format_dms_pair(double lat_deg, double lon_deg);
std::string format_utm_readout(UtmPoint p);  // UTM 38N: E 500000.00  N 6242663.99
std::string format_utm_inline(UtmPoint p);   // UTM 38N: E 500000.00, N 6242663.99

}  // namespace korvalin
