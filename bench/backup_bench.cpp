// The daily backup of a data folder with 500 track files, 200 MB in all. It
// runs before the window opens, so its time is the start-up delay it adds on
// the first start of a day.
//
//   build/bench/backup_bench [--cold] [folder]
//
// folder: where the data folder goes (default: a fresh folder under the
// system's temporary folder); put it on the device to be judged.
// Each round is a new day, so it removes the previous round's backup and
// copies everything again. Before each round the written data is flushed to
// the device, so no round pays for the last one's writes; with --cold the
// source files are also dropped from the page cache (as after a reboot: the
// backup is the first thing to read them), without it they are read warm.
// Each copy is flushed to the device before the backup moves into place, as at
// start-up, so a round includes that wait.
// Not a Google Benchmark program: a round is seconds of file work, not a loop.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "storage/daily_backup.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "track_bench_support.h"
#include "tracks/track_index.h"
#include "tracks/track_point.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = steady_clock;

constexpr int track_files = 500;
constexpr std::size_t total_track_bytes = 200'000'000;
constexpr int rounds = 5;

const korvalin::UtcTime start = sys_days{2026y / 5 / 13} + 10h;

// One recorded track of about `bytes`, in the recorder's own lines.
std::string track_text(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += korvalin::format_track_line(korvalin::bench::recorded_fix(start, i));
        text += '\n';
    }
    return text;
}

// Flushes the file and asks the system to forget its cached pages.
bool drop_from_cache(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool dropped = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return dropped;
}

bool drop_folder_from_cache(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !drop_from_cache(it->path())) return false;
    }
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    bool cold = false;
    fs::path parent = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cold") == 0) {
            cold = true;
        } else {
            parent = argv[i];
        }
    }
    std::string pattern = (parent / "korvalin-backup-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    if (!korvalin::ensure_data_dirs_under(root)) return 1;

    // The small files of a real data folder, and the tracks.
    const std::string settings(4'000, ' '), zones(40'000, ' ');
    if (!korvalin::write_file(root / "settings" / "app-state.json", settings) ||
        !korvalin::write_file(root / "geometry" / "zones.json", zones)) {
        return 1;
    }
    const std::string track = track_text(total_track_bytes / track_files);
    for (int id = 1; id <= track_files; ++id) {
        if (!korvalin::write_file(root / "tracks" / korvalin::track_file_name(id), track)) return 1;
    }
    const double megabytes = static_cast<double>(track.size()) * track_files / 1e6;
    std::printf("data folder: %d track files, %.1f MB; source files %s\n", track_files, megabytes,
                cold ? "dropped from the page cache before each round (cold)" : "cached (warm)");

    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        sync();
        if (cold && !drop_folder_from_cache(root / "tracks")) return 1;
        const std::string day = fmt::format("2026-05-{:02}", 13 + round);
        const auto t0 = Clock::now();
        const auto backed_up = korvalin::daily_backup_under(root, day);
        ms.push_back(duration<double, std::milli>(Clock::now() - t0).count());
        if (!backed_up) {
            std::printf("backup failed: %s\n", backed_up.error().c_str());
            return 1;
        }
        std::printf("round %d (%s): %.0f ms, %.0f MB/s%s\n", round + 1, day.c_str(), ms.back(),
                    megabytes / ms.back() * 1e3,
                    round == 0 ? " (no earlier backup to remove)" : "");
    }
    std::ranges::sort(ms);
    std::printf("median of %d rounds: %.0f ms\n", rounds, ms[ms.size() / 2]);
    fs::remove_all(root);
    return 0;
}
