#pragma once
// The processor time the calling thread has used: a frame's own cost, apart
// from the time it waited for a core the machine gave to others.

#include <chrono>

namespace korvalin {

std::chrono::nanoseconds thread_cpu_time();

}  // namespace korvalin
