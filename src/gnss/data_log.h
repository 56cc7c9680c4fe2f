#pragma once
// The raw receiver log: the newest received lines, read errors and connection
// events, each stamped with the local time.

#include <deque>
#include <string>

#include "platform/local_time.h"

namespace korvalin {

inline constexpr std::size_t data_log_capacity = 5000;

struct DataLog {
    std::deque<std::string> lines;  // "[HH:MM:SS.mmm] {message}", oldest first
};

// Stamps `message` with the local time of `at` and appends it, dropping the
// oldest lines beyond the capacity.
void append_data_log(DataLog& log, std::string message, UtcTime at);

// The same with the local time taken at the zone's offset, for many lines in a
// row (the zone is looked up once for them all).
void append_data_log(DataLog& log, std::string message, UtcTime at, LocalZone zone);

// All lines joined by LF, no LF after the last.
std::string data_log_text(const DataLog& log);

}  // namespace korvalin
