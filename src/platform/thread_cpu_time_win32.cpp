/*
 * Adds the calling thread's kernel and user times, both counted in 100 ns ticks; a failed query
 * gives zero.
 */
#include "platform/thread_cpu_time.h"

#include <cstdint>

#include <windows.h>

namespace korvalin {

namespace {

using HundredNanoseconds = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

HundredNanoseconds ticks(const FILETIME& time) {
    // Widened before the shift, since a DWORD has 32 bits: high 1, low 0 gives 4294967296 ticks,
    // about 429.5 s.
    return HundredNanoseconds(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

}  // namespace

std::chrono::nanoseconds thread_cpu_time() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return {};
    return ticks(kernel) + ticks(user);
}

}  // namespace korvalin
