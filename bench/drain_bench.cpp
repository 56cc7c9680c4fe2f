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

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gnss/data_log.h"
#include "gnss/serial_link.h"
#include "platform/local_time.h"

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

}  // namespace
}  // namespace korvalin

BENCHMARK_MAIN();
