#pragma once
// Calendar arithmetic that local_time_posix.cpp, local_time_win32.cpp and
// local_time.cpp share: the fields of an instant read as UTC, and back.

#include <chrono>
#include <cstdint>

#include "platform/local_time.h"

namespace korvalin::detail {

// The fields year..second read as if they were UTC, in seconds since 1970.
inline std::int64_t fields_as_utc_seconds(const LocalDateTime& l) {
    using namespace std::chrono;
    // Day overflow (31 February) rolls over; the round trip in local_to_utc then
    // rejects the reading.
    const auto first = sys_days{year{l.year} / month{static_cast<unsigned>(l.month)} / 1};
    const std::int64_t days = first.time_since_epoch().count() + (l.day - 1);
    return days * 86400 + l.hour * 3600 + l.minute * 60 + l.second;
}

inline std::int64_t seconds_of(UtcTime t) {
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

// Nanoseconds past the whole second, 0..999'999'999 also before 1970.
inline int nanoseconds_of(UtcTime t) {
    using namespace std::chrono;
    return static_cast<int>(duration_cast<nanoseconds>(t - floor<seconds>(t)).count());
}

// The calendar fields of t in UTC (offset 0).
inline LocalDateTime utc_fields(UtcTime t) {
    using namespace std::chrono;
    const auto day_start = floor<days>(t);
    const year_month_day date{day_start};
    const hh_mm_ss time{floor<seconds>(t - day_start)};
    LocalDateTime l;
    l.year = static_cast<int>(date.year());
    l.month = static_cast<int>(static_cast<unsigned>(date.month()));
    l.day = static_cast<int>(static_cast<unsigned>(date.day()));
    l.hour = static_cast<int>(time.hours().count());
    l.minute = static_cast<int>(time.minutes().count());
    l.second = static_cast<int>(time.seconds().count());
    l.nanosecond = nanoseconds_of(t);
    return l;
}

}  // namespace korvalin::detail
