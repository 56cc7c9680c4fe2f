/*
 * Turns a distance sailed into a position, speed and course on a polyline of waypoints. fix_along
 * walks the legs, subtracting each length until the remainder falls inside one, and lerp places
 * the point there. Nothing is kept between calls, so the caller passes the whole distance from the
 * start.
 */
#include "route.h"

#include <cmath>
#include <vector>

#include "geo/geodesy.h"

namespace korvalin::sim {

namespace {

// Traced by eye along the fairway; a demonstration, not a chart.
constexpr GeoPoint waypoints[] = {
    {56.2890, 43.9230},  // the Oka above the Molitovsky bridge
    {56.2965, 43.9361},  // the map's start centre
    {56.3040, 43.9480}, {56.3120, 43.9590}, {56.3195, 43.9700},
    {56.3270, 43.9780}, {56.3335, 43.9880},  // the confluence below the Strelka
    {56.3350, 44.0050},                      // the Volga under the Kremlin
    {56.3320, 44.0280}, {56.3260, 44.0500},
};

GeoPoint lerp(GeoPoint a, GeoPoint b, double f) {
    return {a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f};
}

}  // namespace

std::span<const GeoPoint> builtin_route() {
    return waypoints;
}

Fix fix_along(std::span<const GeoPoint> route, double travelled_m, double speed_knots, bool loop) {
    std::vector<GeoPoint> path(route.begin(), route.end());
    // Starting at rbegin() + 1 keeps the turning point from appearing twice: A B C becomes A B C B
    // A.
    if (loop) path.insert(path.end(), route.rbegin() + 1, route.rend());
    double total_m = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) total_m += haversine_m(path[i - 1], path[i]);
    if (loop && total_m > 0.0) travelled_m = std::fmod(travelled_m, total_m);

    for (std::size_t i = 1; i < path.size(); ++i) {
        const GeoPoint a = path[i - 1];
        const GeoPoint b = path[i];
        const double leg_m = haversine_m(a, b);
        const double course = initial_bearing_deg(a, b);
        // With a distance of zero or more, the strict < passes over a zero-length leg before it
        // can divide by it.
        if (travelled_m < leg_m) return {lerp(a, b, travelled_m / leg_m), speed_knots, course};
        travelled_m -= leg_m;
        if (i + 1 == path.size()) return {b, 0.0, course};
    }
    return {path.front(), 0.0, 0.0};
}

GeoPoint displaced_north(GeoPoint p, double distance_m) {
    // On haversine's sphere a degree of latitude is equally long everywhere, so measuring at the
    // equator serves any p.
    const double metres_per_degree = haversine_m({0.0, 0.0}, {1.0, 0.0});
    return {p.lat + distance_m / metres_per_degree, p.lon};
}

}  // namespace korvalin::sim
