// The frame that meets a burst: 10 000 lines waiting in the reader queue (a
// stalled frame loop, a receiver dumping its buffer) drained in one call, each
// line applied to GpsState. Goal: under 5 ms.
//
//   build/bench/drain_bench
//
// The lines cycle through a real receiver capture (RMC, GGA, VTG, GSV, GSA and
// GLL of several talkers); the queue is filled directly, without a reader thread.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gnss/serial_link.h"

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
            push_serial_event(*channel, {SerialEventKind::Line, lines[i % lines.size()]});
        }
        state.ResumeTiming();

        events = drain_serial_events(*receiver, gps, now);
        benchmark::DoNotOptimize(events.data());
    }
    state.counters["lines"] = static_cast<double>(events.size());
}
BENCHMARK(drain_burst)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvalin

BENCHMARK_MAIN();
