// The cost of one durable save of the settings file, and how many files an idle
// program writes in an hour. Linux only (inotify counts the writes):
//
//   build/bench/settings_write_bench [folder] [saves]
//
// folder: where the data root goes (default: a fresh folder under the system's
// temporary folder); put it on the device to be judged, since the flushes cost
// what that device costs. saves: how many saves are timed (default 200).
// Not a Google Benchmark program: the worst single save matters as much as the
// typical one, and the idle hour is a count, not a time.

#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/nav_app.h"
#include "storage/data_root.h"
#include "storage/file_io.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Files written in a folder since the last call, as the kernel reports them.
// Renames are watched too: the kernel merges an event into an identical one
// just before it, and a save's rename comes between two writes.
class FolderWrites {
  public:
    explicit FolderWrites(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FolderWrites() { close(fd_); }
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_CLOSE_WRITE) ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

  private:
    int fd_;
};

korvalin::FrameTime at(std::chrono::milliseconds since_start) {
    return {
        korvalin::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + since_start,
        korvalin::SteadyTime(1000s + since_start)};
}

void time_saves(const fs::path& file, const std::string& text, int saves) {
    std::vector<double> ms;
    for (int i = 0; i < saves; ++i) {
        // Alternating bytes, so that no layer below can skip a write of the same data.
        const std::string bytes = text + (i % 2 ? " " : "");
        const auto start = Clock::now();
        if (!korvalin::write_file_atomic(file, bytes)) {
            std::printf("save failed\n");
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("write_file_atomic of %zu bytes, %d saves: median %.3f ms, worst %.3f ms\n",
                text.size(), saves, ms[ms.size() / 2], ms.back());
}

// Frames at 30 per second for the hour from `start`; `save` runs whenever the
// autosave is due.
template <typename Save>
int idle_hour(korvalin::NavApp& app, std::chrono::milliseconds start, FolderWrites& writes,
              Save save) {
    writes.take();
    for (auto t = start; t < start + 3600s; t += 33ms) {
        if (korvalin::autosave_due(app, at(t))) {
            save(at(t));
            app.last_save = at(t).steady;
        }
    }
    return writes.take();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    root /= "korvalin-settings-bench-XXXXXX";
    std::string pattern = root.string();
    if (!mkdtemp(pattern.data())) return 1;
    root = pattern;
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    setenv("KORVALIN_DATA_DIR", root.c_str(), 1);
    if (!korvalin::ensure_data_dirs()) return 1;

    auto app = korvalin::NavApp::create(at(0ms), [] { return std::vector<std::string>{}; });
    if (!app) return 1;
    const fs::path file = korvalin::settings_dir() / korvalin::app_state_file_name;
    const std::string text = *korvalin::format_app_settings(korvalin::settings_of(*app));
    time_saves(file, text, saves);

    FolderWrites writes(korvalin::settings_dir());
    const int every_time = idle_hour(*app, 0ms, writes, [&](const korvalin::FrameTime&) {
        (void)korvalin::write_file_atomic(file, text);  // what every autosave did before
    });
    auto save_all = [&](const korvalin::FrameTime& now) { korvalin::save_all(*app, now); };
    const int first_hour = idle_hour(*app, 3600s, writes, save_all);
    const int next_hour = idle_hour(*app, 7200s, writes, save_all);
    std::printf(
        "files written in an idle hour: %d when every autosave writes; "
        "save_all: %d in its first hour, %d in the next\n",
        every_time, first_hour, next_hour);
    fs::remove_all(root);
    return 0;
}
