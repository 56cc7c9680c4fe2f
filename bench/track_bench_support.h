#pragma once
// What the track benchmarks share: a realistic fix, the line-split floor and
// the best of a few timed rounds.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tracks/track_point.h"

namespace korvalin::bench {

// Fix number i of a recording that starts at `start`, one a second: every digit
// a real receiver gives and a sub-second part, so the lines are as long as real ones.
inline TrackPoint recorded_fix(UtcTime start, int i) {
    using std::chrono::milliseconds;
    return {start + milliseconds{1000 * i + 137},
            {56.3268123 + i * 1.3e-6, 44.0065456 - i * 0.9e-6},
            5.3f + static_cast<float>(i % 50) * 0.1f,
            static_cast<float>(i % 3600) / 10.0f};
}

// The floor under reading a track file: the same 8192-byte reads and the line
// split alone, nothing parsed.
inline std::size_t count_lines(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return 0;
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::array<char, 8192> buffer;
    std::size_t lines = 0;
    for (std::size_t read; (read = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
        for (const char* p = buffer.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', buffer.data() + read - p))); ++p) {
            ++lines;
        }
    }
    std::fclose(in);
    return lines;
}

// Seconds of the fastest of `rounds` runs.
template <typename Run>
double best_seconds(int rounds, Run&& run) {
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

}  // namespace korvalin::bench
