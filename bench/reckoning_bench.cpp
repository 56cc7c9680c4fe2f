// How far dead reckoning strays from where the simulator's vessel truly is,
// after 30, 60 and 120 s without a fix: from every second of the simulator's
// route at 8 kn, split into starts whose silence stays on one straight leg and
// starts whose silence takes a bend of the river.
//
//   build-release/bench/reckoning_bench
//
// The route and its fixes are the simulator's own (tools/nmea_sim/route.cpp),
// so the figures are those the program would show with the simulator silent.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "geo/earth_constants.h"
#include "geo/geodesy.h"
#include "gnss/dead_reckoning.h"
#include "route.h"

namespace {

using namespace std::chrono;
using korvalin::sim::Fix;

constexpr double speed_knots = 8.0;  // the simulator's default
constexpr double speed_m_s = speed_knots * korvalin::metres_per_nautical_mile / 3600.0;

Fix truth_at(double t_s) {
    return korvalin::sim::fix_along(korvalin::sim::builtin_route(), speed_m_s * t_s, speed_knots,
                                    false);
}

struct Errors {
    std::vector<double> percent_of_run;
    double percentile(double p) {
        if (percent_of_run.empty()) return 0.0;
        std::sort(percent_of_run.begin(), percent_of_run.end());
        const auto i = static_cast<std::size_t>(p * (percent_of_run.size() - 1));
        return percent_of_run[i];
    }
};

}  // namespace

int main() {
    const korvalin::UtcTime t0 = sys_days{2026y / 5 / 13};
    for (const int silence_s : {30, 60, 120}) {
        Errors straight, bending;
        int outside_circle = 0, starts = 0;
        for (int start_s = 0;; ++start_s) {
            const Fix from = truth_at(start_s);
            const Fix to = truth_at(start_s + silence_s);
            if (to.speed_knots == 0.0) break;  // the route's end
            const korvalin::ReckoningStart start{t0 + seconds{start_s}, from.position, speed_knots,
                                                 from.course_deg};
            const auto estimate = korvalin::reckon(start, t0 + seconds{start_s + silence_s});
            const double error_m = korvalin::haversine_m(estimate->position, to.position);
            (from.course_deg == to.course_deg ? straight : bending)
                .percent_of_run.push_back(100.0 * error_m / estimate->run_m);
            outside_circle += error_m > estimate->uncertainty_m;
            ++starts;
        }
        std::printf(
            "%3d s silent (%.0f m run): straight leg %zu starts, error median %.2f %% max %.2f %%;"
            " across a bend %zu starts, median %.1f %% max %.1f %%; outside the circle %d of %d\n",
            silence_s, speed_m_s * silence_s, straight.percent_of_run.size(),
            straight.percentile(0.5), straight.percentile(1.0), bending.percent_of_run.size(),
            bending.percentile(0.5), bending.percentile(1.0), outside_circle, starts);
    }
    return 0;
}
