// Exporting the largest track. Goal: 100 MB/s of output or more in each format,
// for the whole export (read the track file, build the text, write and flush).
//
//   build/bench/export_bench [folder]
//
// folder: where the files go (default: a fresh folder under the system's
// temporary folder); put it on the device to be judged. The track file is read
// warm (from the page cache), as the export finds it after recording.
//
// text: the points already read, the file's text built in memory;
// export: export_track as the button runs it, including read_points and the
// flushed write through the temporary file. Best of a few rounds.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "storage/file_io.h"
#include "track_bench_support.h"
#include "tracks/track_export.h"
#include "tracks/track_library.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = steady_clock;

constexpr int track_points = 1'000'000;
constexpr int rounds = 3;

const korvalin::UtcTime start = sys_days{2026y / 5 / 13} + 10h;

}  // namespace

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    root /= "korvalin-export-bench-XXXXXX";
    std::string pattern = root.string();
    if (!mkdtemp(pattern.data())) return 1;
    root = pattern;
    const fs::path tracks = root / "tracks";

    std::vector<korvalin::TrackPoint> points;
    std::string text;
    for (int i = 0; i < track_points; ++i) {
        points.push_back(korvalin::bench::recorded_fix(start, i));
        text += korvalin::format_track_line(points.back()) + "\n";
    }
    fs::create_directories(tracks);
    if (!korvalin::write_file(tracks / korvalin::track_file_name(1), text)) return 1;
    const korvalin::TracksIndex index{
        2, {{1, "Трек 1", true, korvalin::default_track_color, korvalin::track_file_name(1)}}};
    if (!korvalin::write_file(tracks / "index.json", *korvalin::format_tracks_index(index))) {
        return 1;
    }
    auto library = korvalin::TrackLibrary::open(tracks, start);
    if (!library) return 1;
    std::printf("track file: %d points, %.1f MB\n", track_points,
                static_cast<double>(text.size()) / 1e6);

    std::size_t read_count = 0;
    const double read_s = korvalin::bench::best_seconds(rounds, [&] {
        read_count = korvalin::read_points(tracks / korvalin::track_file_name(1))->size();
    });
    std::printf("read_points alone: %.0f ms (%zu points)\n", read_s * 1e3, read_count);

    struct Format {
        const char* name;
        korvalin::ExportFormat format;
        std::string (*text)(const std::vector<korvalin::TrackPoint>&);
    };
    const Format formats[] = {
        {"gpx", korvalin::ExportFormat::Gpx,
         [](const std::vector<korvalin::TrackPoint>& p) {
             return korvalin::gpx_text("Трек 1", p);
         }},
        {"geojson", korvalin::ExportFormat::GeoJson,
         [](const std::vector<korvalin::TrackPoint>& p) {
             return korvalin::geojson_text("Трек 1", p);
         }},
        {"csv", korvalin::ExportFormat::Csv, korvalin::csv_text},
    };
    for (const Format& f : formats) {
        std::size_t bytes = 0;
        const double text_s =
            korvalin::bench::best_seconds(rounds, [&] { bytes = f.text(points).size(); });
        const fs::path target = root / (std::string("track.") + f.name);
        bool ok = true;
        const double export_s = korvalin::bench::best_seconds(rounds, [&] {
            ok = ok && korvalin::export_track(*library, 1, target, f.format).has_value();
        });
        if (!ok || fs::file_size(target) != bytes) return 1;
        const double megabytes = static_cast<double>(bytes) / 1e6;
        std::printf("%-7s %.1f MB: text %.0f ms (%.0f MB/s); export %.0f ms (%.0f MB/s)\n", f.name,
                    megabytes, text_s * 1e3, megabytes / text_s, export_s * 1e3,
                    megabytes / export_s);
    }
    fs::remove_all(root);
    return 0;
}
