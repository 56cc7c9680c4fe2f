// DXF import speed and memory against the floor of reading the same file and
// splitting it into lines:
//
//   build/bench/korvalin_dxf_bench                  # generated charts in UTM 38N
//   build/bench/korvalin_dxf_bench chart.dxf        # any file
//   KORVALIN_DXF_BENCH_FILE=chart.dxf build/bench/korvalin_dxf_bench
//
// Without a file it writes, once per run into a temporary folder, a chart of
// 1 000 000 LINEs (86 MB) and one of 100 000 LWPOLYLINEs of 10 vertices
// (35 MB), both in zone 38N metres around the map's start centre. Times are Google Benchmark's mean
// wall times; the peak memory of one import is measured in a fresh process
// (this program with --peak-memory FILE) as VmHWM after the import minus VmRSS
// before it, from /proc/self/status.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "dxf/dxf_reader.h"
#include "map/prepared_drawing.h"
#include "map/region_overlay.h"

// POSIX leaves this declaration to the program. posix_spawn takes it below, so the measuring
// process gets the same environment as this one.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t line_count = 1'000'000;
constexpr std::size_t lwpolyline_count = 100'000;
constexpr std::size_t lwpolyline_vertices = 10;
// Around the start centre, zone 38N metres.
constexpr double min_easting_m = 400000.0;
constexpr double max_easting_m = 440000.0;
constexpr double min_northing_m = 6230000.0;
constexpr double max_northing_m = 6260000.0;
// Bounds each axis, not the length: east and north steps are drawn separately from -50 to 50 m, so
// a segment can reach about 70.7 m. The box above bounds just the first point of an entity; later
// points may step outside it.
constexpr double max_segment_m = 50.0;
constexpr const char* layer_names[] = {"0", "Берег", "Фарватер", "Глубины", "Знаки"};
constexpr const char* file_env = "KORVALIN_DXF_BENCH_FILE";
// Decimal megabytes, while /proc counts kB of 1024 bytes; hence the factor 1024 in the summary.
constexpr double bytes_per_mb = 1e6;
constexpr double min_time_s = 2.0;  // several imports per figure
// The map opens here, so an import at start-up gets it as the reference.
const korvalin::GeoPoint start_centre = korvalin::build_region_overlay().centre;

// ---------------------------------------------------------------------------
// [SECTION] Generated charts, written the way AutoCAD writes R12 groups

class ChartWriter {
  public:
    // Declares every name of layer_names, with colours 1 to 5 in order, then leaves the ENTITIES
    // section open, so that callers write entities and nothing else.
    explicit ChartWriter(const fs::path& path) : out_(path, std::ios::binary) {
        group(0, "SECTION");
        group(2, "TABLES");
        group(0, "TABLE");
        group(2, "LAYER");
        int color = 1;
        for (const char* name : layer_names) {
            group(0, "LAYER");
            group(2, name);
            group(70, "0");
            group(62, fmt::format("{}", color++));
        }
        group(0, "ENDTAB");
        group(0, "ENDSEC");
        group(0, "SECTION");
        group(2, "ENTITIES");
    }
    // Closes the section and writes what is still buffered. The file is complete only after this,
    // so a writer has to go out of scope before its chart is read, as it does when write_lines and
    // write_lwpolylines return.
    ~ChartWriter() {
        group(0, "ENDSEC");
        group(0, "EOF");
        flush();
    }

    // One DXF group is two lines, the code right-aligned to three columns and then the value:
    // group(8, "0") gives "  8" and "0". The buffer goes out once it passes 1 MiB, so memory stays
    // small however long the chart is.
    void group(int code, std::string_view value) {
        fmt::format_to(std::back_inserter(buffer_), "{:>3}\n{}\n", code, value);
        if (buffer_.size() > (1 << 20)) flush();
    }
    void coordinate(int code, double value) { group(code, fmt::format("{:.3f}", value)); }

  private:
    void flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
    std::ofstream out_;
    fmt::memory_buffer buffer_;
};

// The seed is fixed and each chart starts its own Walker, so runs with the same standard library
// measure the same charts. All distributions share one generator: adding or reordering a draw
// changes everything after it.
struct Walker {
    std::mt19937_64 random{38};
    std::uniform_real_distribution<double> easting{min_easting_m, max_easting_m};
    std::uniform_real_distribution<double> northing{min_northing_m, max_northing_m};
    std::uniform_real_distribution<double> step{-max_segment_m, max_segment_m};
    std::uniform_int_distribution<std::size_t> layer{0, std::size(layer_names) - 1};
};

void write_lines(const fs::path& path) {
    ChartWriter chart(path);
    Walker walk;
    for (std::size_t i = 0; i < line_count; ++i) {
        const double x = walk.easting(walk.random);
        const double y = walk.northing(walk.random);
        chart.group(0, "LINE");
        chart.group(8, layer_names[walk.layer(walk.random)]);
        chart.coordinate(10, x);
        chart.coordinate(20, y);
        chart.coordinate(11, x + walk.step(walk.random));
        chart.coordinate(21, y + walk.step(walk.random));
    }
}

void write_lwpolylines(const fs::path& path) {
    ChartWriter chart(path);
    Walker walk;
    for (std::size_t i = 0; i < lwpolyline_count; ++i) {
        double x = walk.easting(walk.random);
        double y = walk.northing(walk.random);
        chart.group(0, "LWPOLYLINE");
        chart.group(8, layer_names[walk.layer(walk.random)]);
        // Announces the number of 10/20 pairs written by the loop below; the two must agree.
        chart.group(90, fmt::format("{}", lwpolyline_vertices));
        // Flag 1 marks a closed polyline. Every fourth one gets it, 25 000 of the 100 000, so both
        // kinds are read.
        chart.group(70, i % 4 == 0 ? "1" : "0");
        for (std::size_t v = 0; v < lwpolyline_vertices; ++v) {
            chart.coordinate(10, x);
            chart.coordinate(20, y);
            x += walk.step(walk.random);
            y += walk.step(walk.random);
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Measurements

// The floor: the whole file into memory and split into lines, nothing more.
std::size_t read_and_split(const fs::path& path) {
    // The string is zero-filled before the read overwrites it; that fill is part of the floor's
    // time.
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::size_t lines = 0;
    const char* const end = bytes.data() + bytes.size();
    // A last line without a newline counts too: memchr then finds nothing and p jumps to the end.
    // "a\nb" gives 2, "a\n" gives 1, an empty file 0.
    for (const char* p = bytes.data(); p < end; ++lines) {
        const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        p = newline ? newline + 1 : end;
    }
    return lines;
}

void BM_read_dxf(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        auto drawing = korvalin::read_dxf(path, start_centre);
        if (!drawing) state.SkipWithError(drawing.error().c_str());
        benchmark::DoNotOptimize(drawing);
        state.PauseTiming();  // freeing the drawing is not part of the import
        // Emptied by assignment, because the destructor would run at the end of the loop body,
        // when the clock is going again.
        drawing = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

void BM_read_and_split(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) benchmark::DoNotOptimize(read_and_split(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

// Value of one field in kB, or -1 if there is no such line. The colon must follow at once, so a
// longer name with the same beginning doesn't match; atol skips the blanks and stops before the
// unit.
long status_kb(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

// In the fresh process: prints "<rss before kB> <hwm after kB> <held kB> <mode> <counts>".
// Held is what the program keeps of a loaded chart: read and prepared on a
// worker as the program does, the reader's record dropped, the prepared
// drawing kept.
int peak_memory_child(const char* file) {
    // Has to come before any chart work, as both results are differences from it.
    const long before = status_kb("VmRSS");
    std::expected<korvalin::DxfReadResult, std::string> result = std::unexpected(std::string());
    korvalin::PreparedDrawing prepared;
    std::thread([&] { result = korvalin::read_dxf_detailed(file, start_centre); }).join();
    // The high-water mark keeps the highest value the process has reached, which is why each file
    // needs a fresh process. It is read before prepare_drawing runs, so the peak is that of the
    // reader alone.
    const long after = status_kb("VmHWM");
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    std::size_t points = 0;
    for (const auto& line : result->drawing.polylines) points += line.point_count;
    // Indexed by the number of the mode's kind, so the order must follow the enumerators.
    const char* modes[] = {"Geographic", "Utm", "Local"};
    char counts[256];
    // Formatted now because the next worker drops the result. An example of the form:
    // "Utm(swapped) 5 50 0".
    std::snprintf(counts, sizeof counts, "%s%s %zu %zu %zu",
                  modes[static_cast<int>(result->mode.kind)],
                  result->mode.swapped ? "(swapped)" : "", result->drawing.polylines.size(), points,
                  result->drawing.texts.size());
    std::thread([&] {
        prepared = korvalin::prepare_drawing(result->drawing);
        result = std::unexpected(std::string());
    }).join();
    // Resident memory also includes freed pages that the allocator has kept, so this can exceed
    // the size of the prepared drawing itself.
    const long held = status_kb("VmRSS") - before;
    benchmark::DoNotOptimize(prepared);
    std::printf("%ld %ld %ld %s\n", before, after, held, counts);
    return 0;
}

// Starts this program again for one file and returns what it prints, or an empty string if the
// pipe, the start or the import fails.
std::string run_peak_memory_child(const fs::path& file) {
    int out[2];
    if (pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Resolved in the child before it changes program, so it still leads to this executable,
    // whatever argv[0] says.
    std::string self = "/proc/self/exe";
    std::string flag = "--peak-memory";
    std::string file_text = file.string();
    char* argv[] = {self.data(), flag.data(), file_text.data(), nullptr};
    pid_t pid = 0;
    const int spawn_error = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the loop below, or read would never see the end of the
    // output.
    close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(out[0]);
    // As a raw wait status, 1 means ended by a signal, not exited; a failed start therefore falls
    // through to the empty string.
    int status = 1;
    if (spawn_error == 0) waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : "";
}

// Keeps the mean wall time of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // Prints as usual, then stores total time over iterations: 2.4 s in 4 iterations gives 0.6 s.
    // The key is the name as registered, without the suffixes the library adds for minimum time
    // and real time.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
        }
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    // Checked before the library sees the arguments, so the child measures one import and runs no
    // benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return peak_memory_child(argv[2]);
    // Takes its own flags out of argv; what is left is read as chart files.
    benchmark::Initialize(&argc, argv);

    std::vector<fs::path> files;
    // Stays empty unless the charts are written here, so the removal at the end can't touch a
    // user's files.
    fs::path generated;
    if (argc > 1) {
        files.assign(argv + 1, argv + argc);
    } else if (const char* env = std::getenv(file_env); env && *env) {
        files.emplace_back(env);
    } else {
        char pattern[] = "/tmp/korvalin-dxf-bench-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        generated = pattern;
        std::fprintf(stderr, "writing the charts to %s ...\n", pattern);
        files = {generated / "lines-1m.dxf", generated / "lwpolylines-100k.dxf"};
        write_lines(files[0]);
        write_lwpolylines(files[1]);
    }

    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        benchmark::RegisterBenchmark(("read_dxf/" + name).c_str(), BM_read_dxf, file)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(min_time_s)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("read_and_split/" + name).c_str(), BM_read_and_split, file)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(min_time_s)
            ->UseRealTime();
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-26s %9s %9s %9s %7s %8s %10s %7s %8s %7s  %s\n", "file", "size MB", "read ms",
                "floor ms", "ratio", "MB/s", "peak MB", "x size", "held MB", "x size",
                "mode polylines points texts");
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        const double size_mb = static_cast<double>(fs::file_size(file)) / bytes_per_mb;
        // A benchmark that failed has no entry and reads as 0; the ratio and MB/s below then print
        // 0 instead of dividing by it.
        const double read_s = reporter.seconds["read_dxf/" + name];
        const double floor_s = reporter.seconds["read_and_split/" + name];
        long before_kb = 0;
        long hwm_kb = 0;
        long held_kb = 0;
        char counts[256] = "";
        const std::string child = run_peak_memory_child(file);
        // The last field takes the rest of the line, blanks included, and 255 leaves room for the
        // terminator. An empty string from a failed child assigns nothing, so the zeros above
        // stand.
        std::sscanf(child.c_str(), "%ld %ld %ld %255[^\n]", &before_kb, &hwm_kb, &held_kb, counts);
        const double peak_mb = static_cast<double>(hwm_kb - before_kb) * 1024.0 / bytes_per_mb;
        const double held_mb = static_cast<double>(held_kb) * 1024.0 / bytes_per_mb;
        std::printf("%-26s %9.1f %9.1f %9.1f %7.2f %8.1f %10.1f %7.2f %8.1f %7.2f  %s\n",
                    name.c_str(), size_mb, read_s * 1e3, floor_s * 1e3,
                    floor_s > 0 ? read_s / floor_s : 0.0, read_s > 0 ? size_mb / read_s : 0.0,
                    peak_mb, peak_mb / size_mb, held_mb, held_mb / size_mb, counts);
    }
    if (!generated.empty()) fs::remove_all(generated);
    return 0;
}
