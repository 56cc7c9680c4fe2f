#include "gnss/dead_reckoning.h"

#include <gtest/gtest.h>

#include "geo/geodesy.h"

namespace korvalin::dead_reckoning_test {
namespace {

using namespace std::chrono;

const UtcTime t0 = sys_days{2026y / 5 / 13} + 10h;
const GeoPoint on_the_oka{56.30, 43.95};

GpsState trusted(std::optional<float> speed_knots, std::optional<float> course_deg) {
    GpsState state;
    state.accept_position(on_the_oka, t0);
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
        ASSERT_TRUE(estimate);
        EXPECT_NEAR(estimate->run_m, c.run_m, 0.01);
        EXPECT_NEAR(haversine_m(on_the_oka, estimate->position), c.run_m, 0.01);
        if (c.run_m > 0) {
            EXPECT_NEAR(initial_bearing_deg(on_the_oka, estimate->position), 37.0, 1e-6);
        }
        EXPECT_NEAR(estimate->uncertainty_m, 20.0 + 0.1 * c.run_m, 0.01);
        EXPECT_EQ(estimate->without_gps, c.after);
    }
    EXPECT_FALSE(reckon(start, t0 + 601s));  // ten minutes is the end
    const auto clock_back = reckon(start, t0 - 5s);
    ASSERT_TRUE(clock_back);
    EXPECT_EQ(clock_back->run_m, 0.0);
}

}  // namespace
}  // namespace korvalin::dead_reckoning_test
