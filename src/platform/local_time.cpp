// What local time does the same way on every system, over the one function each
// system provides (to_local): formatting, with Howard Hinnant's date library, and
// finding the instants of a wall-clock reading by testing candidates.

#include "platform/local_time.h"

#include <algorithm>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string_view>
#include <vector>

#include <date/date.h>
#include <fmt/format.h>

#include "platform/local_time_shared.h"

namespace korvalin {

namespace {

// "%.3f" becomes the digits themselves (".045"): date's %S writes the fraction
// at the precision of the time point, which a pattern cannot choose.
std::string expand_fractions(std::string_view pattern, int nanosecond) {
    const std::string digits = fmt::format("{:09}", nanosecond);
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        const std::string_view rest = pattern.substr(i + 1);
        if (rest.size() >= 3 && rest[0] == '.' && rest[1] >= '1' && rest[1] <= '9' &&
            rest[2] == 'f') {
            out += '.';
            out.append(digits, 0, static_cast<std::size_t>(rest[1] - '0'));
            i += 3;
            continue;
        }
        // Any other conversion, "%%" included, is date's; taking both characters
        // keeps "%%.3f" literal.
        out += pattern.substr(i, 2);
        ++i;
    }
    return out;
}

UtcTime utc_from_seconds(std::int64_t s) {
    return UtcTime{std::chrono::seconds{s}};
}

bool same_wall_clock(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

}  // namespace

LocalZone local_zone_at(UtcTime t) {
    return {to_local(t).utc_offset_s};
}

LocalDateTime to_local(UtcTime t, LocalZone zone) {
    LocalDateTime local = detail::utc_fields(t + std::chrono::seconds{zone.utc_offset_s});
    local.utc_offset_s = zone.utc_offset_s;
    return local;
}

std::string format_local(UtcTime t, const std::string& pattern) {
    using namespace std::chrono;
    const LocalDateTime l = to_local(t);
    const date::local_seconds wall = date::local_days{date::year{l.year} / l.month / l.day} +
                                     hours{l.hour} + minutes{l.minute} + seconds{l.second};
    const seconds offset{l.utc_offset_s};
    const std::string abbreviation;  // the systems name zones differently, if at all
    std::ostringstream out;
    // The classic locale keeps day and month names English and numbers ungrouped
    // whatever locale the process runs in.
    out.imbue(std::locale::classic());
    date::to_stream(out, expand_fractions(pattern, l.nanosecond).c_str(), wall, &abbreviation,
                    &offset);
    return std::move(out).str();
}

// Every UTC offset in use within a day of the reading yields one candidate; the
// candidates whose local fields match are the reading's instants. Time zones
// change their offset at most once in such a window.
LocalToUtc local_to_utc(const LocalDateTime& local) {
    const std::int64_t naive = detail::fields_as_utc_seconds(local);
    auto offset_at = [](std::int64_t s) {
        return static_cast<std::int64_t>(to_local(utc_from_seconds(s)).utc_offset_s);
    };
    const std::int64_t offset_before = offset_at(naive - 86400);
    const std::int64_t offset_after = offset_at(naive + 86400);

    std::vector<std::int64_t> matches;
    for (std::int64_t offset : {offset_before, offset_at(naive), offset_after}) {
        const std::int64_t candidate = naive - offset;
        if (same_wall_clock(to_local(utc_from_seconds(candidate)), local)) {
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

}  // namespace korvalin
