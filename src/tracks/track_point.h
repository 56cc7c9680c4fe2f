#pragma once
// One recorded fix and its line in a track file: compact JSON, keys in a fixed
// order, one object per line.

#include <optional>
#include <string>
#include <string_view>

#include "geo/geo_point.h"
#include "platform/local_time.h"

namespace korvalin {

struct TrackPoint {
    UtcTime at;  // when the position was accepted (the computer's UTC clock)
    GeoPoint position;
    std::optional<float> speed_knots;
    std::optional<float> course_deg;
    friend bool operator==(const TrackPoint&, const TrackPoint&) = default;
};

// {"at":"2026-05-13T10:25:00.123456700Z","position":{"lat":56.3268,"lon":44.0065},
//  "speed_knots":5.3,"course_deg":271.5} without the line break.
std::string format_track_line(const TrackPoint& point);

// One line (surrounding white space allowed); nullopt when it is not a track point.
// `at` may carry any RFC 3339 offset; speed and course may be missing or null.
std::optional<TrackPoint> parse_track_line(std::string_view line);

}  // namespace korvalin
