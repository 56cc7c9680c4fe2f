// The largest waypoints.json and zones.json the program reads back after
// saving them, and what an autosave costs the frame at that size: unchanged
// (the comparison every two seconds) and after one edit (formatted and written).
//
//   build-release/bench/geometry_save_bench [folder]
//
// folder: where the data root goes (default: a fresh folder under the system's
// temporary folder). Not a Google Benchmark program: each figure is one
// operation on one large list, timed a few times.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/nav_app.h"
#include "storage/data_root.h"
#include "storage/file_io.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int timed_runs = 3;

korvalin::FrameTime at(std::chrono::milliseconds since_start) {
    return {
        korvalin::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + since_start,
        korvalin::SteadyTime(1000s + since_start)};
}

// The median of a few runs, in milliseconds.
double median_ms(const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < timed_runs; ++i) {
        const auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

std::vector<korvalin::Waypoint> waypoints(std::size_t count) {
    std::vector<korvalin::Waypoint> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back({i + 1, fmt::format("Точка {}", i + 1), "",
                        {56.0 + i * 1e-6, 44.0 + i * 1e-6}});
    }
    return list;
}

std::vector<korvalin::Zone> zone_of(std::size_t positions) {
    korvalin::Zone zone{1, "Зона 1", {}, true, korvalin::default_hatch_color, false};
    zone.points.reserve(positions);
    for (std::size_t i = 0; i < positions; ++i) {
        zone.points.push_back({56.0 + i * 1e-6, 44.0 + (i % 2) * 1e-3});
    }
    return {std::move(zone)};
}

// The largest count whose formatted list fits the reader's bound.
template <typename Make, typename Format>
std::size_t largest_fitting(Make make, Format format) {
    const std::size_t sample = 10'000;
    const double bytes_each = static_cast<double>(format(make(sample))->size()) / sample;
    std::size_t count = static_cast<std::size_t>(korvalin::max_stored_file_bytes / bytes_each);
    while (format(make(count))->size() > korvalin::max_stored_file_bytes) count -= count / 200;
    return count;
}

template <typename Record, typename Format>
void report(const char* what, std::size_t count, const fs::path& file,
            std::vector<Record> korvalin::NavApp::*list, Format format) {
    double load_ms = 0;
    std::optional<korvalin::NavApp> app;
    load_ms = median_ms([&] {
        app.reset();
        auto created = korvalin::NavApp::create(at(0ms), [] { return std::vector<std::string>{}; });
        if (created) app = std::move(*created);
    });
    if (!app || ((*app).*list).empty()) {
        std::printf("%s: the file of %zu did not load back\n", what, count);
        return;
    }
    korvalin::save_all(*app, at(2s));  // the first save after a start writes the file anew
    int tick = 2;
    const double unchanged_ms = median_ms([&] { korvalin::save_all(*app, at(++tick * 2s)); });
    // What every autosave cost while unchanged lists were compared as text.
    const double format_ms = median_ms([&] { (void)format((*app).*list); });
    const double edited_ms = median_ms([&] {
        auto& records = (*app).*list;
        records.front().name += "!";
        korvalin::save_all(*app, at(++tick * 2s));
    });
    std::printf(
        "%s: %zu records, %.1f MB file: start (load) %.0f ms; autosave unchanged %.2f ms "
        "(formatting alone %.0f ms); autosave after an edit %.0f ms; status: %s\n",
        what, count, fs::file_size(file) / 1e6, load_ms, unchanged_ms, format_ms, edited_ms,
        app->status_message.substr(0, 80).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1])
                                   : fs::temp_directory_path() /
                                         fmt::format("korvalin-geometry-bench-{}", getpid());
    fs::remove_all(root);
    setenv("KORVALIN_DATA_DIR", root.c_str(), 1);
    if (!korvalin::ensure_data_dirs()) return 1;

    const std::size_t points = largest_fitting(waypoints, korvalin::format_waypoints);
    (void)korvalin::write_file_atomic(korvalin::waypoints_file(),
                                      *korvalin::format_waypoints(waypoints(points)));
    report("waypoints.json", points, korvalin::waypoints_file(), &korvalin::NavApp::waypoints,
           korvalin::format_waypoints);
    fs::remove(korvalin::waypoints_file());

    const std::size_t positions = largest_fitting(zone_of, korvalin::format_zones);
    (void)korvalin::write_file_atomic(korvalin::zones_file(),
                                      *korvalin::format_zones(zone_of(positions)));
    report("zones.json (one zone, positions)", positions, korvalin::zones_file(),
           &korvalin::NavApp::zones, korvalin::format_zones);
    fs::remove_all(root);
    return 0;
}
