/*
 * Hands file flushes to one background thread. flush_soon puts a duplicated handle into waiting_,
 * and run takes the whole map as one round, flushes it without the lock and then publishes
 * failures and counters. mutex_ guards the state both sides share; flush_now uses the started and
 * finished counters to learn when its round is done.
 */
#include "platform/device_flush.h"

#include <utility>
#include <vector>

namespace korvalin {

DeviceFlusher::DeviceFlusher(std::chrono::milliseconds period)
    : period_(period), thread_([this] { run(); }) {}

// stopping_ cuts short the pause between rounds, and run returns only once waiting_ is empty, so
// the join also waits for the last flushes.
DeviceFlusher::~DeviceFlusher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DeviceFlusher::flush_soon(const std::string& key, std::FILE* file) {
    std::lock_guard lock(mutex_);
    if (waiting_.contains(key)) return;  // that flush will take these bytes too
    auto handle = duplicate_for_flush(file);
    if (!handle) {
        failures_ += key + ": " + handle.error() + "\n";
        return;
    }
    waiting_.emplace(key, *handle);
    wake_.notify_one();
}

void DeviceFlusher::flush_now() {
    std::unique_lock lock(mutex_);
    // The round under way, or the next one when files are waiting for it.
    const std::uint64_t wanted = rounds_started_ + (waiting_.empty() ? 0 : 1);
    // With 3 rounds started and 2 finished, a waiting file makes wanted 4, since round 3 had
    // already taken its files; with nothing waiting, wanted is 3.
    if (rounds_finished_ >= wanted) return;
    urgent_ = true;
    wake_.notify_one();
    round_done_.wait(lock, [&] { return rounds_finished_ >= wanted; });
}

std::optional<std::string> DeviceFlusher::take_failures() {
    std::lock_guard lock(mutex_);
    if (failures_.empty()) return std::nullopt;
    std::string taken = std::move(failures_);
    failures_.clear();
    if (taken.ends_with('\n')) taken.pop_back();
    return taken;
}

std::uint64_t DeviceFlusher::flushes_done() {
    std::lock_guard lock(mutex_);
    return flushes_done_;
}

void DeviceFlusher::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_round{};
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || urgent_ || !waiting_.empty(); });
        if (stopping_ && waiting_.empty()) return;
        // Writes that come on in the meantime join this round.
        wake_.wait_until(lock, last_round + period_, [&] { return stopping_ || urgent_; });
        std::map<std::string, Handle> round = std::exchange(waiting_, {});
        urgent_ = false;
        ++rounds_started_;
        // The device may take seconds; without the lock held, flush_soon can queue files for the
        // next round meanwhile.
        lock.unlock();
        std::vector<std::string> failed;
        for (const auto& [key, handle] : round) {
            if (auto flushed = flush_and_close(handle); !flushed) {
                failed.push_back(key + ": " + flushed.error() + "\n");
            }
        }
        lock.lock();
        // An empty round, left when flush_now raises urgent_ during the last flush, must not
        // restart the period.
        if (!round.empty()) last_round = Clock::now();
        for (const std::string& failure : failed) failures_ += failure;
        flushes_done_ += round.size();
        ++rounds_finished_;
        round_done_.notify_all();
    }
}

DeviceFlusher& device_flusher() {
    static DeviceFlusher flusher;
    return flusher;
}

}  // namespace korvalin
