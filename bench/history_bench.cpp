// A location history lookup over a year of recording: one track file per day,
// a million points in all, plus the daily CSV files; then ten million points.
// Goals: 0.5 s for the year, 3 s for ten million points.
//
//   build/bench/history_bench [folder]
//
// folder: where the files go (default: a fresh folder under the system's
// temporary folder); put it on the device to be judged. The files are read warm
// (from the page cache). The target is midday in the middle of the year.
//
// find_history: the whole lookup; points_in_window: the track files alone;
// floor: every track file read once through the same 8192-byte buffer and split
// into lines, nothing parsed, plus the day's CSV file read whole.
// Best of a few rounds. The ten-million case writes the target day's CSV file
// only: a lookup opens no other.

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "storage/file_io.h"
#include "track_bench_support.h"
#include "tracks/daily_csv.h"
#include "tracks/history.h"
#include "tracks/track_library.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = steady_clock;

constexpr int days_recorded = 365;
constexpr int rounds = 3;
const sys_days first_day = sys_days{2026y / 1 / 1};
constexpr const char* target_date = "2026-07-02";
constexpr const char* target_time = "12:00:00";

korvalin::TrackPoint fix(sys_days day, int i, int per_day) {
    // Spread over the day, every digit a real receiver gives and a sub-second
    // part, so the lines are as long as real ones.
    return {day + milliseconds{86'400'000LL * i / per_day + 137},
            {56.3268123 + i * 1.3e-6, 44.0065456 - i * 0.9e-6},
            5.3f + static_cast<float>(i % 50) * 0.1f,
            static_cast<float>(i % 3600) / 10.0f};
}

struct Recording {
    fs::path tracks, csv_folder;
    double track_megabytes = 0;
};

// One track file and (all_csv_files or the target day) one CSV file per day.
bool write_recording(const fs::path& root, int total_points, bool all_csv_files,
                     Recording& recording) {
    recording.tracks = root / "tracks";
    recording.csv_folder = root / "tracks-csv";
    fs::create_directories(recording.tracks);
    fs::create_directories(recording.csv_folder);
    const int per_day = total_points / days_recorded;
    korvalin::TracksIndex index{days_recorded + 1, {}};
    std::uintmax_t track_bytes = 0;
    for (int d = 0; d < days_recorded; ++d) {
        const sys_days day = first_day + days{d};
        std::string track_text, csv_text = std::string(korvalin::fix_csv_header) + "\n";
        const bool csv_wanted =
            all_csv_files || korvalin::daily_csv_path(recording.csv_folder, day + 12h).filename() ==
                                 fs::path(std::string(target_date) + ".csv");
        for (int i = 0; i < per_day; ++i) {
            const korvalin::TrackPoint p = fix(day, i, per_day);
            track_text += korvalin::format_track_line(p);
            track_text += '\n';
            if (csv_wanted) {
                csv_text +=
                    korvalin::format_fix_csv_line(p.at, p.position, p.speed_knots, p.course_deg);
                csv_text += '\n';
            }
        }
        const std::uint64_t id = static_cast<std::uint64_t>(d) + 1;
        const std::string name = korvalin::track_file_name(id);
        index.entries.push_back({id, name, true, korvalin::default_track_color, name});
        if (!korvalin::write_file(recording.tracks / name, track_text)) return false;
        track_bytes += track_text.size();
        if (csv_wanted &&
            !korvalin::write_file(korvalin::daily_csv_path(recording.csv_folder, day + 12h),
                                  csv_text)) {
            return false;
        }
    }
    recording.track_megabytes = static_cast<double>(track_bytes) / 1e6;
    return static_cast<bool>(korvalin::write_file(recording.tracks / "index.json",
                                                  *korvalin::format_tracks_index(index)));
}

bool measure(const fs::path& root, int total_points, bool all_csv_files) {
    Recording recording;
    if (!write_recording(root, total_points, all_csv_files, recording)) return false;
    auto library = korvalin::TrackLibrary::open(recording.tracks, first_day);
    if (!library) return false;
    const auto target = korvalin::parse_history_target(target_date, target_time);
    if (!target) return false;

    std::optional<korvalin::HistoryHit> hit;
    const double lookup_s = korvalin::bench::best_seconds(rounds, [&] {
        hit =
            korvalin::find_history(*library, recording.csv_folder, *target).value_or(std::nullopt);
    });
    std::size_t window_points = 0;
    const double window_s = korvalin::bench::best_seconds(rounds, [&] {
        window_points = korvalin::points_in_window(*library, target->at - korvalin::history_window,
                                                   target->at + korvalin::history_window)
                            .size();
    });
    std::size_t lines = 0, csv_bytes = 0;
    const double floor_s = korvalin::bench::best_seconds(rounds, [&] {
        lines = 0;
        for (const auto& entry : library->index().entries) {
            lines += korvalin::bench::count_lines(recording.tracks / entry.file);
        }
        csv_bytes =
            korvalin::read_file(recording.csv_folder / (std::string(target_date) + ".csv"))->size();
    });
    std::printf("%d points in %d track files, %.1f MB%s\n", total_points, days_recorded,
                recording.track_megabytes,
                all_csv_files ? ", a CSV file for each day" : ", the day's CSV file");
    std::printf("  find_history: %.0f ms (%s)\n", lookup_s * 1e3, hit ? "found" : "nothing");
    std::printf("  points_in_window: %.0f ms (%zu points kept)\n", window_s * 1e3, window_points);
    std::printf("  floor (read and split only): %.0f ms (%zu track lines, %zu CSV bytes)\n",
                floor_s * 1e3, lines, csv_bytes);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return static_cast<bool>(hit);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    root /= "korvalin-history-bench-XXXXXX";
    std::string pattern = root.string();
    if (!mkdtemp(pattern.data())) return 1;
    root = pattern;
    if (!measure(root / "year", 1'000'000, true)) return 1;
    if (!measure(root / "ten-million", 10'000'000, false)) return 1;
    fs::remove_all(root);
    return 0;
}
