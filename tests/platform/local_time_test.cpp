/*
 * Checks conversion between UTC instants and wall-clock readings in both directions, and the
 * formatting of local times, around clock changes above all. Expected instants come from utc(),
 * which does plain calendar arithmetic and does not depend on the process's zone. Tests choose
 * their zone through KORVALIN_ZONE_SCOPE, which has to be in place before any conversion and lasts
 * until its block ends. The Windows test instead uses the zone that the system reports and is
 * skipped, or fails on request, when that has other rules.
 */
#include "platform/local_time.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "env_scope.h"

namespace korvalin::local_time_test {
namespace {

using namespace std::chrono;
using testing::EnvScope;

// Adds a time of day to a calendar date. Nothing here reads TZ, so the expected values stay
// independent of the functions under test.
UtcTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Does not set nanosecond or utc_offset_s; tests that compare those fill them in themselves.
LocalDateTime wall(int y, int mo, int d, int h, int mi, int s) {
    LocalDateTime l;
    l.year = y;
    l.month = mo;
    l.day = d;
    l.hour = h;
    l.minute = mi;
    l.second = s;
    return l;
}

// Comparing names instead of enum values makes a failed expectation print a readable word.
std::string kind_name(LocalTimeKind k) {
    switch (k) {
        case LocalTimeKind::Unique:
            return "Unique";
        case LocalTimeKind::Ambiguous:
            return "Ambiguous";
        case LocalTimeKind::Nonexistent:
            return "Nonexistent";
    }
    return "?";
}

class LocalTimeTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running. One zone file stands for the whole
    // database.
    void SetUp() override {
        if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
            GTEST_SKIP() << "tzdata is not installed";
        }
    }
};

// In Berlin the clock jumps from 02:00 to 03:00 at 01:00 UTC on 29 March 2026, so 02:30 does not
// exist and yields the seconds on either side, 00:59:59 and 01:00:00 UTC. On 25 October 02:30
// happens twice: at offset +2 it is 00:30 UTC, at +1 it is 01:30. The date 31 February rolls over
// to 3 March, 12:00 there being 11:00 UTC, but is still reported as Nonexistent.
TEST_F(LocalTimeTest, WallClockReadingToUtc) {
    struct Case {
        const char* name;
        const char* zone;
        LocalDateTime local;
        LocalTimeKind kind;
        // Equal to latest for a Unique reading. The two differ for a repeated reading and for one
        // inside a gap.
        UtcTime earliest;
        UtcTime latest;
    };
    // Transitions as listed by `zdump -v Europe/Berlin Europe/Moscow`.
    const Case cases[] = {
        {"spring-forward gap", "Europe/Berlin", wall(2026, 3, 29, 2, 30, 0),
         LocalTimeKind::Nonexistent, utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 1, 0, 0)},
        {"first second of the gap", "Europe/Berlin", wall(2026, 3, 29, 2, 0, 0),
         LocalTimeKind::Nonexistent, utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 1, 0, 0)},
        {"last second before the gap", "Europe/Berlin", wall(2026, 3, 29, 1, 59, 59),
         LocalTimeKind::Unique, utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 0, 59, 59)},
        {"first second after the gap", "Europe/Berlin", wall(2026, 3, 29, 3, 0, 0),
         LocalTimeKind::Unique, utc(2026, 3, 29, 1, 0, 0), utc(2026, 3, 29, 1, 0, 0)},
        {"fall-back overlap", "Europe/Berlin", wall(2026, 10, 25, 2, 30, 0),
         LocalTimeKind::Ambiguous, utc(2026, 10, 25, 0, 30, 0), utc(2026, 10, 25, 1, 30, 0)},
        {"summer", "Europe/Berlin", wall(2026, 7, 1, 12, 0, 0), LocalTimeKind::Unique,
         utc(2026, 7, 1, 10, 0, 0), utc(2026, 7, 1, 10, 0, 0)},
        {"winter", "Europe/Berlin", wall(2026, 1, 15, 12, 0, 0), LocalTimeKind::Unique,
         utc(2026, 1, 15, 11, 0, 0), utc(2026, 1, 15, 11, 0, 0)},
        {"31 February", "Europe/Berlin", wall(2026, 2, 31, 12, 0, 0), LocalTimeKind::Nonexistent,
         utc(2026, 3, 3, 11, 0, 0), utc(2026, 3, 3, 11, 0, 0)},
        {"UTC", "UTC", wall(2026, 3, 29, 2, 30, 0), LocalTimeKind::Unique,
         utc(2026, 3, 29, 2, 30, 0), utc(2026, 3, 29, 2, 30, 0)},
        {"Moscow, previous UTC day", "Europe/Moscow", wall(2026, 3, 29, 2, 30, 0),
         LocalTimeKind::Unique, utc(2026, 3, 28, 23, 30, 0), utc(2026, 3, 28, 23, 30, 0)},
        // Clocks went back without any daylight saving (UTC+4 to UTC+3).
        {"Moscow 2014 overlap", "Europe/Moscow", wall(2014, 10, 26, 1, 30, 0),
         LocalTimeKind::Ambiguous, utc(2014, 10, 25, 21, 30, 0), utc(2014, 10, 25, 22, 30, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew in each round and undone at its end, so no case sees the zone of the one
        // before.
        KORVALIN_ZONE_SCOPE(zone, c.zone);
        const LocalToUtc r = local_to_utc(c.local);
        EXPECT_EQ(kind_name(r.kind), kind_name(c.kind));
        EXPECT_EQ(r.earliest, c.earliest);
        EXPECT_EQ(r.latest, c.latest);
    }
}

TEST_F(LocalTimeTest, UtcToWallClock) {
    struct Case {
        const char* zone;
        UtcTime t;
        LocalDateTime expected;  // with offset and nanoseconds
    };
    // Takes the reading by value and returns the changed copy, so it can wrap wall() inside the
    // table.
    auto with = [](LocalDateTime l, int offset_s, int ns) {
        l.utc_offset_s = offset_s;
        l.nanosecond = ns;
        return l;
    };
    // An offset is in seconds east of UTC: Moscow's 10800 turns 22:00 on 31 December into 01:00 on
    // 1 January of the next year. In the last case, 1.5 s before 1970 is the whole second 23:59:58
    // plus 500,000,000 ns, not 23:59:59 minus a half.
    const Case cases[] = {
        {"Europe/Berlin", utc(2026, 7, 1, 10, 0, 0) + milliseconds{250},
         with(wall(2026, 7, 1, 12, 0, 0), 7200, 250'000'000)},
        {"Europe/Berlin", utc(2026, 10, 25, 0, 30, 0), with(wall(2026, 10, 25, 2, 30, 0), 7200, 0)},
        {"Europe/Berlin", utc(2026, 10, 25, 1, 30, 0), with(wall(2026, 10, 25, 2, 30, 0), 3600, 0)},
        {"Europe/Moscow", utc(2026, 12, 31, 22, 0, 0), with(wall(2027, 1, 1, 1, 0, 0), 10800, 0)},
        // Before 1970 the fraction still counts forward from the whole second.
        {"UTC", utc(1970, 1, 1, 0, 0, 0) - milliseconds{1500},
         with(wall(1969, 12, 31, 23, 59, 58), 0, 500'000'000)},
    };
    for (const auto& c : cases) {
        KORVALIN_ZONE_SCOPE(zone, c.zone);
        // Formats the instant in the case's zone, so it has to come after the zone scope.
        SCOPED_TRACE(std::string(c.zone) + format_local(c.t, " %F %T"));
        const LocalDateTime l = to_local(c.t);
        EXPECT_EQ(l.year, c.expected.year);
        EXPECT_EQ(l.month, c.expected.month);
        EXPECT_EQ(l.day, c.expected.day);
        EXPECT_EQ(l.hour, c.expected.hour);
        EXPECT_EQ(l.minute, c.expected.minute);
        EXPECT_EQ(l.second, c.expected.second);
        EXPECT_EQ(l.nanosecond, c.expected.nanosecond);
        EXPECT_EQ(l.utc_offset_s, c.expected.utc_offset_s);
    }
}

// Includes the nanoseconds and the offset, so two readings that show the same clock time at
// different offsets are not the same.
bool same_fields(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.nanosecond == b.nanosecond &&
           a.utc_offset_s == b.utc_offset_s;
}

// A zone taken once converts the instants near it as the system does, up to a
// clock change; past one it keeps the offset it was taken with.
TEST_F(LocalTimeTest, ZoneTakenOnceConvertsNearbyInstants) {
    // St. John's is there for its offset, which is not a whole number of hours.
    for (const char* name : {"Europe/Berlin", "Europe/Moscow", "America/St_Johns", "UTC"}) {
        SCOPED_TRACE(name);
        KORVALIN_ZONE_SCOPE(zone, name);
        // Steps of 5 hours drift through the hours of the day, since 5 does not divide 24. The odd
        // start makes the nearby instants cross boundaries: 00:17:03.987 plus 16 ms falls in the
        // next second, and minus 20 s falls in the previous minute.
        for (UtcTime t = utc(2026, 1, 1, 0, 17, 3) + milliseconds{987};
             t < utc(2027, 1, 1, 0, 0, 0); t += hours{5}) {
            const LocalZone taken = local_zone_at(t);
            for (const UtcTime nearby : {t, t + milliseconds{16}, t - seconds{20}}) {
                // A clock change lies between the two instants, and there a zone taken earlier is
                // not expected to agree.
                if (local_zone_at(nearby).utc_offset_s != taken.utc_offset_s) continue;
                ASSERT_TRUE(same_fields(to_local(nearby, taken), to_local(nearby)))
                    << format_local(nearby, "%F %T %z");
            }
        }
    }
    KORVALIN_ZONE_SCOPE(zone, "Europe/Berlin");
    // The last second of Berlin's summer time. One second later the zone taken here still adds two
    // hours and reads 3, while the system already reads 2.
    const LocalZone summer = local_zone_at(utc(2026, 10, 25, 0, 59, 59));
    EXPECT_EQ(summer.utc_offset_s, 7200);
    EXPECT_EQ(to_local(utc(2026, 10, 25, 1, 0, 0), summer).hour, 3);
    EXPECT_EQ(to_local(utc(2026, 10, 25, 1, 0, 0)).hour, 2);
}

// Every hour of a year with both clock changes: reading an instant's wall clock
// back gives the instant again (one of the two in the repeated hour).
TEST_F(LocalTimeTest, WallClockRoundTripsThroughAYear) {
    for (const char* name : {"Europe/Berlin", "Europe/Moscow", "UTC"}) {
        SCOPED_TRACE(name);
        KORVALIN_ZONE_SCOPE(zone, name);
        for (UtcTime t = utc(2026, 1, 1, 0, 17, 3); t < utc(2027, 1, 1, 0, 0, 0); t += hours{1}) {
            const LocalToUtc r = local_to_utc(to_local(t));
            // The reading came from a real instant, so it can never fall into a gap.
            ASSERT_NE(r.kind, LocalTimeKind::Nonexistent) << format_local(t, "%F %T %z");
            // In Berlin, 00:17:03 and 01:17:03 UTC on 25 October both read 02:17:03. The first has
            // to come back as earliest and the second as latest; elsewhere the two are equal.
            ASSERT_TRUE(r.earliest == t || r.latest == t) << format_local(t, "%F %T %z");
        }
    }
}

TEST_F(LocalTimeTest, FormatPatterns) {
    struct Case {
        const char* zone;
        const char* pattern;
        const char* expected;
    };
    // The fraction 45,678,900 ns shows padding and truncation: three digits give .045 with its
    // leading zero, and six give .045678, where rounding would give .045679.
    const UtcTime t = utc(2026, 5, 13, 7, 5, 9) + nanoseconds{45'678'900};
    // %.3f, %.6f and %.9f write the decimal point themselves. Whatever is not a known pattern is
    // copied as it stands, such as %K, %.0f or a lone % at the end. In "%%.3f" the doubled sign is
    // consumed first, so ".3f" remains plain text.
    const Case cases[] = {
        {"UTC", "%Y-%m-%d", "2026-05-13"},
        {"UTC", "%H:%M:%S", "07:05:09"},
        {"UTC", "%F %T", "2026-05-13 07:05:09"},
        {"UTC", "[%H:%M:%S%.3f]", "[07:05:09.045]"},
        {"UTC", "%.6f|%.9f", ".045678|.045678900"},
        {"UTC", "%a %A %b %B %e", "Wed Wednesday May May 13"},
        {"UTC", "%y %C %j %u %w %D %R", "26 20 133 3 3 05/13/26 07:05"},
        {"UTC", "%I %p %z", "07 AM +0000"},
        {"Europe/Moscow", "%d.%m.%Y %H:%M %z", "13.05.2026 10:05 +0300"},
        {"Europe/Berlin", "%T %z", "09:05:09 +0200"},
        {"UTC", "100%% %K %.x %", "100% %K %.x %"},
        {"UTC", "%%.3f %.0f %.3", "%.3f %.0f %.3"},
        {"UTC", "track-%Y%m%d.csv", "track-20260513.csv"},
        {"UTC", "", ""},
        // The patterns the program uses: a file-name stamp, a data-log time, test traces.
        {"Europe/Moscow", "%Y-%m-%d_%H-%M-%S", "2026-05-13_10-05-09"},
        {"Europe/Berlin", "%H:%M:%S%.3f", "09:05:09.045"},
        {"Europe/Berlin", " %F %T", " 2026-05-13 09:05:09"},
        {"Europe/Moscow", "%F %T %z", "2026-05-13 10:05:09 +0300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.pattern);
        KORVALIN_ZONE_SCOPE(zone, c.zone);
        EXPECT_EQ(format_local(t, c.pattern), c.expected);
    }
}

// Makes Russian the C and the C++ global locale, and classic again when the test ends.
class RussianLocale {
  public:
    RussianLocale() {
        try {
            // std::locale throws std::runtime_error when the system lacks this locale. The global
            // locale is then unchanged, and active() tells the test to skip.
            std::locale::global(std::locale("ru_RU.UTF-8"));  // sets the C locale too
            active_ = true;
        } catch (const std::runtime_error&) {
            active_ = false;
        }
    }
    // Sets classic whatever was global before, and does so even if Russian was never active.
    ~RussianLocale() { std::locale::global(std::locale::classic()); }
    RussianLocale(const RussianLocale&) = delete;
    RussianLocale& operator=(const RussianLocale&) = delete;
    bool active() const { return active_; }

  private:
    bool active_ = false;
};

TEST_F(LocalTimeTest, FormatIgnoresTheProcessLocale) {
    // Has to live until the last format_local call, since its destructor ends the Russian locale.
    const RussianLocale russian;
    if (!russian.active()) GTEST_SKIP() << "the ru_RU.UTF-8 locale is not installed";
    KORVALIN_ZONE_SCOPE(zone, "Europe/Moscow");
    const UtcTime t = utc(2026, 5, 13, 7, 5, 9) + milliseconds{45};
    // A Russian locale would write "Ср мая", group the year as "2 026" and use a decimal comma.
    EXPECT_EQ(format_local(t, "%a %b %Y %H:%M:%S%.3f %p"), "Wed May 2026 10:05:09.045 AM");
}

#ifdef _WIN32
// The zone of the Windows API, which wine takes from TZ when a process starts:
// tests/cross/windows_tests.sh runs this test once more under
// TZ=Europe/Berlin with KORVALIN_EXPECT_CENTRAL_EUROPE set, and then a zone
// with other rules is a failure, not a skip.
TEST(LocalTimeWindowsZoneTest, CentralEuropeanGapAndOverlap) {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    // Windows counts these in minutes to be added to local time to get UTC, so a Bias of -60 is
    // UTC+1, and a further -60 in summer makes it UTC+2. Of the change dates only the months,
    // March and October, are compared.
    const bool central_european = zone.Bias == -60 && zone.DaylightBias == -60 &&
                                  zone.DaylightDate.wMonth == 3 && zone.StandardDate.wMonth == 10;
    if (!central_european) {
        if (std::getenv("KORVALIN_EXPECT_CENTRAL_EUROPE")) FAIL() << "the zone is not UTC+1/+2";
        GTEST_SKIP() << "needs a Central European zone (wine: TZ=Europe/Berlin)";
    }
    struct Case {
        const char* name;
        LocalDateTime local;
        LocalTimeKind kind;
        UtcTime earliest;
        UtcTime latest;
    };
    // The same Berlin readings and instants as in the table of WallClockReadingToUtc, this time
    // without a zone scope, because the system's own zone applies.
    const Case cases[] = {
        {"spring-forward gap", wall(2026, 3, 29, 2, 30, 0), LocalTimeKind::Nonexistent,
         utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 1, 0, 0)},
        {"last second before the gap", wall(2026, 3, 29, 1, 59, 59), LocalTimeKind::Unique,
         utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 0, 59, 59)},
        {"first second after the gap", wall(2026, 3, 29, 3, 0, 0), LocalTimeKind::Unique,
         utc(2026, 3, 29, 1, 0, 0), utc(2026, 3, 29, 1, 0, 0)},
        {"fall-back overlap", wall(2026, 10, 25, 2, 30, 0), LocalTimeKind::Ambiguous,
         utc(2026, 10, 25, 0, 30, 0), utc(2026, 10, 25, 1, 30, 0)},
        {"summer", wall(2026, 7, 1, 12, 0, 0), LocalTimeKind::Unique, utc(2026, 7, 1, 10, 0, 0),
         utc(2026, 7, 1, 10, 0, 0)},
        {"winter", wall(2026, 1, 15, 12, 0, 0), LocalTimeKind::Unique, utc(2026, 1, 15, 11, 0, 0),
         utc(2026, 1, 15, 11, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalToUtc r = local_to_utc(c.local);
        EXPECT_EQ(kind_name(r.kind), kind_name(c.kind));
        EXPECT_EQ(r.earliest, c.earliest);
        EXPECT_EQ(r.latest, c.latest);
    }
    // Both readings of the repeated hour, with their offsets.
    EXPECT_EQ(to_local(utc(2026, 10, 25, 0, 30, 0)).utc_offset_s, 7200);
    // The same wall time as the line above but an hour later, so only the offset, now 3600, tells
    // the two apart.
    EXPECT_EQ(to_local(utc(2026, 10, 25, 1, 30, 0)).utc_offset_s, 3600);
    EXPECT_EQ(to_local(utc(2026, 10, 25, 1, 30, 0)).hour, 2);
}
#endif  // _WIN32

}  // namespace
}  // namespace korvalin::local_time_test
