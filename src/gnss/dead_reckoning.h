#pragma once
// Where the vessel probably is while the receiver cannot be trusted: the last
// trusted fix carried on along its course at its speed, with a circle that
// grows with the distance run.

#include <chrono>
#include <optional>

#include "geo/geo_point.h"
#include "gnss/health.h"
#include "gnss/nmea.h"

namespace korvalin {

// Below this a receiver's course is noise (the stationary smoother's bound is
// of the same order), and a vessel that slow is as good as lying still.
inline constexpr double min_reckoning_speed_knots = 0.85;
// Past this the straight line says more about the river's bends than about
// the vessel: the estimate stops.
inline constexpr std::chrono::minutes max_reckoning_time{10};
// The receiver's own error plus a hull length or two.
inline constexpr double start_uncertainty_m = 20.0;
// A river vessel follows the channel, not a straight line: on the Oka and the
// Volga a reach bends some 10–20° a kilometre, which puts the vessel about a
// tenth of the distance run beside the straight line after a kilometre or two.
inline constexpr double uncertainty_per_metre_run = 0.10;

// The fix an estimate runs from.
struct ReckoningStart {
    UtcTime at;
    GeoPoint position;
    double speed_knots = 0.0;
    double course_deg = 0.0;
    friend bool operator==(const ReckoningStart&, const ReckoningStart&) = default;
};

struct Reckoning {
    GeoPoint position;
    double course_deg = 0.0;
    double uncertainty_m = 0.0;  // radius of the circle around it
    double run_m = 0.0;          // distance run since the start
    std::chrono::seconds without_gps{0};
};

// The receiver's current fix as a start, when it has a position, a course and
// at least min_reckoning_speed_knots; nullopt otherwise. Call with trusted
// fixes only.
std::optional<ReckoningStart> reckoning_start(const GpsState& state);

// The estimate at `now`; nullopt once max_reckoning_time has passed.
std::optional<Reckoning> reckon(const ReckoningStart& start, UtcTime now);

// What the estimate keeps from frame to frame.
struct ReckoningWatch {
    // The last trusted fix, when it was under way: a vessel that stopped is
    // not carried on by an older fix.
    std::optional<ReckoningStart> from;
    bool shown = false;  // an estimate stood in for the receiver since that fix
};

// How far the estimate was from the fix that ended it.
struct ReckoningMiss {
    double distance_m = 0.0;
    std::chrono::seconds without_gps{0};  // from the estimate's start to that fix
};

// Once a frame, after the verdict. While the verdict is reliable every new fix
// is the next start; the first one after an estimate was shown gives the miss.
std::optional<ReckoningMiss> follow_fix(ReckoningWatch& watch, const GpsState& state,
                                        const GpsHealth& health);

// The estimate to show at `now`: only while the verdict is not reliable, from
// a start under way, for max_reckoning_time.
std::optional<Reckoning> shown_reckoning(const ReckoningWatch& watch, const GpsHealth& health,
                                         UtcTime now);

}  // namespace korvalin
