// Start-up time of the real program path: from process start to the first
// presented frame, split into phases. Needs a display; for example
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" env LIBGL_ALWAYS_SOFTWARE=1
//       build/bench/korvalin_startup_bench 5
//
// Each run is a fresh process (this program again, with --child) with its own
// temporary data and config folders, so no run warms the next one's files; the
// system's disk cache stays warm after the first run. Not a Google Benchmark
// program: one measurement is a whole process, not a loop.

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/window_shell.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: comparable across processes

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Marks, in order: main entry, window ready, fonts built, app created, first frame.
constexpr int mark_count = 5;
constexpr std::array<const char*, mark_count> phase_names = {
    "process start -> main", "data folders, window, GL", "font atlas", "NavApp::create",
    "first frame"};

int run_child() {
    std::array<long long, mark_count> marks{};
    marks[0] = now_ns();
    korvalin::ShellHooks hooks;
    hooks.close_after_first_frame = true;
    hooks.on_phase = [&](korvalin::StartupPhase phase) {
        marks[1 + static_cast<int>(phase)] = now_ns();
    };
    const int status = korvalin::run_program(hooks);
    for (long long mark : marks) std::printf("%lld ", mark);
    std::printf("\n");
    return status;
}

struct Run {
    std::array<double, mark_count + 1> phases_ms{};  // the phases, then the total
};

bool run_once(Run& run) {
    char pattern[] = "/tmp/korvalin-startup-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::filesystem::path root = pattern;

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "KORVALIN_DATA_DIR=", 18) &&
            std::strncmp(*e, "XDG_CONFIG_HOME=", 16)) {
            env_text.emplace_back(*e);
        }
    }
    env_text.push_back("KORVALIN_DATA_DIR=" + (root / "data").string());
    env_text.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char child_flag[] = "--child";
    char* argv[] = {self, child_flag, nullptr};

    const long long spawned = now_ns();
    pid_t pid = 0;
    const int spawn_error = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    close(out[0]);
    int status = 1;
    if (spawn_error == 0) waitpid(pid, &status, 0);
    std::filesystem::remove_all(root);
    if (spawn_error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;

    std::array<long long, mark_count> marks{};
    const char* p = output.c_str();
    for (long long& mark : marks) {
        char* end = nullptr;
        mark = std::strtoll(p, &end, 10);
        if (end == p || mark == 0) return false;
        p = end;
    }
    long long previous = spawned;
    for (int i = 0; i < mark_count; ++i) {
        run.phases_ms[i] = (marks[i] - previous) / 1e6;
        previous = marks[i];
    }
    run.phases_ms[mark_count] = (marks[mark_count - 1] - spawned) / 1e6;
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return run_child();

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (!run_once(run)) {
            std::fprintf(stderr, "run %d failed (is a display available?)\n", i + 1);
            return 1;
        }
        results.push_back(run);
        std::printf("run %d: %.1f ms to the first frame\n", i + 1, run.phases_ms[mark_count]);
    }

    std::printf("\nmedian of %d runs, ms\n", runs);
    for (int phase = 0; phase <= mark_count; ++phase) {
        std::vector<double> values;
        for (const Run& run : results) values.push_back(run.phases_ms[phase]);
        std::printf("  %-24s %8.1f\n", phase < mark_count ? phase_names[phase] : "total",
                    median(values));
    }
    return 0;
}
