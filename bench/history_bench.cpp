// A location history lookup over a year of recording: one track file per day,
// a million points in all, plus the daily CSV files; then ten million points.
// Goals: 0.5 s for the year, 3 s for ten million points, and within 1.2 times
// `grep -F -c` for the target's time over the same track files.
//
//   build/bench/history_bench [folder]
//
// folder: where the files go (default: a fresh folder under the system's
// temporary folder); put it on the device to be judged. The files are read warm
// (from the page cache). The target is midday in the middle of the year.
//
// find_history: the whole lookup; points_in_window: the track files alone;
// floor: every track file read in full through an 8192-byte buffer and split
// into lines, nothing parsed, plus the day's CSV file read whole; grep: the
// grep program started through std::system (the shell's start included) over
// every track file. Best of a few rounds. The ten-million case writes the
// target day's CSV file only: a lookup opens no other.

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <fmt/format.h>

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
constexpr const char* target_minute = "12:00";  // what grep looks for: lines of it are there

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
    std::size_t track_files = 0;
    double track_megabytes = 0;
};

// A track file per day, most of them wholly outside the lookup's window; or
// the year in one file, which is read whole.
enum class TrackFiles { OnePerDay, OneForTheYear };

// The track files and (all_csv_files or the target day) one CSV file per day.
bool write_recording(const fs::path& root, int total_points, bool all_csv_files, TrackFiles files,
                     Recording& recording) {
    recording.tracks = root / "tracks";
    recording.csv_folder = root / "tracks-csv";
    fs::create_directories(recording.tracks);
    fs::create_directories(recording.csv_folder);
    const int per_day = total_points / days_recorded;
    korvalin::TracksIndex index{days_recorded + 1, {}};
    std::uintmax_t track_bytes = 0;
    std::string track_text;
    const auto write_track = [&](std::uint64_t id) {
        const std::string name = korvalin::track_file_name(id);
        index.entries.push_back({id, name, true, korvalin::default_track_color, name});
        track_bytes += track_text.size();
        const bool written =
            static_cast<bool>(korvalin::write_file(recording.tracks / name, track_text));
        track_text.clear();
        return written;
    };
    for (int d = 0; d < days_recorded; ++d) {
        const sys_days day = first_day + days{d};
        std::string csv_text = std::string(korvalin::fix_csv_header) + "\n";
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
        if (files == TrackFiles::OnePerDay && !write_track(static_cast<std::uint64_t>(d) + 1)) {
            return false;
        }
        if (csv_wanted &&
            !korvalin::write_file(korvalin::daily_csv_path(recording.csv_folder, day + 12h),
                                  csv_text)) {
            return false;
        }
    }
    if (files == TrackFiles::OneForTheYear && !write_track(1)) return false;
    recording.track_files = index.entries.size();
    recording.track_megabytes = static_cast<double>(track_bytes) / 1e6;
    return static_cast<bool>(korvalin::write_file(recording.tracks / "index.json",
                                                  *korvalin::format_tracks_index(index)));
}

bool measure(const fs::path& root, int total_points, bool all_csv_files, TrackFiles files) {
    Recording recording;
    if (!write_recording(root, total_points, all_csv_files, files, recording)) return false;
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
    // Quoted for the shell; a folder named with a quote is not supported.
    std::string grep = fmt::format("grep -F -c {}T{}", target_date, target_minute);
    for (const auto& entry : library->index().entries) {
        grep += fmt::format(" '{}'", (recording.tracks / entry.file).string());
    }
    grep += " > /dev/null";
    int grep_status = 0;
    const double grep_s =
        korvalin::bench::best_seconds(rounds, [&] { grep_status = std::system(grep.c_str()); });
    std::printf("%d points in %zu track files, %.1f MB%s\n", total_points, recording.track_files,
                recording.track_megabytes,
                all_csv_files ? ", a CSV file for each day" : ", the day's CSV file");
    std::printf("  find_history: %.0f ms (%s)\n", lookup_s * 1e3, hit ? "found" : "nothing");
    std::printf("  points_in_window: %.0f ms (%zu points kept)\n", window_s * 1e3, window_points);
    std::printf("  floor (read and split only): %.0f ms (%zu track lines, %zu CSV bytes)\n",
                floor_s * 1e3, lines, csv_bytes);
    std::printf("  grep -F -c: %.0f ms (status %d); find_history / grep: %.2f\n", grep_s * 1e3,
                grep_status, lookup_s / grep_s);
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
    if (!measure(root / "year", 1'000'000, true, TrackFiles::OnePerDay)) return 1;
    if (!measure(root / "ten-million", 10'000'000, false, TrackFiles::OnePerDay)) return 1;
    if (!measure(root / "one-file", 10'000'000, false, TrackFiles::OneForTheYear)) return 1;
    fs::remove_all(root);
    return 0;
}
