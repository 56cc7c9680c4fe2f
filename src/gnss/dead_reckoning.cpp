/*
 * Carries the last trusted fix forward in a straight line while the receiver is unreliable.
 * follow_fix keeps the starting point in the ReckoningWatch up to date, and shown_reckoning reads
 * it to produce the estimate for the current time. Both go through reckon, so the miss is measured
 * with the same arithmetic as the estimate on show.
 */
#include "gnss/dead_reckoning.h"

#include <algorithm>

#include "geo/earth_constants.h"
#include "geo/geodesy.h"

namespace korvalin {

std::optional<ReckoningStart> reckoning_start(const GpsState& state) {
    if (!state.position || !state.last_fix_at || !state.speed_knots || !state.course_deg) {
        return std::nullopt;
    }
    if (*state.speed_knots < min_reckoning_speed_knots) return std::nullopt;
    return ReckoningStart{*state.last_fix_at, *state.position, *state.speed_knots,
                          *state.course_deg};
}

std::optional<Reckoning> reckon(const ReckoningStart& start, UtcTime now) {
    // A clock that went back runs nothing rather than backwards.
    const auto elapsed = std::max(now - start.at, UtcTime::duration::zero());
    // Exactly ten minutes still gives an estimate.
    if (elapsed > max_reckoning_time) return std::nullopt;
    const double elapsed_s = std::chrono::duration<double>(elapsed).count();
    // Knots to metres per second, times seconds: 10 knots for 60 s runs about 309 m, and the
    // circle's radius becomes 20 + 30.9 = 50.9 m.
    const double run_m = start.speed_knots * metres_per_nautical_mile / 3600.0 * elapsed_s;
    return Reckoning{destination_point(start.position, start.course_deg, run_m), start.course_deg,
                     start_uncertainty_m + uncertainty_per_metre_run * run_m, run_m,
                     std::chrono::duration_cast<std::chrono::seconds>(elapsed)};
}

std::optional<ReckoningMiss> follow_fix(ReckoningWatch& watch, const GpsState& state,
                                        const GpsHealth& health) {
    if (!health.reliable) {
        if (watch.from) watch.shown = true;
        return std::nullopt;
    }
    // An unchanged fix time means no new fix yet. Returning here leaves `shown` set, so the miss
    // can still be taken when one arrives.
    if (!state.last_fix_at || !state.position ||
        (watch.from && watch.from->at == *state.last_fix_at)) {
        return std::nullopt;
    }
    std::optional<ReckoningMiss> miss;
    if (watch.shown && watch.from) {
        // Reckoned to the fix's own time, not the frame's, and before the old start is replaced
        // below.
        if (const auto estimate = reckon(*watch.from, *state.last_fix_at)) {
            miss = ReckoningMiss{haversine_m(estimate->position, *state.position),
                                 estimate->without_gps};
        }
    }
    watch.from = reckoning_start(state);
    watch.shown = false;
    return miss;
}

std::optional<Reckoning> shown_reckoning(const ReckoningWatch& watch, const GpsHealth& health,
                                         UtcTime now) {
    if (health.reliable || !watch.from) return std::nullopt;
    return reckon(*watch.from, now);
}

}  // namespace korvalin
