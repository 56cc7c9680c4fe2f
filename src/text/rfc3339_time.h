#pragma once
// RFC 3339 date-times: the UTC form the track files and CSV files write, and
// any offset on reading.

#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace korvalin {

// "2026-05-13T10:25:00.123456700Z" with `utc_suffix` "Z", "…+00:00" with
// "+00:00". The seconds carry no fraction when it is zero, otherwise 3, 6 or 9
// digits, the fewest that show every non-zero digit.
std::string format_rfc3339_utc(UtcTime t, std::string_view utc_suffix);
// The same text appended to `out`: for files of a million times, without a
// string for each.
void append_rfc3339_utc(std::string& out, UtcTime t, std::string_view utc_suffix);

// Any offset ("Z", "z", "+03:00", "-05:30"), 'T', 't' or ' ' between date and
// time, any number of fraction digits (beyond nanoseconds cut off). Only
// seconds UtcTime holds entirely: 1677-09-21T00:12:44Z to 2262-04-11T23:47:15Z.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

}  // namespace korvalin
