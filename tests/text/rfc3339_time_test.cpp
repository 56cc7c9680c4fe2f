/*
 * Checks writing and reading of RFC 3339 times against instants built by utc(). Formatting takes
 * the zone suffix from the caller and picks the length of the fraction; parsing turns an offset
 * into UTC and returns an empty optional for anything malformed or out of range. The first test
 * also reads its own output back, so the two directions must agree to the nanosecond.
 */
#include "text/rfc3339_time.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace korvalin::rfc3339_time_test {
namespace {

using namespace std::chrono;

// The parts are simply added up, so the caller must pass a real date; the fraction is in
// nanoseconds.
UtcTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long long ns = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{ns};
}

TEST(Rfc3339, FractionHasTheFewestOfThreeSixOrNineDigits) {
    struct Case {
        long long nanosecond;
        std::string text;
    };
    // Digits come in groups of three and a zero fraction is left out: 123'456'700 needs seven
    // digits, so nine are written.
    const Case cases[] = {
        {0, "2026-05-13T10:25:00Z"},
        {100'000'000, "2026-05-13T10:25:00.100Z"},
        {123'000'000, "2026-05-13T10:25:00.123Z"},
        {123'456'000, "2026-05-13T10:25:00.123456Z"},
        {123'456'700, "2026-05-13T10:25:00.123456700Z"},
        {1, "2026-05-13T10:25:00.000000001Z"},
        {999'999'999, "2026-05-13T10:25:00.999999999Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const UtcTime t = utc(2026, 5, 13, 10, 25, 0, c.nanosecond);
        EXPECT_EQ(format_rfc3339_utc(t, "Z"), c.text);
        EXPECT_EQ(parse_rfc3339(c.text), t);
    }
    // Half a second before 1970 is a negative count. It must be rounded down to 23:59:59 plus
    // .500; cutting towards zero would give the wrong second.
    EXPECT_EQ(format_rfc3339_utc(utc(1969, 12, 31, 23, 59, 59, 500'000'000), "+00:00"),
              "1969-12-31T23:59:59.500+00:00");
}

TEST(Rfc3339, ReadsAnyOffsetAsUtc) {
    struct Case {
        std::string text;
        std::optional<UtcTime> at;
    };
    const UtcTime t = utc(2026, 5, 13, 10, 25, 0);
    // The offset is subtracted: 13:25 at +03:00 and 04:55 at -05:30 are both 10:25 UTC. The range
    // therefore applies to the result, not to the written time: 02:47:15+03:00 on 12 April 2262 is
    // accepted, while 23:47:15-00:01 the day before becomes 23:48:15 and is refused.
    const Case cases[] = {
        {"2026-05-13T10:25:00Z", t},
        {"2026-05-13t10:25:00z", t},
        {"2026-05-13 10:25:00+00:00", t},
        {"2026-05-13T13:25:00+03:00", t},
        {"2026-05-13T04:55:00-05:30", t},
        {"2026-05-14T00:25:00+14:00", t},
        {"2026-05-13T10:25:00.1234567+00:00", t + nanoseconds{123'456'700}},
        {"2026-05-13T10:25:00.1234567899Z", t + nanoseconds{123'456'789}},  // cut, not rounded
        {"2016-12-31T23:59:60Z", utc(2017, 1, 1, 0, 0, 0)},                 // a leap second
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
        {"2026-05-13T10:25:00", std::nullopt},
        {"2026-05-13T10:25:00.Z", std::nullopt},
        {"2026-05-13T10:25Z", std::nullopt},
        {"2026-5-13T10:25:00Z", std::nullopt},
        {"2026-05-13T10:25:00+0300", std::nullopt},
        {"2026-05-13T10:25:00+24:00", std::nullopt},
        {"2026-05-13T24:00:00Z", std::nullopt},
        {"2026-05-13T10:60:00Z", std::nullopt},
        {"2026-05-13T10:25:61Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-05-13T10:25:00Z ", std::nullopt},
        {" 2026-05-13T10:25:00Z", std::nullopt},
        {"", std::nullopt},
        // The clock counts nanoseconds: 1677-09-21T00:12:43.145224192Z to
        // 2262-04-11T23:47:16.854775807Z. Only the whole seconds inside are read.
        {"1677-09-21T00:12:44Z", utc(1677, 9, 21, 0, 12, 44)},
        {"2262-04-11T23:47:15.999999999Z", utc(2262, 4, 11, 23, 47, 15, 999'999'999)},
        {"2262-04-12T02:47:15+03:00", utc(2262, 4, 11, 23, 47, 15)},
        {"1677-09-21T00:12:43.9Z", std::nullopt},
        {"2262-04-11T23:47:16Z", std::nullopt},
        {"2262-04-11T23:47:15-00:01", std::nullopt},
        {"4052-05-13T12:05:00Z", std::nullopt},
        {"9999-12-31T23:59:60-23:59", std::nullopt},
        {"0000-01-01T00:00:00+23:59", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_rfc3339(c.text), c.at);
    }
}

}  // namespace
}  // namespace korvalin::rfc3339_time_test
