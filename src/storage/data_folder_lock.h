#pragma once
// One program per data folder. Two programs on one folder each rewrite the
// shared files from their own copy every few seconds, and the one that closes
// last wins: a waypoint placed in the other is lost, the daily CSV mixes two
// receivers. The first start holds a lock on a file in the data root for its
// whole life; a second start finds it held and ends before it touches anything.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/file_lock.h"

namespace korvalin {

inline constexpr const char* data_folder_lock_name = ".korvalin.lock";
inline constexpr const char* already_running_title = "Korvalin уже запущен";

// Locks root/.korvalin.lock (created when missing; its bytes never change).
std::expected<FileLock, LockFailure> lock_data_folder(const std::filesystem::path& root);

// What a second start tells the operator, in a message box and on standard error.
std::string already_running_message(const std::filesystem::path& root);

}  // namespace korvalin
