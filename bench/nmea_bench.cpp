// apply_line throughput on one core, reported as items (lines) per second:
//
//   build/bench/nmea_bench                          # realistic RMC, GGA, VTG, GSA, GSV mix
//   build/bench/nmea_bench capture.log              # also every line of a capture file
//   NMEA_BENCH_FILE=capture.log build/bench/nmea_bench
//
// Lines are fed as the serial link delivers them; the clock advances 0.1 s per
// line. Each iteration replays the whole set into a fresh GpsState.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "geo/earth_constants.h"
#include "gnss/nmea.h"
#include "storage/file_io.h"

namespace {

using namespace std::chrono_literals;

constexpr korvalin::UtcTime clock_start = korvalin::UtcTime{} + 1'704'067'200s;
constexpr auto line_interval = 100ms;

struct LineSet {
    std::string text;                     // owns the bytes
    std::vector<std::string_view> lines;  // views into text
};

LineSet split_lines(std::string text) {
    LineSet set{std::move(text), {}};
    const std::string_view all = set.text;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        set.lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return set;
}

std::string sentence(std::string_view body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return fmt::format("${}*{:02X}\n", body, sum);
}

// ddmm.mmmm / dddmm.mmmm
std::string degrees_minutes(double degrees, int degree_digits) {
    const double whole = std::floor(degrees);
    return fmt::format("{:0{}}{:07.4f}", static_cast<int>(whole), degree_digits,
                       (degrees - whole) * 60.0);
}

// One receiver epoch per second for 1000 s: RMC, GGA, VTG, GSA and three GSV.
// The vessel sails east at 5 kn for the first half, then lies nearly still, so
// both the moving and the smoothing paths are taken.
LineSet realistic_mix() {
    constexpr int epochs = 1000;
    constexpr double metres_per_degree =
        korvalin::earth_mean_radius_m * korvalin::degrees_to_radians;
    double lat = 56.2687;
    double lon = 44.0095;
    std::string text;
    for (int epoch = 0; epoch < epochs; ++epoch) {
        const bool moving = epoch < epochs / 2;
        const double speed_knots = moving ? 5.0 : 0.3;
        lon += speed_knots * 0.5144 / (metres_per_degree * std::cos(lat * 0.0174533));
        const std::string time =
            fmt::format("{:02}{:02}{:02}.00", 12 + epoch / 3600, epoch / 60 % 60, epoch % 60);
        const std::string where =
            fmt::format("{},N,{},E", degrees_minutes(lat, 2), degrees_minutes(lon, 3));
        text +=
            sentence(fmt::format("GPRMC,{},A,{},{:.1f},87.5,010124,,,A", time, where, speed_knots));
        text += sentence(fmt::format("GPGGA,{},{},1,09,0.9,120.5,M,14.2,M,,", time, where));
        text += sentence(
            fmt::format("GPVTG,87.5,T,,M,{:.1f},N,{:.1f},K,A", speed_knots, speed_knots * 1.852));
        text += sentence("GPGSA,A,3,02,05,07,09,13,15,20,28,30,,,,1.6,0.9,1.3");
        text += sentence("GPGSV,3,1,11,02,45,123,38,05,30,200,41,07,62,045,44,09,12,310,29");
        text += sentence("GPGSV,3,2,11,13,55,080,43,15,21,250,35,20,08,015,22,28,71,190,46");
        text += sentence("GPGSV,3,3,11,30,34,290,39,31,05,140,,33,,,31");
    }
    return split_lines(std::move(text));
}

void apply_lines(benchmark::State& bench, const LineSet* set) {
    std::size_t bytes = 0;
    for (std::string_view line : set->lines) bytes += line.size();
    for (auto _ : bench) {
        korvalin::GpsState state;
        korvalin::UtcTime now = clock_start;
        for (std::string_view line : set->lines) {
            state.apply_line(line, now);
            now += line_interval;
        }
        benchmark::DoNotOptimize(state);
    }
    const auto iterations = static_cast<std::int64_t>(bench.iterations());
    bench.SetItemsProcessed(iterations * static_cast<std::int64_t>(set->lines.size()));
    bench.SetBytesProcessed(iterations * static_cast<std::int64_t>(bytes));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // What Google Benchmark left of the arguments names the capture file.
    std::optional<std::string> file;
    if (argc > 1) {
        file = argv[1];
    } else if (const char* from_env = std::getenv("NMEA_BENCH_FILE"); from_env && *from_env) {
        file = from_env;
    }

    const LineSet mix = realistic_mix();
    benchmark::RegisterBenchmark("apply_line/mix", apply_lines, &mix);
    LineSet capture;
    if (file) {
        auto bytes = korvalin::read_file(*file);
        if (!bytes) {
            fmt::print(stderr, "nmea_bench: cannot read {}: {}\n", *file, bytes.error());
            return 1;
        }
        capture = split_lines(std::move(*bytes));
        const std::string name = "apply_line/" + std::filesystem::path(*file).filename().string();
        benchmark::RegisterBenchmark(name.c_str(), apply_lines, &capture);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
