#pragma once
// A track point read from a JSON value, for the readers that hold a parsed
// document rather than a line (the line reader's slow path, the settings import).

#include <optional>

#include "storage/json_text.h"
#include "tracks/track_point.h"

namespace korvalin {

// An object with "at" (RFC 3339, any offset) and "position" ({"lat", "lon"},
// finite numbers); "speed_knots" and "course_deg" numbers, null or missing
// (absent also when not finite as a float). Other members are ignored.
std::optional<TrackPoint> track_point_from_json(const Json& value);

}  // namespace korvalin
