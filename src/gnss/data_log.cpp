/*
 * Turns receiver messages into time-stamped lines in a queue of bounded length, and joins them
 * into one text on request.
 */
#include "gnss/data_log.h"

#include <utility>

#include <fmt/format.h>

namespace korvalin {

void append_data_log(DataLog& log, std::string message, UtcTime at) {
    append_data_log(log, std::move(message), at, local_zone_at(at));
}

void append_data_log(DataLog& log, std::string message, UtcTime at, LocalZone zone) {
    constexpr int nanoseconds_per_millisecond = 1'000'000;
    const LocalDateTime l = to_local(at, zone);
    // Integer division cuts the fraction, so 999,999,999 ns prints as 999 and never rounds up to a
    // fourth digit.
    log.lines.push_back(fmt::format("[{:02}:{:02}:{:02}.{:03}] {}", l.hour, l.minute, l.second,
                                    l.nanosecond / nanoseconds_per_millisecond, message));
    while (log.lines.size() > data_log_capacity) log.lines.pop_front();
}

std::string data_log_text(const DataLog& log) {
    return fmt::format("{}", fmt::join(log.lines, "\n"));
}

}  // namespace korvalin
