#pragma once
// Workers whose work the frame must never wait behind run below the frame's
// priority: on a machine with fewer cores than busy threads, the scheduler
// then gives the frame its core first.

namespace korvalin {

// Lowers the calling thread's priority for the rest of its life; false when
// the system refused, and the thread runs on as it was.
bool lower_this_thread_priority();

}  // namespace korvalin
