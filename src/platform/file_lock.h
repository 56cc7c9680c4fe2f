#pragma once
// An exclusive operating-system lock on a file, held until it is dropped or
// the process ends. The system releases it however the process ends (a kill,
// a crash), so a lock never outlives its program.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace korvalin {

class FileLock {
  public:
    FileLock() = default;
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();

  private:
    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t handle_ = no_handle;  // a descriptor or a HANDLE
};

struct LockFailure {
    bool held_elsewhere = false;  // another process (or another lock in this one) holds it
    std::string text;             // the OS text otherwise
};

// Locks `file` (created empty when missing, never changed otherwise) without
// waiting: flock on POSIX, LockFileEx on Windows. The descriptor is not
// inherited by programs this process starts.
std::expected<FileLock, LockFailure> lock_file(const std::filesystem::path& file);

}  // namespace korvalin
