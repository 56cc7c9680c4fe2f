#pragma once
// Appended files (the track file, the daily CSV) reach the device within about
// a second, so a power cut takes at most the last second of points; without a
// flush the kernel writes them back only after half a minute or so. The flush
// (fdatasync, FlushFileBuffers) runs on a thread of its own: on a busy disk it
// can take seconds, and no frame may wait for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvalin {

// How far the device may lag behind what was written: one flush per file and second.
inline constexpr std::chrono::milliseconds device_flush_period{1000};

class DeviceFlusher {
  public:
    explicit DeviceFlusher(std::chrono::milliseconds period = device_flush_period);
    ~DeviceFlusher();  // flushes what is still waiting, then ends the thread
    DeviceFlusher(const DeviceFlusher&) = delete;
    DeviceFlusher& operator=(const DeviceFlusher&) = delete;

    // Returns at once; the thread flushes the file at its next round, which
    // comes at most `period` after the previous one. `key` names the file (its
    // path as UTF-8, for messages): requests for a file that is already waiting
    // are one flush. The thread keeps a duplicate of the descriptor, so `file`
    // may be closed at once.
    void flush_soon(const std::string& key, std::FILE* file);

    // Blocks until everything requested so far is on the device (for the end
    // of a recording and for tests).
    void flush_now();

    // The failures since the last call, one "{key}: {OS text}" per line; nullopt when none.
    std::optional<std::string> take_failures();

    std::uint64_t flushes_done();  // files flushed so far

  private:
    void run();

    using Handle = std::intptr_t;  // a duplicated descriptor or HANDLE
    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable round_done_;
    std::map<std::string, Handle> waiting_;
    bool urgent_ = false;
    bool stopping_ = false;
    std::uint64_t rounds_started_ = 0;
    std::uint64_t rounds_finished_ = 0;
    std::uint64_t flushes_done_ = 0;
    std::string failures_;
    std::thread thread_;  // last: started once everything above exists
};

// The process's one flusher, started at its first use.
DeviceFlusher& device_flusher();

// The platform halves, for DeviceFlusher.
std::expected<std::intptr_t, std::string> duplicate_for_flush(std::FILE* file);
std::expected<void, std::string> flush_and_close(std::intptr_t handle);

}  // namespace korvalin
