// The frame that meets a burst: 10 000 lines waiting in the reader queue (a
// stalled frame loop, a receiver dumping its buffer) drained in one call, each
// line applied to GpsState. Goal: under 5 ms.
//
//   build/bench/drain_bench
//
// The lines cycle through a real receiver capture (RMC, GGA, VTG, GSV, GSA and
// GLL of several talkers); the queue is filled directly, without a reader thread.
//
// stamp_*: the data log's local-time stamp of one line, asking the system's
// zone for each line (as format_local does) or with the zone taken once.
// flood: a device sending lines that nobody drains; the queue stays at its
// capacity (`queued`), `rss_mb` is the process's resident memory afterwards.
// slow_frames_record: a track recorded for 60 s of a 10 Hz receiver while the
// frames come every 2 s (a huge track to draw), each frame taking the 20 lines
// that came since the one before, through frame_step_before_drawing with a
// fake frame clock: `sent` fixes, `track_points` in the track file and
// `csv_lines` in the daily CSV (goal: every one); the time is of the whole
// 60 s, 30 frames.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_step.h"
#include "app/nav_app.h"
#include "app/track_actions.h"
#include "gnss/data_log.h"
#include "gnss/serial_link.h"
#include "platform/local_time.h"
#include "storage/data_root.h"
#include "tracks/daily_csv.h"
#include "tracks/track_index.h"
#include "tracks/track_library.h"

namespace korvalin {
namespace {

constexpr const char* capture_file = KORVALIN_SAMPLE_DATA_DIR "/nmea/quectel-l76k-nmea.log";

std::vector<std::string> capture_lines() {
    std::ifstream in(capture_file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        if (!line.empty() && !line.starts_with('#')) lines.push_back(line);
    }
    return lines;
}

void drain_burst(benchmark::State& state) {
    const std::vector<std::string> lines = capture_lines();
    if (lines.empty()) {
        state.SkipWithError("capture not found");
        return;
    }
    const auto burst = static_cast<std::size_t>(state.range(0));
    const UtcTime now{std::chrono::seconds(1'700'000'000)};
    std::optional<SerialReceiver> receiver;
    std::vector<SerialEvent> events;
    GpsState gps;
    for (auto _ : state) {
        state.PauseTiming();
        events.clear();
        gps = GpsState{};
        auto channel = std::make_shared<SerialChannel>();
        receiver.emplace(channel);
        for (std::size_t i = 0; i < burst; ++i) {
            push_serial_event(*channel, {SerialEventKind::Line, lines[i % lines.size()], now});
        }
        state.ResumeTiming();

        events = drain_serial_events(*receiver, gps);
        benchmark::DoNotOptimize(events.data());
    }
    state.counters["lines"] = static_cast<double>(events.size());
}
BENCHMARK(drain_burst)->Arg(10'000)->Unit(benchmark::kMillisecond);

const std::string sentence = "RX $GPRMC,120000.00,A,5617.790,N,04356.166,E,5.0,124.0,010124,,,A*6C";

void stamp_zone_per_line(benchmark::State& state) {
    UtcTime now{std::chrono::seconds(1'700'000'000)};
    for (auto _ : state) {
        now += std::chrono::milliseconds(1);
        std::string line = fmt::format("[{}] {}", format_local(now, "%H:%M:%S%.3f"), sentence);
        benchmark::DoNotOptimize(line.data());
    }
}
BENCHMARK(stamp_zone_per_line);

void stamp_zone_once(benchmark::State& state) {
    UtcTime now{std::chrono::seconds(1'700'000'000)};
    const LocalZone zone = local_zone_at(now);
    DataLog log;
    for (auto _ : state) {
        now += std::chrono::milliseconds(1);
        append_data_log(log, sentence, now, zone);
        benchmark::DoNotOptimize(log.lines.back().data());
    }
}
BENCHMARK(stamp_zone_once);

double resident_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

void flood(benchmark::State& state) {
    const auto sent = static_cast<std::size_t>(state.range(0));
    const UtcTime now{std::chrono::seconds(1'700'000'000)};
    auto channel = std::make_shared<SerialChannel>();
    SerialReceiver receiver(channel);
    for (auto _ : state) {
        for (std::size_t i = 0; i < sent; ++i) {
            push_serial_event(*channel, {SerialEventKind::Line, sentence, now});
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sent));
    std::lock_guard lock(channel->mutex);
    state.counters["queued"] = static_cast<double>(channel->events.size());
    state.counters["rss_mb"] = resident_mb();
}
BENCHMARK(flood)->Arg(1'300'000)->Unit(benchmark::kMillisecond);

std::filesystem::path bench_root() {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "korvalin-drain-bench";
    return root;
}

// "$" + body + "*" + its checksum.
std::string nmea_sentence(const std::string& body) {
    std::uint8_t sum = 0;
    for (const char c : body) sum ^= static_cast<std::uint8_t>(c);
    return fmt::format("${}*{:02X}", body, sum);
}

// Fix `i` of a vessel at 5 knots heading east: 10 Hz, a quarter of a metre apart.
std::string moving_rmc(int i) {
    const double lon_minutes = 56.16600 + 0.00025 * i;
    return nmea_sentence(
        fmt::format("GPRMC,{:02}{:02}{:05.2f},A,5617.79000,N,043{:08.5f},E,5.0,90.0,130526,,,A",
                    12 + i / 36000, i / 600 % 60, i % 600 / 10.0, lon_minutes));
}

void slow_frames_record(benchmark::State& state) {
    using namespace std::chrono_literals;
    constexpr auto frame_interval = 2s;
    constexpr auto fix_interval = 100ms;
    constexpr auto sailed = 60s;
    const UtcTime start = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 12h;
    std::size_t sent = 0;
    std::size_t track_points = 0;
    std::size_t csv_lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(bench_root());
        if (auto made = ensure_data_dirs(); !made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        const FrameTime opened{start, SteadyTime(1h)};
        auto created = NavApp::create(opened, [] { return std::vector<std::string>{}; });
        if (!created) {
            state.SkipWithError(created.error().c_str());
            return;
        }
        std::optional<NavApp> app(std::move(*created));
        auto channel = std::make_shared<SerialChannel>();
        app->serial_events.emplace(channel);
        start_track(*app, opened);
        const std::uint64_t id = *app->tracks.recording_id();
        state.ResumeTiming();

        sent = 0;
        for (auto since_start = frame_interval; since_start <= sailed;
             since_start += frame_interval) {
            // The lines the receiver sent while the frame before was being drawn.
            for (; fix_interval * sent < since_start; ++sent) {
                const int i = static_cast<int>(sent);
                push_serial_event(
                    *channel, {SerialEventKind::Line, moving_rmc(i), start + fix_interval * sent});
            }
            frame_step_before_drawing(*app, {start + since_start, SteadyTime(1h + since_start)});
        }

        state.PauseTiming();
        stop_track(*app, {start + sailed, SteadyTime(1h + sailed)});
        const auto points = read_points(tracks_dir() / track_file_name(id));
        track_points = points ? points->size() : 0;
        std::ifstream csv(daily_csv_path(app->auto_track_dir, start));
        csv_lines = 0;
        for (std::string line; std::getline(csv, line);) csv_lines += line != fix_csv_header;
        app.reset();
        state.ResumeTiming();
    }
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["track_points"] = static_cast<double>(track_points);
    state.counters["csv_lines"] = static_cast<double>(csv_lines);
}
BENCHMARK(slow_frames_record)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
    setenv(korvalin::data_root_env_var, korvalin::bench_root().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(korvalin::bench_root());
    return 0;
}
