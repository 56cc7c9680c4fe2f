#pragma once
// A data file that exists but cannot be read as what it should be is moved
// aside rather than overwritten by the next save, so the operator's bytes survive.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/local_time.h"

namespace korvalin {

// A stored file found unusable at start, and where it went.
struct UnreadableFile {
    std::filesystem::path file;
    std::string reason;  // why it could not be used
    // Its new name, or why it could not be moved: then it stays where it is
    // and this run never writes over it.
    std::expected<std::filesystem::path, std::string> aside;
};

// Renames `{stem}.json` to `{stem}.unreadable-{local date-time}.json` (the time
// as "%Y-%m-%d_%H-%M-%S", then "-2", "-3", … when that name is taken) in the
// same folder. Only a regular file is moved; anything else is an error.
UnreadableFile set_aside_unreadable_file(const std::filesystem::path& file, std::string reason,
                                         UtcTime now);

// For the message line: which file, why, and where it is now.
std::string unreadable_file_notice(const UnreadableFile& unreadable);

}  // namespace korvalin
