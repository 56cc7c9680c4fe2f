#pragma once
// A data file that exists but cannot be read as what it should be is moved
// aside rather than overwritten by the next save, so the operator's bytes survive.

#include <filesystem>

#include "platform/local_time.h"

namespace korvalin {

// Renames `{stem}.json` to `{stem}.unreadable-{local date-time}.json` (the time
// as "%Y-%m-%d_%H-%M-%S", then "-2", "-3", … when that name is taken) in the same
// folder. Nothing happens when `file` is not a regular file; failures are silent.
void set_aside_unreadable_file(const std::filesystem::path& file, UtcTime now);

}  // namespace korvalin
