// The track files at their largest and the recording step's writes. Goals:
// read_points of a million-point file at 150 MB/s or more; a map frame with
// every visible track cached in microseconds.
//
//   build/bench/track_bench [folder]
//
// folder: where the files go (default: a fresh folder under the system's
// temporary folder); put it on the device to be judged. The file is read warm
// (from the page cache), as the map and the export find it after recording.
//
// read_points: whole file to points; floor: the same file read through the
// same 8192-byte buffer and split into lines, nothing parsed.
// visible_polylines: first call (reads and thins the file), then a cached call.
// recording step: append_point (one line, flushed) then append_daily_csv (open,
// append, close), 10 000 fixes; median and worst of each step. Both ask the
// flushing thread to put the file on the device; the step does not wait for it.
// device flush: what one flush of the track file to the device costs (fdatasync,
// FlushFileBuffers) after a line, 50 times: the wait the flushing thread takes
// off the frame.
// long recording: one frame's track work (append_point, then visible_polylines)
// while recording, after 60 fixes and after 1, 5 and 10 hours of fixes at 1 Hz,
// the map's polyline already cached; median and worst of 50 frames. Goal: the
// 10-hour frame within 1 ms of the fresh one.
// Not a Google Benchmark program: the worst step matters as much as the median.

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_flush.h"
#include "platform/open_file.h"
#include "storage/file_io.h"
#include "track_bench_support.h"
#include "tracks/daily_csv.h"
#include "tracks/track_library.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = steady_clock;

constexpr int track_points = 1'000'000;
constexpr int read_rounds = 5;
constexpr int cached_calls = 10'000;
constexpr int recording_steps = 10'000;
constexpr int device_flushes = 50;
constexpr int fixes_per_hour = 3600;  // one a second
constexpr int recording_lengths[] = {60, 1 * fixes_per_hour, 5 * fixes_per_hour,
                                     10 * fixes_per_hour};
constexpr int recording_frames = 50;

const korvalin::UtcTime start = sys_days{2026y / 5 / 13} + 10h;

double seconds_since(Clock::time_point t0) {
    return duration<double>(Clock::now() - t0).count();
}

struct Spread {
    double median_us, worst_us;
};

Spread spread(std::vector<double> us) {
    std::ranges::sort(us);
    return {us[us.size() / 2], us.back()};
}

}  // namespace

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    root /= "korvalin-track-bench-XXXXXX";
    std::string pattern = root.string();
    if (!mkdtemp(pattern.data())) return 1;
    root = pattern;
    const fs::path tracks = root / "tracks";

    // A million-point track, written as the recorder writes it.
    std::string text;
    for (int i = 0; i < track_points; ++i)
        text += korvalin::format_track_line(korvalin::bench::recorded_fix(start, i)) + "\n";
    const fs::path file = tracks / korvalin::track_file_name(1);
    fs::create_directories(tracks);
    if (!korvalin::write_file(file, text)) return 1;
    const double megabytes = static_cast<double>(text.size()) / 1e6;

    std::size_t points = 0;
    const double read_s = korvalin::bench::best_seconds(
        read_rounds, [&] { points = korvalin::read_points(file)->size(); });
    std::size_t lines = 0;
    const double floor_s = korvalin::bench::best_seconds(
        read_rounds, [&] { lines = korvalin::bench::count_lines(file); });
    std::printf("track file: %d points, %.1f MB\n", track_points, megabytes);
    std::printf("read_points: %.0f ms, %.0f MB/s (%zu points)\n", read_s * 1e3, megabytes / read_s,
                points);
    std::printf("floor (read and split only): %.0f ms, %.0f MB/s (%zu lines)\n", floor_s * 1e3,
                megabytes / floor_s, lines);

    const korvalin::TracksIndex index{
        2, {{1, "Трек 1", true, korvalin::default_track_color, korvalin::track_file_name(1)}}};
    if (!korvalin::write_file(tracks / "index.json", *korvalin::format_tracks_index(index))) {
        return 1;
    }
    auto library = korvalin::TrackLibrary::open(tracks, start);
    if (!library) return 1;
    auto t0 = Clock::now();
    const std::size_t drawn = library->visible_polylines().at(0).positions.size();
    const double first_ms = seconds_since(t0) * 1e3;
    t0 = Clock::now();
    std::size_t sum = 0;
    for (int i = 0; i < cached_calls; ++i) sum += library->visible_polylines().size();
    const double cached_ns = seconds_since(t0) * 1e9 / cached_calls;
    std::printf(
        "visible_polylines: first call %.0f ms (%zu positions drawn), cached %.0f ns (%zu)\n",
        first_ms, drawn, cached_ns, sum / cached_calls);

    if (!library->start_recording()) return 1;
    const fs::path csv_folder = root / "tracks-csv";
    std::vector<double> append_us, csv_us, step_us;
    for (int i = 0; i < recording_steps; ++i) {
        const korvalin::TrackPoint point = korvalin::bench::recorded_fix(start, i);
        const auto t_append = Clock::now();
        if (!library->append_point(point)) return 1;
        const auto t_csv = Clock::now();
        if (!korvalin::append_daily_csv(csv_folder, point.at, point.position, point.speed_knots,
                                        point.course_deg)) {
            return 1;
        }
        const auto t_end = Clock::now();
        append_us.push_back(duration<double, std::micro>(t_csv - t_append).count());
        csv_us.push_back(duration<double, std::micro>(t_end - t_csv).count());
        step_us.push_back(duration<double, std::micro>(t_end - t_append).count());
    }
    const Spread append = spread(append_us), csv = spread(csv_us), step = spread(step_us);
    std::printf(
        "recording step, %d fixes: append_point median %.1f us worst %.1f us; "
        "append_daily_csv median %.1f us worst %.1f us; both median %.1f us worst %.1f us\n",
        recording_steps, append.median_us, append.worst_us, csv.median_us, csv.worst_us,
        step.median_us, step.worst_us);
    korvalin::device_flusher().flush_now();
    std::printf("device flushes done by the flushing thread meanwhile: %llu\n",
                static_cast<unsigned long long>(korvalin::device_flusher().flushes_done()));

    std::vector<double> flush_us;
    const fs::path flushed_file = root / "flushed.ndjson";
    for (int i = 0; i < device_flushes; ++i) {
        auto out = korvalin::open_regular_file(flushed_file, korvalin::FileUse::Append);
        if (!out) return 1;
        const std::string line =
            korvalin::format_track_line(korvalin::bench::recorded_fix(start, i)) + "\n";
        std::fwrite(line.data(), 1, line.size(), *out);
        std::fflush(*out);
        const auto t_flush = Clock::now();
        const auto handle = korvalin::duplicate_for_flush(*out);
        if (!handle || !korvalin::flush_and_close(*handle)) return 1;
        flush_us.push_back(duration<double, std::micro>(Clock::now() - t_flush).count());
        std::fclose(*out);
    }
    const Spread flush = spread(flush_us);
    std::printf("device flush after a line, %d times: median %.1f us worst %.1f us\n",
                device_flushes, flush.median_us, flush.worst_us);

    for (const int fixes : recording_lengths) {
        auto recorder =
            korvalin::TrackLibrary::open(root / ("recording-" + std::to_string(fixes)), start);
        if (!recorder || !recorder->start_recording()) return 1;
        for (int i = 0; i < fixes; ++i) {
            if (!recorder->append_point(korvalin::bench::recorded_fix(start, i))) return 1;
        }
        (void)recorder->visible_polylines();
        std::vector<double> frame_us;
        std::size_t frame_drawn = 0;
        for (int i = fixes; i < fixes + recording_frames; ++i) {
            const auto t_frame = Clock::now();
            if (!recorder->append_point(korvalin::bench::recorded_fix(start, i))) return 1;
            frame_drawn = recorder->visible_polylines().at(0).positions.size();
            frame_us.push_back(duration<double, std::micro>(Clock::now() - t_frame).count());
        }
        const Spread frame = spread(frame_us);
        std::printf(
            "long recording, %d fixes (%.2f h): append_point + visible_polylines median %.1f us "
            "worst %.1f us (%zu positions drawn)\n",
            fixes, static_cast<double>(fixes) / fixes_per_hour, frame.median_us, frame.worst_us,
            frame_drawn);
    }
    korvalin::device_flusher().flush_now();
    fs::remove_all(root);
    return 0;
}
