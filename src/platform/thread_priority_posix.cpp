#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvalin {

namespace {

// Nice 10: halfway to the lowest; Linux keeps a nice value per thread.
constexpr int background_nice = 10;

}  // namespace

bool lower_this_thread_priority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, background_nice) == 0;
}

}  // namespace korvalin
