#include "platform/thread_priority.h"

#include <thread>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace korvalin::thread_priority_test {
namespace {

// The priority as the system reports it for the calling thread: a lower
// number runs first on POSIX (nice), a higher one on Windows.
int own_priority() {
#ifdef _WIN32
    return -GetThreadPriority(GetCurrentThread());
#else
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
#endif
}

// Only the calling thread gives way: the frame's thread, which starts the
// workers, keeps its own priority.
TEST(ThreadPriority, LowersTheCallingThreadAlone) {
    const int before = own_priority();
    int worker_before = 0;
    int worker_after = 0;
    bool lowered = false;
    std::thread worker([&] {
        worker_before = own_priority();
        lowered = lower_this_thread_priority();
        worker_after = own_priority();
    });
    worker.join();
    ASSERT_TRUE(lowered);
    EXPECT_GT(worker_after, worker_before);
    EXPECT_EQ(own_priority(), before);
}

}  // namespace
}  // namespace korvalin::thread_priority_test
