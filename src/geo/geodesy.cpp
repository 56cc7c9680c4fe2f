// Grid conversion follows the transverse Mercator series of J. P. Snyder, "Map
// Projections — A Working Manual" (USGS Professional Paper 1395, 1987): forward to
// the sixth power of A, backward through the footpoint latitude to the sixth power
// of D, with the WGS84 constants of geo/earth_constants.h and the series factors
// pre-computed below.
// Departures: the zone is fixed to 38N — no zone selection, no false northing for
// the south (a southern latitude gives a negative northing) — and no iteration.
// Distances and bearings are on a sphere of radius 6371 km (haversine).

#include "geo/geodesy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "geo/earth_constants.h"

namespace korvalin {

namespace {

// UTM zone 38N.
constexpr double k0 = 0.9996;                                // UTM scale on the central meridian
constexpr double false_easting_m = 500000.0;                 // no false northing: north only
constexpr double central_meridian_rad = 0.7853981633974483;  // λ0 = 45°, zone 38

// Meridian arc M = a · (m0 φ − m2 sin 2φ + m4 sin 4φ − m6 sin 6φ).
constexpr double arc_m0 = 0.9983242984527954;      // 1 − e²/4 − 3e⁴/64 − 5e⁶/256
constexpr double arc_m2 = 0.002514607060518705;    // 3e²/8 + 3e⁴/32 + 45e⁶/1024
constexpr double arc_m4 = 2.6390465943376213e-06;  // 15e⁴/256 + 45e⁶/1024
constexpr double arc_m6 = 3.4180460865957878e-09;  // 35e⁶/3072
constexpr double ep2_58 = 0.39089081105203316;     // 58e′²
constexpr double ep2_330 = 2.224033924951223;      // 330e′²

// Footpoint latitude φ1 = μ + f2 sin 2μ + f4 sin 4μ + f6 sin 6μ + f8 sin 8μ,
// with e1 = (1 − √(1 − e²)) / (1 + √(1 − e²)).
constexpr double arc_divisor_m = 6367449.145960817;  // a · (1 − e²/4 − 3e⁴/64 − 5e⁶/256)
constexpr double footpoint_f2 = 0.002518826584390675;    // 3e1/2 − 27e1³/32
constexpr double footpoint_f4 = 3.700949035620495e-06;   // 21e1²/16 − 55e1⁴/32
constexpr double footpoint_f6 = 7.447813767503831e-09;   // 151e1³/96
constexpr double footpoint_f8 = 1.703599323859595e-11;   // 1097e1⁴/512
constexpr double a_one_minus_e2_m = 6335439.3272928195;  // a · (1 − e²), numerator of R1
constexpr double ep2_9 = 0.060655470680487905;           // 9e′²
constexpr double ep2_252 = 1.6983531790536615;           // 252e′²
constexpr double ep2_8 = 0.05391597393821147;            // 8e′²

constexpr double metres_per_km = 1000.0;
constexpr double sphere_diameter_m = 2.0 * earth_mean_radius_m;
constexpr double sphere_diameter_km = sphere_diameter_m / metres_per_km;  // 12742, exactly
constexpr double full_circle_deg = 360.0;

// Seconds that would print as "60.00" with two decimals carry into the minutes.
constexpr double seconds_carry_threshold = 59.995;
constexpr double seconds_per_minute = 60.0;

// asin(sqrt(h)) of the haversine formula: half the central angle, radians.
double half_central_angle(GeoPoint a, GeoPoint b) {
    const double phi1 = a.lat * degrees_to_radians;
    const double phi2 = b.lat * degrees_to_radians;
    const double sin_half_dphi = std::sin((phi2 - phi1) / 2.0);
    const double sin_half_dlambda = std::sin((b.lon - a.lon) * degrees_to_radians / 2.0);
    const double h = sin_half_dphi * sin_half_dphi +
                     std::cos(phi1) * std::cos(phi2) * sin_half_dlambda * sin_half_dlambda;
    return std::asin(std::sqrt(h));
}

// floor(v) as an unsigned 32-bit count. Converting a NaN, negative or too large
// double to an integer is undefined, so those saturate here first.
std::uint32_t floor_to_u32(double v) {
    constexpr auto top = std::numeric_limits<std::uint32_t>::max();
    const double f = std::floor(v);
    if (!(f > 0.0)) return 0;
    if (f >= static_cast<double>(top)) return top;
    return static_cast<std::uint32_t>(f);
}

std::uint32_t add_one_saturating(std::uint32_t n) {
    return n == std::numeric_limits<std::uint32_t>::max() ? n : n + 1;
}

}  // namespace

UtmPoint wgs84_to_utm38n(GeoPoint p) {
    const double phi = p.lat * degrees_to_radians;
    const double lambda = p.lon * degrees_to_radians;
    const double sin_phi = std::sin(phi);
    const double cos_phi = std::cos(phi);
    const double tan_phi = std::tan(phi);

    const double n = wgs84_semi_major_axis_m / std::sqrt(1.0 - wgs84_e2 * sin_phi * sin_phi);
    const double t = tan_phi * tan_phi;
    const double c = wgs84_ep2 * cos_phi * cos_phi;
    const double a = (lambda - central_meridian_rad) * cos_phi;
    const double m =
        wgs84_semi_major_axis_m * (arc_m0 * phi - arc_m2 * std::sin(2.0 * phi) +
                                   arc_m4 * std::sin(4.0 * phi) - arc_m6 * std::sin(6.0 * phi));

    const double a2 = a * a;
    const double a3 = a2 * a;
    const double a4 = a2 * a2;
    const double a5 = a4 * a;
    const double a6 = a3 * a3;
    const double easting =
        false_easting_m + k0 * n *
                              (a + (1.0 - t + c) * a3 / 6.0 +
                               (5.0 - 18.0 * t + t * t + 72.0 * c - ep2_58) * a5 / 120.0);
    const double northing =
        k0 * (m + n * tan_phi *
                      (a2 / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 / 24.0 +
                       (61.0 - 58.0 * t + t * t + 600.0 * c - ep2_330) * a6 / 720.0));
    return {easting, northing};
}

GeoPoint utm38n_to_wgs84(double easting_m, double northing_m) {
    const double mu = northing_m / k0 / arc_divisor_m;
    const double phi1 = mu + footpoint_f2 * std::sin(2.0 * mu) + footpoint_f4 * std::sin(4.0 * mu) +
                        footpoint_f6 * std::sin(6.0 * mu) + footpoint_f8 * std::sin(8.0 * mu);
    const double sin_phi1 = std::sin(phi1);
    const double cos_phi1 = std::cos(phi1);
    const double tan_phi1 = std::tan(phi1);

    const double s = 1.0 - wgs84_e2 * sin_phi1 * sin_phi1;
    const double sqrt_s = std::sqrt(s);
    const double n1 = wgs84_semi_major_axis_m / sqrt_s;
    const double r1 = a_one_minus_e2_m / (s * sqrt_s);  // s^1.5 without pow
    const double t1 = tan_phi1 * tan_phi1;
    const double c1 = wgs84_ep2 * cos_phi1 * cos_phi1;
    const double d = (easting_m - false_easting_m) / (k0 * n1);

    const double d2 = d * d;
    const double d3 = d2 * d;
    const double d4 = d2 * d2;
    const double d5 = d4 * d;
    const double d6 = d3 * d3;
    const double lat =
        phi1 - (n1 * tan_phi1 / r1) *
                   (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - ep2_9) * d4 / 24.0 +
                    (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - ep2_252 - 3.0 * c1 * c1) *
                        d6 / 720.0);
    const double lon =
        central_meridian_rad +
        (d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
         (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + ep2_8 + 24.0 * t1 * t1) * d5 / 120.0) /
            cos_phi1;
    return {lat * radians_to_degrees, lon * radians_to_degrees};
}

double haversine_m(GeoPoint a, GeoPoint b) {
    return sphere_diameter_m * half_central_angle(a, b);
}

double initial_bearing_deg(GeoPoint from, GeoPoint to) {
    const double phi1 = from.lat * degrees_to_radians;
    const double phi2 = to.lat * degrees_to_radians;
    const double dlambda = (to.lon - from.lon) * degrees_to_radians;
    const double theta = std::atan2(
        std::sin(dlambda) * std::cos(phi2),
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dlambda));
    return std::fmod(theta * radians_to_degrees + full_circle_deg, full_circle_deg);
}

GeoPoint destination_point(GeoPoint from, double bearing_deg, double distance_m) {
    const double delta = distance_m / earth_mean_radius_m;
    const double theta = bearing_deg * degrees_to_radians;
    const double phi1 = from.lat * degrees_to_radians;
    const double lambda1 = from.lon * degrees_to_radians;
    const double sin_phi2 =
        std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta);
    const double phi2 = std::asin(std::clamp(sin_phi2, -1.0, 1.0));
    const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                                std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    const double lon = std::remainder(lambda2 * radians_to_degrees, full_circle_deg);
    return {phi2 * radians_to_degrees, lon};
}

RulerMeasure ruler_measure(GeoPoint start, GeoPoint end) {
    return {sphere_diameter_km * half_central_angle(start, end), initial_bearing_deg(start, end)};
}

std::optional<std::string> ruler_text(std::optional<GeoPoint> start, std::optional<GeoPoint> end) {
    if (!start || !end) return std::nullopt;
    const RulerMeasure m = ruler_measure(*start, *end);
    return fmt::format("{:.2f} km / {:.0f}°", m.distance_km, m.bearing_deg);
}

std::string format_dms(double value_deg, Axis axis) {
    const bool north_or_east = value_deg >= 0.0;  // true for −0.0, false for NaN
    const char hemisphere =
        axis == Axis::Latitude ? (north_or_east ? 'N' : 'S') : (north_or_east ? 'E' : 'W');

    const double v = std::fabs(value_deg);
    std::uint32_t deg = floor_to_u32(v);
    const double m = (v - deg) * minutes_per_degree;
    std::uint32_t min = floor_to_u32(m);
    double sec = (m - min) * seconds_per_minute;

    if (sec >= seconds_carry_threshold) {
        sec = 0.0;
        min = add_one_saturating(min);
    }
    if (min >= minutes_per_degree) {
        min = 0;
        deg = add_one_saturating(deg);
    }
    return fmt::format("{}°{:02}'{:05.2f}\" {}", deg, min, sec, hemisphere);
}

std::string format_dms_pair(double lat_deg, double lon_deg) {
    return fmt::format("{}  {}", format_dms(lat_deg, Axis::Latitude),
                       format_dms(lon_deg, Axis::Longitude));
}

std::string format_utm_readout(UtmPoint p) {
    return fmt::format("UTM 38N: E {:.2f}  N {:.2f}", p.easting, p.northing);
}

std::string format_utm_inline(UtmPoint p) {
    return fmt::format("UTM 38N: E {:.2f}, N {:.2f}", p.easting, p.northing);
}

}  // namespace korvalin
