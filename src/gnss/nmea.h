#pragma once
// GpsState: the live receiver record, and the NMEA 0183 parser that updates it
// from RMC, GGA and VTG sentences of any talker.

#include <cstdint>
#include <optional>
#include <string_view>

#include "geo/geo_point.h"
#include "platform/local_time.h"

namespace korvalin {

enum class FixKind : std::uint8_t { NoFix, Gps, Dgps, Estimated };

// What happened to the last position-bearing sentence.
enum class PositionOutcome : std::uint8_t { Unknown, NoFix, Accepted, Jump };

struct GpsState {
    std::optional<GeoPoint> position;          // smoothed while nearly still
    std::optional<double> last_jump_m;         // distance of the last refused fix
    std::optional<GeoPoint> smoothing_anchor;  // reference of the stationary smoother
    std::optional<float> speed_knots;          // over ground
    std::optional<float> course_deg;           // over ground, degrees true
    std::optional<float> hdop;
    std::optional<UtcTime> last_line_at;  // last line that passed the checksum gate
    std::optional<UtcTime> last_fix_at;   // last accepted position
    std::optional<std::uint8_t> satellites;
    FixKind fix_kind = FixKind::NoFix;
    PositionOutcome position_outcome = PositionOutcome::Unknown;
    std::optional<GeoPoint> refused_position;  // of the last fix the jump filter refused
    // The operator vouched for the receiver: its next fix is taken whatever its distance.
    bool accept_next_position = false;

    // One received line (surrounding whitespace allowed), processed at `now`.
    void apply_line(std::string_view text, UtcTime now);

    // The jump filter (unless accept_next_position, which it clears), then
    // position and last_fix_at.
    void accept_position(GeoPoint point, UtcTime now);
};

// Four NMEA fields (ddmm.mmm, N/S, dddmm.mmm, E/W) to a position.
std::optional<GeoPoint> parse_lat_lon(std::string_view lat, std::string_view ns,
                                      std::string_view lon, std::string_view ew);

// Equirectangular distance in metres, R = 6 371 000 m; a, b in degrees.
double distance_m(GeoPoint a, GeoPoint b);

}  // namespace korvalin
