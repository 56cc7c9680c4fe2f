#pragma once
// The two clocks, read once per frame by the shell and passed down; core code
// never reads a clock itself.

#include <chrono>

#include "platform/local_time.h"

namespace korvalin {

using SteadyTime = std::chrono::steady_clock::time_point;

struct FrameTime {
    UtcTime utc;        // wall clock, for time stamps and local dates
    SteadyTime steady;  // monotonic, for intervals
};

inline FrameTime frame_time_now() {
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

}  // namespace korvalin
