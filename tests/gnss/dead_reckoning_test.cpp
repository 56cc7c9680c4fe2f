/*
 * Checks dead reckoning, which carries the last fix along its course and speed while the receiver
 * gives no reliable position. reckoning_start() decides whether a state can be carried on, and
 * reckon() moves it to a given time. follow_fix() and shown_reckoning() tie both to the health
 * verdict, frame by frame, through a ReckoningWatch. Expected positions are measured with the
 * geodesy functions.
 */
#include "gnss/dead_reckoning.h"

#include <gtest/gtest.h>

#include "geo/geodesy.h"

namespace korvalin::dead_reckoning_test {
namespace {

using namespace std::chrono;

const UtcTime t0 = sys_days{2026y / 5 / 13} + 10h;
const GeoPoint on_the_oka{56.30, 43.95};

// Gives a state whose last line and accepted position are both from t0, so the speed and the
// course alone decide whether reckoning may start.
GpsState trusted(std::optional<float> speed_knots, std::optional<float> course_deg) {
    GpsState state;
    state.accept_position(on_the_oka, t0);
    state.last_line_at = t0;
    state.fix_kind = FixKind::Gps;
    state.speed_knots = speed_knots;
    state.course_deg = course_deg;
    return state;
}

TEST(DeadReckoning, StartsOnlyFromAFixUnderWayWithACourse) {
    struct Case {
        const char* name;
        std::optional<float> speed_knots;
        std::optional<float> course_deg;
        bool starts;
    };
    // The rows at 0.84 and 0.85 knots bracket the lowest speed that counts as under way. A missing
    // speed or course must refuse the start and not be read as zero.
    const Case cases[] = {
        {"under way", 8.0f, 37.0f, true},
        {"just fast enough", 0.85f, 37.0f, true},
        {"drifting", 0.84f, 37.0f, false},
        {"a stop", 0.0f, 0.0f, false},
        {"no course", 8.0f, std::nullopt, false},
        {"no speed", std::nullopt, 37.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reckoning_start(trusted(c.speed_knots, c.course_deg)).has_value(), c.starts);
    }
    EXPECT_FALSE(reckoning_start(GpsState{}));
}

TEST(DeadReckoning, RunsAlongTheCourseAtTheSpeedWithAGrowingCircle) {
    const ReckoningStart start = *reckoning_start(trusted(8.0f, 37.0f));
    struct Case {
        seconds after;
        double run_m;  // 8 kn = 4.1156 m/s
    };
    const Case cases[] = {{0s, 0.0}, {30s, 123.47}, {60s, 246.93}, {120s, 493.87}, {600s, 2469.33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        const auto estimate = reckon(start, t0 + c.after);
        // The checks below dereference the estimate, so the test has to stop here if there is
        // none.
        ASSERT_TRUE(estimate);
        EXPECT_NEAR(estimate->run_m, c.run_m, 0.01);
        EXPECT_NEAR(haversine_m(on_the_oka, estimate->position), c.run_m, 0.01);
        // At zero run the two points coincide and have no bearing to compare with 37°.
        if (c.run_m > 0) {
            EXPECT_NEAR(initial_bearing_deg(on_the_oka, estimate->position), 37.0, 1e-6);
        }
        // The circle starts at 20 m and grows by a tenth of the run: after 600 s it is 20 + 246.93
        // = 266.93 m.
        EXPECT_NEAR(estimate->uncertainty_m, 20.0 + 0.1 * c.run_m, 0.01);
        EXPECT_EQ(estimate->without_gps, c.after);
    }
    EXPECT_FALSE(reckon(start, t0 + 601s));  // ten minutes is the end
    // A time before the start still gives an estimate, held at the starting point and not run
    // backwards.
    const auto clock_back = reckon(start, t0 - 5s);
    ASSERT_TRUE(clock_back);
    EXPECT_EQ(clock_back->run_m, 0.0);
}

// The receiver goes silent under way and comes back: the estimate stands in
// only while the verdict is not reliable, and its miss is measured once.
TEST(DeadReckoning, StandsInWhileTheVerdictIsUnreliableAndIsMeasuredOnce) {
    GpsState state = trusted(8.0f, 90.0f);
    ReckoningWatch watch;
    // Plays one frame in order: judge the state, let the watch follow the fix, then ask what to
    // show. State and watch are captured by reference, so changes made between calls reach the
    // next frame.
    const auto frame = [&](seconds at) {
        const GpsHealth health = gps_health(state, t0 + at);
        const auto error = follow_fix(watch, state, health);
        return std::pair{error, shown_reckoning(watch, health, t0 + at)};
    };
    const auto [no_error, no_estimate] = frame(1s);
    EXPECT_FALSE(no_error);
    EXPECT_FALSE(no_estimate);
    EXPECT_FALSE(frame(10s).second);  // "GPS нестабилен" still shows the receiver's fix
    const auto [none, estimate] = frame(20s);  // "GPS устарел"
    EXPECT_FALSE(none);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->without_gps, 20s);
    EXPECT_NEAR(estimate->run_m, 82.31, 0.01);
    EXPECT_EQ(estimate->course_deg, 90.0);

    // Back 30 s after the fix, 20 m short of where the estimate had it.
    const Reckoning expected = *reckon(*watch.from, t0 + 30s);
    // The estimate runs due east, so a point 20 m to its west lies on the track behind it. The
    // expected place was taken from watch.from before the next frame gets a chance to update the
    // watch.
    state.accept_position(destination_point(expected.position, 270.0, 20.0), t0 + 30s);
    state.last_line_at = t0 + 30s;
    const auto [error, after] = frame(30s);
    ASSERT_TRUE(error);
    EXPECT_NEAR(error->distance_m, 20.0, 0.01);
    EXPECT_EQ(error->without_gps, 30s);
    EXPECT_FALSE(after);
    EXPECT_FALSE(frame(31s).first);  // measured once

    // Stopped, then silent: nothing is carried on.
    state.speed_knots = 0.2f;
    state.accept_position(*state.position, t0 + 32s);
    state.last_line_at = t0 + 32s;
    // The result is not needed, but the watch has to see the slow fix before the silence begins.
    frame(32s);
    // By now the fix is 28 s old and the verdict unreliable, yet 0.2 knots is too slow to carry on
    // from.
    EXPECT_FALSE(frame(60s).second);
}

}  // namespace
}  // namespace korvalin::dead_reckoning_test
