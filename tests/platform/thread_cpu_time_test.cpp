#include "platform/thread_cpu_time.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace korvalin::thread_cpu_time_test {
namespace {

using namespace std::chrono_literals;

// Working counts, waiting does not: the frame statistics tell a frame's own cost
// from the time it waited for a core.
TEST(ThreadCpuTime, CountsWorkNotWaiting) {
    const auto before_work = thread_cpu_time();
    const auto work_until = std::chrono::steady_clock::now() + 200ms;
    volatile unsigned spin = 0;
    while (std::chrono::steady_clock::now() < work_until) spin = spin + 1;
    const auto worked = thread_cpu_time() - before_work;

    const auto before_wait = thread_cpu_time();
    std::this_thread::sleep_for(200ms);
    const auto waited = thread_cpu_time() - before_wait;

    // Loose: another process may take the core for part of the work.
    EXPECT_GT(worked, 20ms);
    EXPECT_LT(waited, 20ms);
}

}  // namespace
}  // namespace korvalin::thread_cpu_time_test
