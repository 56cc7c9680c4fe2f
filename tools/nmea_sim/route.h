#pragma once
// The simulator's built-in voyage: down the Oka through Nizhny Novgorod, past
// the confluence and on along the Volga, sailed at a constant speed.

#include <span>

#include "geo/geo_point.h"

namespace korvalin::sim {

struct Fix {
    GeoPoint position;
    double speed_knots = 0.0;
    double course_deg = 0.0;  // over ground, degrees true, [0, 360)
};

std::span<const GeoPoint> builtin_route();  // waypoints in sailing order

// Where a vessel sailing `route` at `speed_knots` is after `travelled_m` metres.
// Without `loop` it stops at the last waypoint (speed 0); with it, it sails back
// to the start and round again.
Fix fix_along(std::span<const GeoPoint> route, double travelled_m, double speed_knots, bool loop);

GeoPoint displaced_north(GeoPoint p, double distance_m);

}  // namespace korvalin::sim
