/*
 * Moves a lock's handle between FileLock objects so that a single object closes it.
 */
#include "platform/file_lock.h"

#include <utility>

namespace korvalin {

// The source is left with no_handle, so its destructor has nothing to release.
FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, no_handle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // A lock already held here passes to `other` and stays held until that object is destroyed or
    // gives it up.
    std::swap(handle_, other.handle_);
    return *this;
}

}  // namespace korvalin
