/*
 * Puts the calling thread one step below normal priority.
 */
#include "platform/thread_priority.h"

#include <windows.h>

namespace korvalin {

bool lower_this_thread_priority() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

}  // namespace korvalin
