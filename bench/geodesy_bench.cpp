// Points per second of the zone 38N grid conversions, over a spread of points
// inside the zone (a DXF drawing converts every vertex once):
//
//   build/bench/korvalin_geodesy_bench

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geo/geodesy.h"

namespace {

using korvalin::GeoPoint;
using korvalin::UtmPoint;

constexpr std::size_t point_count = 4096;

// A grid over 41–49°E, 40–60°N: the zone and a little beyond.
std::vector<GeoPoint> sample_points() {
    std::vector<GeoPoint> points;
    points.reserve(point_count);
    for (std::size_t i = 0; i < point_count; ++i) {
        points.push_back({40.0 + 20.0 * static_cast<double>(i % 64) / 64.0,
                          41.0 + 8.0 * static_cast<double>(i / 64) / 64.0});
    }
    return points;
}

void BM_wgs84_to_utm38n(benchmark::State& state) {
    const std::vector<GeoPoint> points = sample_points();
    for (auto _ : state) {
        for (const GeoPoint& p : points) benchmark::DoNotOptimize(korvalin::wgs84_to_utm38n(p));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
}
BENCHMARK(BM_wgs84_to_utm38n);

void BM_utm38n_to_wgs84(benchmark::State& state) {
    std::vector<UtmPoint> grid;
    for (const GeoPoint& p : sample_points()) grid.push_back(korvalin::wgs84_to_utm38n(p));
    for (auto _ : state) {
        for (const UtmPoint& u : grid) {
            benchmark::DoNotOptimize(korvalin::utm38n_to_wgs84(u.easting, u.northing));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grid.size()));
}
BENCHMARK(BM_utm38n_to_wgs84);

}  // namespace
