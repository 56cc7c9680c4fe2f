#pragma once
// The parts of local time that do not depend on the operating system, shared by
// local_time_posix.cpp and local_time_win32.cpp: strftime-style formatting of
// calendar fields, and finding the instants of a wall-clock reading by testing
// candidates with to_local().

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"

namespace korvalin::detail {

// The fields year..second read as if they were UTC, in seconds since 1970.
inline std::int64_t fields_as_utc_seconds(const LocalDateTime& l) {
    using namespace std::chrono;
    // Day overflow (31 February) rolls over; the round trip in local_to_utc_by_search
    // then rejects the reading.
    const auto first = sys_days{year{l.year} / month{static_cast<unsigned>(l.month)} / 1};
    const std::int64_t days = first.time_since_epoch().count() + (l.day - 1);
    return days * 86400 + l.hour * 3600 + l.minute * 60 + l.second;
}

inline UtcTime utc_from_seconds(std::int64_t s) {
    return UtcTime{std::chrono::seconds{s}};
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

inline bool same_wall_clock(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

// Every UTC offset in use within a day of the reading yields one candidate; the
// candidates whose local fields match are the reading's instants. Time zones
// change their offset at most once in such a window.
template <class ToLocal>
LocalToUtc local_to_utc_by_search(const LocalDateTime& local, ToLocal to_local_fn) {
    const std::int64_t naive = fields_as_utc_seconds(local);
    auto offset_at = [&](std::int64_t s) {
        return static_cast<std::int64_t>(to_local_fn(utc_from_seconds(s)).utc_offset_s);
    };
    const std::int64_t offset_before = offset_at(naive - 86400);
    const std::int64_t offset_after = offset_at(naive + 86400);

    std::vector<std::int64_t> matches;
    for (std::int64_t offset : {offset_before, offset_at(naive), offset_after}) {
        const std::int64_t candidate = naive - offset;
        if (same_wall_clock(to_local_fn(utc_from_seconds(candidate)), local)) {
            matches.push_back(candidate);
        }
    }
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());

    if (matches.size() == 1) {
        return {LocalTimeKind::Unique, utc_from_seconds(matches[0]), utc_from_seconds(matches[0])};
    }
    if (matches.size() > 1) {
        return {LocalTimeKind::Ambiguous, utc_from_seconds(matches.front()),
                utc_from_seconds(matches.back())};
    }
    // Skipped by a clock change (or an impossible date): find the change, the
    // first second whose offset differs from the one before the gap.
    std::int64_t lo = naive - std::max(offset_before, offset_after);
    std::int64_t hi = naive - std::min(offset_before, offset_after);
    if (offset_before == offset_after || offset_at(lo) == offset_at(hi)) {
        return {LocalTimeKind::Nonexistent, utc_from_seconds(lo), utc_from_seconds(lo)};
    }
    const std::int64_t lo_offset = offset_at(lo);
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (offset_at(mid) == lo_offset ? lo : hi) = mid;
    }
    return {LocalTimeKind::Nonexistent, utc_from_seconds(lo), utc_from_seconds(hi)};
}

inline void append_number(std::string& out, long long value, int width, char pad = '0') {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), pad);
    out += digits;
}

inline int day_of_year(const LocalDateTime& l) {
    using namespace std::chrono;
    const auto date = sys_days{year{l.year} / month{static_cast<unsigned>(l.month)} /
                               day{static_cast<unsigned>(l.day)}};
    const auto jan1 = sys_days{year{l.year} / January / 1};
    return static_cast<int>((date - jan1).count()) + 1;
}

inline unsigned weekday_of(const LocalDateTime& l) {  // 0 = Sunday
    using namespace std::chrono;
    return weekday{sys_days{year{l.year} / month{static_cast<unsigned>(l.month)} /
                            day{static_cast<unsigned>(l.day)}}}
        .c_encoding();
}

// The names are those of the C locale, fixed so a Russian system locale cannot change them.
inline std::string format_fields(const LocalDateTime& l, std::string_view pattern) {
    static constexpr const char* weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
    static constexpr const char* months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
    const bool month_ok = l.month >= 1 && l.month <= 12;
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        const char c = pattern[++i];
        switch (c) {
            case 'Y':
                append_number(out, l.year, 4);
                break;
            case 'C':
                append_number(out, l.year / 100, 2);
                break;
            case 'y':
                append_number(out, ((l.year % 100) + 100) % 100, 2);
                break;
            case 'm':
                append_number(out, l.month, 2);
                break;
            case 'd':
                append_number(out, l.day, 2);
                break;
            case 'e':
                append_number(out, l.day, 2, ' ');
                break;
            case 'j':
                append_number(out, day_of_year(l), 3);
                break;
            case 'H':
                append_number(out, l.hour, 2);
                break;
            case 'I':
                append_number(out, (l.hour + 11) % 12 + 1, 2);
                break;
            case 'p':
                out += l.hour < 12 ? "AM" : "PM";
                break;
            case 'M':
                append_number(out, l.minute, 2);
                break;
            case 'S':
                append_number(out, l.second, 2);
                break;
            case 'u':
                append_number(out, weekday_of(l) == 0 ? 7 : weekday_of(l), 1);
                break;
            case 'w':
                append_number(out, weekday_of(l), 1);
                break;
            case 'a':
                out += std::string_view(weekdays[weekday_of(l)]).substr(0, 3);
                break;
            case 'A':
                out += weekdays[weekday_of(l)];
                break;
            case 'b':
            case 'h':
                if (month_ok) out += std::string_view(months[l.month - 1]).substr(0, 3);
                break;
            case 'B':
                if (month_ok) out += months[l.month - 1];
                break;
            case 'F':
                out += format_fields(l, "%Y-%m-%d");
                break;
            case 'T':
                out += format_fields(l, "%H:%M:%S");
                break;
            case 'R':
                out += format_fields(l, "%H:%M");
                break;
            case 'D':
                out += format_fields(l, "%m/%d/%y");
                break;
            case 'z': {
                const int off = std::abs(l.utc_offset_s) / 60;
                out += l.utc_offset_s < 0 ? '-' : '+';
                append_number(out, off / 60, 2);
                append_number(out, off % 60, 2);
                break;
            }
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '%':
                out += '%';
                break;
            case '.': {
                // "%.3f": a dot and the first N digits of the fraction of the second.
                if (i + 2 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
                    pattern[i + 2] == 'f') {
                    std::string nanos;
                    append_number(nanos, l.nanosecond, 9);
                    out += '.';
                    out += nanos.substr(0, static_cast<std::size_t>(pattern[i + 1] - '0'));
                    i += 2;
                } else {
                    out += "%.";
                }
                break;
            }
            default:
                out += '%';
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace korvalin::detail
