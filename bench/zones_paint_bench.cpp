// A map frame with 10 000 waypoints and 2 000 hatched zones on screen (goal:
// at most 8 ms of CPU per frame), and the selection hit test of one click over
// them (goal: at most 1 ms): draw lists built in a headless ImGui context, no
// renderer.
//
//   build/bench/korvalin_zones_paint_bench
//
// The click lands where nothing is, so every waypoint and every zone is tried.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <random>
#include <vector>

#include "headless_imgui.h"
#include "map/map_tools.h"
#include "map/map_view.h"
#include "ui/map/layer_painter.h"
#include "zones/zone_store.h"

namespace {

using namespace korvalin;

constexpr GeoPoint area_centre{56.2965, 43.9361};
constexpr double area_span_deg = 0.1;  // about 11 x 6 km
constexpr double zone_side_deg = 0.002;
constexpr int waypoint_count = 10000;
constexpr int zone_count = 2000;
constexpr ScreenRect map_rect{340.0, 50.0, 1440.0, 850.0};  // 1100 x 800 points
constexpr float zoom_all_on_screen = 7000.0f;               // points per degree
constexpr GeoPoint empty_water{area_centre.lat + area_span_deg, area_centre.lon};

struct Bench {
    std::vector<Waypoint> waypoints;
    std::vector<Zone> zones;
    MapView view;

    Bench() {
        std::mt19937 random(20261214);
        std::uniform_real_distribution<double> offset(-area_span_deg / 2, area_span_deg / 2);
        std::uint64_t next_id = 1;
        for (int i = 0; i < waypoint_count; ++i) {
            new_waypoint(waypoints, next_id,
                         {area_centre.lat + offset(random), area_centre.lon + offset(random)}, "");
        }
        for (int i = 0; i < zone_count; ++i) {
            const GeoPoint corner{area_centre.lat + offset(random),
                                  area_centre.lon + offset(random)};
            Zone zone = new_zone(next_id, corner, "");
            finish_zone(zones, std::move(zone),
                        {corner.lat + zone_side_deg, corner.lon + zone_side_deg});
        }
        view.map_center = area_centre;
        view.zoom = zoom_all_on_screen;

        create_headless_imgui();
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_MapFrame(benchmark::State& state) {
    MapLayers layers;
    layers.zones = bench().zones;
    layers.waypoints = bench().waypoints;
    int vertices = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("map", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        draw_layers(*ImGui::GetWindowDrawList(), bench().view, map_rect, layers);
        ImGui::End();
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    state.counters["vertices"] = vertices;
}

void BM_SelectionClick(benchmark::State& state) {
    const Ruler no_ruler;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            pick_object(bench().waypoints, bench().zones, no_ruler, empty_water));
    }
}

BENCHMARK(BM_MapFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SelectionClick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
