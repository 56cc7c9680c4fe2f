// Frame work with a bad day's journal: 1 000 incidents in the day's file, held
// by this run too (the top bar counts them, the band shows the newest) or only
// by an earlier run's file, with the window "Журнал помех" closed or open and
// one of them marked on the map. Whole frames of the main window (update_frame)
// in a headless ImGui context, no renderer.
//
//   build-release/bench/korvalin_incident_frame_bench

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "headless_imgui.h"
#include "storage/data_root.h"
#include "tracks/incident_journal.h"
#include "ui/frame.h"

namespace {

using namespace korvalin;
using namespace std::chrono;

constexpr int incident_count = 1000;
constexpr GeoPoint river{56.3268, 44.0065};

std::filesystem::path bench_root() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "korvalin-incident-frame-bench";
    return root;
}

std::vector<Incident> day_of_incidents(UtcTime day_start) {
    std::vector<Incident> incidents;
    for (int i = 0; i < incident_count; ++i) {
        Incident incident;
        incident.id = static_cast<std::uint64_t>(i + 1);
        incident.start_at = day_start + seconds(60 * i);  // one a minute from 04:00
        incident.end_at = incident.start_at + 12s;
        incident.ended = true;
        incident.kind = i % 2 ? IncidentKind::Jump : IncidentKind::NoData;
        if (incident.kind == IncidentKind::Jump) incident.worst_jump_m = 500.0 + i;
        incident.trusted_before = GeoPoint{river.lat + 1e-4 * i, river.lon};
        incident.trusted_after = incident.trusted_before;
        incident.port = "/dev/ttyUSB0";
        incidents.push_back(incident);
    }
    return incidents;
}

struct Bench {
    std::optional<NavApp> app;
    FrameTime now;

    Bench(bool live, bool window_open) {
        std::filesystem::remove_all(journal_dir());
        (void)ensure_data_dirs();
        const UtcTime day_start = floor<days>(system_clock::now()) + 4h;
        now = {day_start + seconds(60 * incident_count), SteadyTime(hours(1))};
        app.emplace(*NavApp::create(now, [] { return std::vector<std::string>{}; }));
        const std::vector<Incident> incidents = day_of_incidents(day_start);
        for (const Incident& incident : incidents) {
            (void)append_journal_line(journal_dir(), JournalEvent::Begin, incident);
            (void)append_journal_line(journal_dir(), JournalEvent::End, incident);
        }
        if (live) app->incident_watch.incidents = incidents;
        if (window_open) {
            open_incident_journal(*app, now.utc);
            show_incident_on_map(*app, incidents.back());
        }
    }

    void frame() {
        ImGui::NewFrame();
        update_frame(*app, now, FrameHost{});
        ImGui::Render();
        now.utc += 33ms;
        now.steady += 33ms;
    }
};

void BM_Frame(benchmark::State& state) {
    Bench bench(state.range(0) != 0, state.range(1) != 0);
    for (int i = 0; i < 3; ++i) bench.frame();  // windows placed, fonts warm
    for (auto _ : state) bench.frame();
    state.counters["listed"] = static_cast<double>(journal_listing(*bench.app).size());
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"live", "window"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_Listing(benchmark::State& state) {
    Bench bench(true, true);
    for (auto _ : state) benchmark::DoNotOptimize(journal_listing(*bench.app));
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv(data_root_env_var, bench_root().c_str(), 1);
    create_headless_imgui();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(bench_root());
    return 0;
}
