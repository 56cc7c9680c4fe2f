/*
 * Feeds NMEA 0183 lines and bare positions to GpsState and checks what remains in its public
 * fields, from the checksum gate through field parsing and the jump filter to the smoothing of a
 * boat at rest. The tests build a fresh state, apply lines in time order and pass the arrival time
 * in themselves, so nothing depends on the real clock. Most are tables of cases whose name or
 * input goes into SCOPED_TRACE, so a failure names its row. Coordinate parsing and the distance
 * formula are also tested on their own, and the last test replays whole receiver logs.
 */
#include "gnss/nmea.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "geo/geodesy.h"
#include "test_support.h"

namespace korvalin::nmea_test {
namespace {

using namespace std::chrono_literals;

// Arrival times are counted from here and handed to GpsState. The time inside a sentence does not
// set last_line_at: GGA lines stamped 094736 are still expected to arrive at t0.
const UtcTime t0 = UtcTime{} + 1'704'110'400s;  // 2024-01-01T12:00:00Z

constexpr double degree_tolerance = 1e-9;  // about 0.1 mm

using testing::with_checksum;

// The body is what the checksum covers, without '$', '*' and the sum. ChecksumGate wraps it in
// different frames, so changing one character here means recomputing the 15 in sample_rmc, and
// also the 15, 16 and 31 in that test's table.
constexpr std::string_view sample_body =
    "GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,";
constexpr std::string_view sample_rmc =
    "$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15";
// The coordinates of sample_body in degrees: 5616.1234 is 56 degrees and 16.1234 minutes, so 56 +
// 16.1234 / 60 = 56.2687233; 04400.5678 gives 44 + 0.5678 / 60 = 44.0094633.
constexpr GeoPoint sample_point{56.268723333333334, 44.009463333333336};

// An unchecked RMC (no '*') with the given texts.
std::string rmc(std::string_view lat, std::string_view lon, std::string_view speed) {
    // Time, status, course and date are fixed, and the hemispheres are N and E, so callers pass
    // only digits for the coordinates. An empty speed is allowed and yields a sentence whose speed
    // is unknown.
    return fmt::format("$GPRMC,120000,A,{},N,{},E,{},123.4,010124,,", lat, lon, speed);
}

// The lines applied one second apart from t0.
GpsState replay(const std::vector<std::string>& lines) {
    GpsState state;
    // The first line arrives at t0 and line n at t0 + (n - 1) s. Tests that go on with the
    // returned state must continue from there: after three lines the next free second is t0 + 3s.
    UtcTime now = t0;
    for (const std::string& line : lines) {
        state.apply_line(line, now);
        now += 1s;
    }
    return state;
}

void expect_point(const std::optional<GeoPoint>& actual, const std::optional<GeoPoint>& expected) {
    // ASSERT_EQ leaves only this helper, not the calling test, but that is enough to keep the
    // lines below from dereferencing an empty optional. Two empty values count as a match.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected) return;
    EXPECT_NEAR(actual->lat, expected->lat, degree_tolerance);
    EXPECT_NEAR(actual->lon, expected->lon, degree_tolerance);
}

TEST(NmeaTest, SampleRmcSetsTheFix) {
    GpsState state;
    state.apply_line(sample_rmc, t0);
    ASSERT_TRUE(state.position);
    EXPECT_NEAR(state.position->lat, 56.268723, 1e-6);
    EXPECT_NEAR(state.position->lon, 44.009463, 1e-6);
    EXPECT_EQ(state.speed_knots, 0.5f);
    EXPECT_EQ(state.course_deg, 123.4f);
    EXPECT_EQ(state.fix_kind, FixKind::Gps);
    EXPECT_EQ(state.position_outcome, PositionOutcome::Accepted);
    EXPECT_EQ(state.last_line_at, t0);
    EXPECT_EQ(state.last_fix_at, t0);
    // A first fix has no earlier one to be measured against, so there is no jump distance. HDOP
    // and satellites stay empty because RMC does not carry them; they come from GGA.
    EXPECT_FALSE(state.last_jump_m);
    EXPECT_FALSE(state.hdop);
    EXPECT_FALSE(state.satellites);
}

TEST(NmeaTest, ChecksumGate) {
    const std::string body(sample_body);
    // From a B&G Zeus 9 capture; its checksum has a letter.
    const std::string zeus = "GPRMC,094737,A,5251.0093,N,00518.8170,E,5.6,230.5,200818,1.4,E,A";
    struct Case {
        const char* name;
        std::string line;
        bool accepted;
    };
    // The tail after '*' is read as a hexadecimal number of any length with at most one leading
    // plus, and its whole value must equal the sum: 0015 passes, while 115 is 0x115 and fails
    // although its low byte is 0x15. Leading dollars are left out of the sum; counting one more
    // '$' (0x24) would turn 0x15 into 0x31, which is the refused row. A line without '$' or
    // without '*' is not checked at all.
    const Case cases[] = {
        {"correct", "$" + body + "*15", true},
        {"wrong", "$" + body + "*16", false},
        {"upper-case letter", "$" + zeus + "*1F", true},
        {"lower-case letter", "$" + zeus + "*1f", true},
        {"star with nothing after it", "$" + body + "*", false},
        {"single plus", "$" + body + "*+15", true},
        {"two pluses", "$" + body + "*++15", false},
        {"lone plus", "$" + body + "*+", false},
        {"minus", "$" + body + "*-15", false},
        {"leading zeros", "$" + body + "*0015", true},
        {"above 255 with the right low byte", "$" + body + "*115", false},
        {"0x100", "$" + body + "*100", false},
        {"0x prefix", "$" + body + "*0x15", false},
        {"trailing character", "$" + body + "*15x", false},
        {"blank inside the tail", "$" + body + "*1 5", false},
        {"second star", "$" + body + "*15*", false},
        {"damaged body", "$GPRMC,120000,A,5616.1235,N,04400.5678,E,0.5,123.4,010124,,*15", false},
        {"no star: unchecked", "$" + body, true},
        {"no dollar: unchecked", body + "*00", true},
        {"surrounding ASCII white space", " \t$" + body + "*15\r\n", true},
        {"no-break and ideographic spaces", "\u00A0$" + body + "*15\u3000", true},
        {"next line and hair space", "\u200A$" + body + "*15\u0085", true},
        {"wrong sum behind a no-break space", "\u00A0$" + body + "*16", false},
        {"zero-width space is not white space", "$" + body + "*15\u200B", false},
        {"invalid UTF-8 byte at the end", "$" + body + "*15\xFF", false},
        {"cut-off no-break space at the end", "$" + body + "*15\xC2", false},
        // Some receivers write "$$GNRMC,…", summed from the last '$'.
        {"doubled dollar", "$$" + body + "*15", true},
        {"tripled dollar", "$$$" + body + "*15", true},
        {"doubled dollar, wrong sum", "$$" + body + "*16", false},
        {"doubled dollar counted in the sum", "$$" + body + "*31", false},
        {"doubled dollar unchecked", "$$" + body, true},
        {"dollar inside the body counts", "$$" + body + "$*15", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpsState state;
        state.apply_line(c.line, t0);
        // Arrival time, position and fix kind are checked together because a refused line must
        // leave the whole state untouched. An accepted one sets all three, since both bodies in
        // the table are valid RMC sentences with status A.
        EXPECT_EQ(state.last_line_at.has_value(), c.accepted);
        EXPECT_EQ(state.position.has_value(), c.accepted);
        EXPECT_EQ(state.fix_kind, c.accepted ? FixKind::Gps : FixKind::NoFix);
    }
}

TEST(NmeaTest, SentencesUpdateTheirFields) {
    // The state wanted after the last line of a case. The defaults equal a state that no sentence
    // has touched, so a row ending in {} says the line was ignored. The outcome tells that apart
    // from a void sentence: ignored leaves Unknown, void gives NoFix.
    struct Expected {
        std::optional<GeoPoint> position;
        std::optional<float> speed_knots;
        std::optional<float> course_deg;
        std::optional<float> hdop;
        std::optional<std::uint8_t> satellites;
        FixKind fix_kind = FixKind::NoFix;
        PositionOutcome outcome = PositionOutcome::Unknown;
    };
    const std::string sample(sample_rmc);
    const GeoPoint south_west{-sample_point.lat, -sample_point.lon};
    // 5251.0094 and 00518.8172 in degrees: 52 + 51.0094 / 60 and 5 + 18.8172 / 60.
    const GeoPoint zeus{52.85015666666667, 5.31362};
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Expected expected;
    };
    // Field counts include the sentence name, so the shortest full RMC has 10 fields, GGA 8 and
    // VTG 6. Too few fields act differently by kind: a short RMC counts as void and sets NoFix, a
    // short GGA changes nothing, and a short VTG still updates the course if it has a second
    // field. Rows that start with the sample show what a later line keeps and what it clears; an
    // empty speed field clears the speed, while empty coordinates keep the position.
    const Case cases[] = {
        {"RMC status V keeps position, speed and course",
         {sample, "$GPRMC,120001,V,5616.2000,N,04400.6000,E,3.0,10.0,010124,,"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::NoFix, PositionOutcome::NoFix}},
        {"RMC with 9 fields is void",
         {sample, "$GPRMC,120001,A,5616.2000,N,04400.6000,E,3.0,10.0"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::NoFix, PositionOutcome::NoFix}},
        {"RMC with exactly 10 fields",
         {"$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"RMC with many more fields",
         {"$GNRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,,A,V,1,2,3,4,5,6,7,8,9"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"RMC without talker, leading dollars removed",
         {"$$$RMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"RMC south and west",
         {"$GPRMC,120000,A,5616.1234,S,04400.5678,W,0.5,123.4,010124,,"},
         {south_west, 0.5f, 123.4f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"RMC lower-case hemispheres do not negate",
         {"$GPRMC,120000,A,5616.1234,s,04400.5678,w,0.5,123.4,010124,,"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"RMC empty speed and course",
         {sample, "$GPRMC,120001,A,5616.1234,N,04400.5678,E,,,010124,,"},
         {sample_point, {}, {}, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"RMC two-character latitude: no position, fix kind untouched",
         {"$GPRMC,120000,A,56,N,04400.5678,E,0.5,123.4,010124,,"},
         {{}, 0.5f, 123.4f, {}, {}, FixKind::NoFix, PositionOutcome::Unknown}},
        {"RMC three-character longitude: no position",
         {"$GPRMC,120000,A,5616.1234,N,044,E,0.5,123.4,010124,,"},
         {{}, 0.5f, 123.4f, {}, {}, FixKind::NoFix, PositionOutcome::Unknown}},
        {"RMC empty coordinates after a fix keep it",
         {sample, "$GPRMC,120001,A,,,,,2.0,45.0,010124,,"},
         {sample_point, 2.0f, 45.0f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"text after the star is no field",
         {"GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5*,123.4,010124,,"},
         {{}, {}, {}, {}, {}, FixKind::NoFix, PositionOutcome::NoFix}},
        {"GGA with 9 fields",
         {"$GPGGA,094736,5251.0094,N,00518.8172,E,2,12,0.60"},
         {zeus, {}, {}, 0.6f, 12, FixKind::Dgps, PositionOutcome::Accepted}},
        {"GGA with exactly 8 fields clears HDOP",
         {"$GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,",
          "$GPGGA,094737,5251.0094,N,00518.8172,E,1,11"},
         {zeus, {}, {}, {}, 11, FixKind::Gps, PositionOutcome::Accepted}},
        {"GGA with 7 fields changes nothing",
         {"$GPGGA,094736,5251.0094,N,00518.8172,E,1"},
         {{}, {}, {}, {}, {}, FixKind::NoFix, PositionOutcome::Unknown}},
        {"GGA quality 1 with empty coordinates",
         {"$GPGGA,094736,,,,,1,05,1.2,,,,,,"},
         {{}, {}, {}, 1.2f, 5, FixKind::Gps, PositionOutcome::Unknown}},
        {"GGA without fix keeps position, speed and course",
         {sample, "$GPGGA,094736,5251.0094,N,00518.8172,E,0,03,9.9,,,,,,"},
         {sample_point, 0.5f, 123.4f, 9.9f, 3, FixKind::NoFix, PositionOutcome::NoFix}},
        {"GGA unparsable HDOP",
         {"$GPGGA,094736,5251.0094,N,00518.8172,E,6,04,x"},
         {zeus, {}, {}, {}, 4, FixKind::Estimated, PositionOutcome::Accepted}},
        {"VTG with 10 fields",
         {sample, "$GPVTG,230.5,T,229.1,M,5.6,N,10.4,K,A"},
         {sample_point, 5.6f, 230.5f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"VTG with exactly 6 fields",
         {sample, "$GPVTG,230.5,T,229.1,M,5.6"},
         {sample_point, 5.6f, 230.5f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"VTG with 3 fields: course only",
         {sample, "$GPVTG,230.5,T"},
         {sample_point, 0.5f, 230.5f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"VTG with 2 fields: course only",
         {sample, "$GPVTG,230.5"},
         {sample_point, 0.5f, 230.5f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"VTG with 1 field changes nothing",
         {sample, "$GPVTG"},
         {sample_point, 0.5f, 123.4f, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"VTG empty fields clear speed and course",
         {sample, "$GPVTG,,T,,M,,N,,K,N*2C"},
         {sample_point, {}, {}, {}, {}, FixKind::Gps, PositionOutcome::Accepted}},
        {"name of two characters is no sentence",
         {"$MC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,"},
         {}},
        {"name must end in the kind",
         {"$GPRMCX,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,,,"},
         {}},
        {"kind is case-sensitive", {"$gprmc,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,,,"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpsState state = replay(c.lines);
        expect_point(state.position, c.expected.position);
        EXPECT_EQ(state.speed_knots, c.expected.speed_knots);
        EXPECT_EQ(state.course_deg, c.expected.course_deg);
        EXPECT_EQ(state.hdop, c.expected.hdop);
        EXPECT_EQ(state.satellites, c.expected.satellites);
        EXPECT_EQ(state.fix_kind, c.expected.fix_kind);
        EXPECT_EQ(state.position_outcome, c.expected.outcome);
        // Ignored sentences count as arrivals too, so the time is always that of the last line.
        // The size is unsigned, so a case needs at least one line; with none, the subtraction
        // would wrap around.
        EXPECT_EQ(state.last_line_at, t0 + (c.lines.size() - 1) * 1s);
    }
}

TEST(NmeaTest, GgaQualityGivesTheFixKind) {
    struct Case {
        std::string_view quality;
        FixKind fix_kind;
    };
    // Only the exact texts 1, 2 and 6 name a fix. The field is not read as a number here: +1 gives
    // NoFix, although a plus sign is accepted in the satellite count.
    const Case cases[] = {
        {"0", FixKind::NoFix},     {"1", FixKind::Gps},    {"2", FixKind::Dgps},
        {"3", FixKind::NoFix},     {"4", FixKind::NoFix},  {"5", FixKind::NoFix},
        {"6", FixKind::Estimated}, {"x", FixKind::NoFix},  {"", FixKind::NoFix},
        {"11", FixKind::NoFix},    {"+1", FixKind::NoFix},
    };
    for (const Case& c : cases) {
        const std::string line = with_checksum(fmt::format(
            "GPGGA,094736,5251.0094,N,00518.8172,E,{},12,0.60,-4,M,46.8,M,,", c.quality));
        SCOPED_TRACE(line);
        GpsState state;
        state.apply_line(line, t0);
        EXPECT_EQ(state.fix_kind, c.fix_kind);
        // Satellites and HDOP are taken whatever the quality says. Only the position depends on
        // it: the same valid coordinates are stored for 1, 2 and 6 and left out for the rest.
        EXPECT_EQ(state.satellites, 12);
        EXPECT_EQ(state.hdop, 0.6f);
        const bool fix = c.fix_kind != FixKind::NoFix;
        EXPECT_EQ(state.position.has_value(), fix);
        EXPECT_EQ(state.position_outcome, fix ? PositionOutcome::Accepted : PositionOutcome::NoFix);
    }
}

TEST(NmeaTest, SatellitesAreAnUnsigned8BitDecimal) {
    struct Case {
        std::string_view text;
        std::optional<std::uint8_t> satellites;
    };
    // The value must fit 0 to 255 after leading zeros, so 0255 is 255, while 256 becomes empty
    // instead of wrapping to 0. One plus is allowed; a minus, a blank, a letter or a decimal point
    // empties the whole field, with no partial result such as 12 from 12a.
    const Case cases[] = {
        {"12", 12},   {"+08", 8},    {"007", 7},  {"0", 0},
        {"255", 255}, {"0255", 255}, {"256", {}}, {"-1", {}},
        {"+", {}},    {"++1", {}},   {"", {}},    {"1 2", {}},
        {"0x1", {}},  {"12a", {}},   {"1.0", {}}, {"99999999999999999999", {}},
    };
    for (const Case& c : cases) {
        const std::string line =
            fmt::format("$GPGGA,094736,5251.0094,N,00518.8172,E,1,{},0.60", c.text);
        SCOPED_TRACE(line);
        GpsState state;
        state.apply_line(line, t0);
        EXPECT_EQ(state.satellites, c.satellites);
    }
}

TEST(NmeaTest, NumberFieldsReadAsDecimalFloats) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string_view text;
        std::optional<float> value;
    };
    // The text must be a number from end to end, or the field is empty. A number outside the range
    // of float is still a number: 1e39 becomes infinity and 1e-50 becomes zero. The range is
    // judged on the complete value, not the exponent alone: 100000e34 is 1e39 and overflows,
    // although 1e34 would fit.
    const Case cases[] = {
        {"5.6", 5.6f},
        {"+0.5", 0.5f},
        {"-1", -1.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"007", 7.0f},
        {"1e1", 10.0f},
        {"1E+1", 10.0f},
        {"25e-1", 2.5f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"inf", inf},
        {"+INF", inf},
        {"-Infinity", -inf},
        {"NaN", nan},
        {"-nan", nan},
        {"1e39", inf},
        {"-1e39", -inf},
        {"100000e34", inf},
        {"1e-50", 0.0f},
        {"0.001e-43", 0.0f},
        {"1e99999999999999999999", inf},
        {"", {}},
        {".", {}},
        {"e5", {}},
        {"1e", {}},
        {"1e+", {}},
        {"+", {}},
        {"-", {}},
        {"+-1", {}},
        {"--1", {}},
        {"0x1A", {}},
        {"nan(1)", {}},
        {"infi", {}},
        {"in", {}},
        {"1.5.2", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1_000", {}},
        {"1d", {}},
        {"\xEF\xBC\x91", {}},  // FULLWIDTH DIGIT ONE
    };
    for (const Case& c : cases) {
        // Speed in knots is the sixth field of VTG, counting the name. The line has no '*', so odd
        // bytes in the text under test reach the number parser without a checksum in the way.
        const std::string line = fmt::format("$GPVTG,0,T,,M,{},N", c.text);
        SCOPED_TRACE(line);
        GpsState state;
        state.apply_line(line, t0);
        ASSERT_EQ(state.speed_knots.has_value(), c.value.has_value());
        if (!c.value) continue;
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result. The sign of
        // a NaN is not looked at, which is why -nan expects the same as NaN.
        if (std::isnan(*c.value)) {
            EXPECT_TRUE(std::isnan(*state.speed_knots));
        } else {
            EXPECT_EQ(*state.speed_knots, *c.value);
        }
    }
}

TEST(NmeaTest, ParseLatLon) {
    struct Case {
        const char* name;
        std::string_view lat, ns, lon, ew;
        std::optional<GeoPoint> point;
    };
    // Latitude is cut after two bytes and longitude after three; the front is whole degrees and
    // the rest minutes, which must not be empty. So 560 is 56 degrees and 0 minutes, but 56 alone
    // is no position. A multi-byte character across the cut must give an empty result. The limits
    // of 90 and 180 degrees are inclusive: 9000.0000 passes, while 9000.0001 is about 90.0000017
    // and fails. Only exactly S and W negate.
    const Case cases[] = {
        {"north east", "5616.1234", "N", "04400.5678", "E", sample_point},
        {"south west", "5616.1234", "S", "04400.5678", "W",
         GeoPoint{-sample_point.lat, -sample_point.lon}},
        {"lower-case s and w keep the sign", "5616.1234", "s", "04400.5678", "w", sample_point},
        {"empty hemispheres keep the sign", "5616.1234", "", "04400.5678", "", sample_point},
        {"SS is not S", "5616.1234", "SS", "04400.5678", "E", sample_point},
        {"latitude of 2 characters", "56", "N", "04400.5678", "E", {}},
        {"latitude of 3 characters", "560", "N", "0440", "E", GeoPoint{56.0, 44.0}},
        {"longitude of 3 characters", "5616.1234", "N", "044", "E", {}},
        {"empty latitude", "", "N", "04400.5678", "E", {}},
        {"empty longitude", "5616.1234", "N", "", "E", {}},
        {"letters in the degrees", "5a16.1234", "N", "04400.5678", "E", {}},
        {"letters in the minutes", "5616.12x4", "N", "04400.5678", "E", {}},
        {"poles and the antimeridian", "9000.0000", "S", "18000.0000", "W",
         GeoPoint{-90.0, -180.0}},
        {"beyond the pole", "9000.0001", "N", "04400.5678", "E", {}},
        {"beyond the antimeridian", "5616.1234", "N", "18000.0001", "E", {}},
        {"minutes not a number", "56nan", "N", "04400.5678", "E", {}},
        {"infinite minutes", "56inf", "N", "04400.5678", "E", {}},
        {"minutes too small for a double read as zero", "561e-400", "N", "0440", "E",
         GeoPoint{56.0, 44.0}},
        {"non-ASCII character straddling the latitude cut",
         "5\u00E916.1234",
         "N",
         "04400.5678",
         "E",
         {}},
        {"non-ASCII character straddling the longitude cut",
         "5616.1234",
         "N",
         "04\u00E900.5678",
         "E",
         {}},
        {"non-ASCII character right after the cut", "56\u00E9", "N", "04400.5678", "E", {}},
        {"invalid UTF-8 in the minutes", "5616.\xFF", "N", "04400.5678", "E", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_point(parse_lat_lon(c.lat, c.ns, c.lon, c.ew), c.point);
    }
}

TEST(NmeaTest, DistanceIsEquirectangular) {
    // 0.01 degree of latitude: 0.01 * pi/180 * 6 371 000 m.
    EXPECT_NEAR(distance_m({56.0, 44.0}, {56.01, 44.0}), 1111.9492664, 1e-6);
    // 0.01 degree of longitude at 60 degrees north: half of that.
    EXPECT_NEAR(distance_m({60.0, 44.0}, {60.0, 44.01}), 555.9746332, 1e-6);
    // Exactly zero, with no tolerance: the same point twice leaves no rounding residue.
    EXPECT_EQ(distance_m(sample_point, sample_point), 0.0);
    // Both directions must agree. Taking the longitude scale from the first point alone would
    // break this, because the cosines of 56.00 and 56.01 degrees differ by far more than the few
    // units in the last place that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(distance_m({56.0, 44.0}, {56.01, 44.02}),
                     distance_m({56.01, 44.02}, {56.0, 44.0}));
}

// The receiver's flat-earth distance and the ruler's great circle lie on one
// sphere: over the hops the jump filter judges they agree to well under a millimetre.
TEST(NmeaTest, DistanceAgreesWithTheGreatCircleOverShortHops) {
    // The three hops are about 334 m north, 308 m east and 381 m to the south-west, so they cover
    // both axes, a diagonal and both sides of the filter's distance limit.
    const GeoPoint from{56.3287, 44.0020};
    for (const GeoPoint to :
         {GeoPoint{56.3317, 44.0020}, GeoPoint{56.3287, 44.0070}, GeoPoint{56.3257, 43.9990}}) {
        SCOPED_TRACE(fmt::format("{} {}", to.lat, to.lon));
        EXPECT_NEAR(distance_m(from, to), haversine_m(from, to), 1e-4);
    }
}

// `p` moved by `north_m` metres, by the inverse of the flat-earth distance.
GeoPoint moved_north(GeoPoint p, double north_m) {
    // Degrees to radians times the same earth radius that distance_m is tested with, about 111 195
    // m per degree. With another radius the expected jump lengths in JumpFilter would miss their
    // tolerance. A negative north_m moves south.
    constexpr double metres_per_degree = 0.017453292519943295 * 6371000.0;
    return {p.lat + north_m / metres_per_degree, p.lon};
}

TEST(NmeaTest, JumpFilter) {
    struct Case {
        const char* name;
        double north_m;
        std::chrono::milliseconds delay;
        bool accepted;
    };
    // A hop is refused only if it is both long and fast. The rows close in on a length of 350 m
    // (349 passes at once, 351 does not) and a speed of 8 m/s: 1000 m takes 125 s at that speed,
    // so 124 s is refused and 126 s accepted. 9000 m in 1000 s is 9 m/s, in 1200 s 7.5 m/s. When
    // the clock stands still or goes back, the length alone decides.
    const Case cases[] = {
        {"1000 m after 2 s", 1000.0, 2s, false},
        {"1000 m after 124 s", 1000.0, 124s, false},
        {"1000 m after 126 s", 1000.0, 126s, true},
        {"1000 m after 200 s", 1000.0, 200s, true},
        {"1000 m with the clock gone back", 1000.0, -10s, false},
        {"300 m at the same instant", 300.0, 0s, true},
        {"300 m with the clock gone back", 300.0, -10s, true},
        {"349 m at once", 349.0, 0s, true},
        {"351 m within half a second", 351.0, 500ms, false},
        {"400 m after 60 s", 400.0, 60s, true},
        {"9 km south after 1000 s", -9000.0, 1000s, false},
        {"9 km south after 1200 s", -9000.0, 1200s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpsState state;
        state.accept_position(sample_point, t0);
        const GeoPoint point = moved_north(sample_point, c.north_m);
        state.accept_position(point, t0 + c.delay);
        if (c.accepted) {
            EXPECT_EQ(state.position, point);
            // The fix time is the one passed in, even if it lies before the previous one: 300 m
            // with the clock gone back leaves it at t0 - 10 s.
            EXPECT_EQ(state.last_fix_at, t0 + c.delay);
            EXPECT_EQ(state.position_outcome, PositionOutcome::Accepted);
            EXPECT_FALSE(state.last_jump_m);
            EXPECT_FALSE(state.refused_position);
        } else {
            // A refusal keeps the old position and its time, and stores the refused point and its
            // distance separately, so both remain available to the caller. The distance is
            // unsigned, hence the abs for the southward rows.
            EXPECT_EQ(state.position, sample_point);
            EXPECT_EQ(state.last_fix_at, t0);
            EXPECT_EQ(state.position_outcome, PositionOutcome::Jump);
            ASSERT_TRUE(state.last_jump_m);
            EXPECT_NEAR(*state.last_jump_m, std::abs(c.north_m), 1e-6);
            EXPECT_EQ(state.refused_position, point);
        }
    }
}

// After a long refusal the operator may know better than the filter.
TEST(NmeaTest, TheOperatorsAcceptanceTakesTheNextFixOnly) {
    GpsState state;
    state.accept_position(sample_point, t0);
    const GeoPoint far = moved_north(sample_point, 2800.0);
    state.accept_position(far, t0 + 1s);
    ASSERT_EQ(state.position_outcome, PositionOutcome::Jump);
    // The flag is set from outside and used up by the next accepted position. Without it, 2800 m
    // within 2 s would be refused again.
    state.accept_next_position = true;
    state.accept_position(far, t0 + 2s);
    EXPECT_EQ(state.position_outcome, PositionOutcome::Accepted);
    EXPECT_EQ(state.position, far);
    EXPECT_FALSE(state.refused_position);
    EXPECT_FALSE(state.accept_next_position);
    // The way back is the same 2800 m in one second. Its refusal shows that the flag covered one
    // fix only and that the filter now measures from the newly accepted point.
    state.accept_position(sample_point, t0 + 3s);  // the filter is back
    EXPECT_EQ(state.position_outcome, PositionOutcome::Jump);
    EXPECT_EQ(state.position, far);
}

TEST(NmeaTest, RefusalDoesNotAdvanceTheLastFix) {
    GpsState state;
    state.accept_position(sample_point, t0);
    const GeoPoint far = moved_north(sample_point, 1000.0);
    // 1000 m in 100 s is 10 m/s, over the limit. Had this refusal moved last_fix_at, the next
    // attempt would be judged over 30 s, or 33 m/s, and a receiver that keeps reporting the new
    // place could stay refused for good.
    state.accept_position(far, t0 + 100s);
    EXPECT_EQ(state.position_outcome, PositionOutcome::Jump);
    EXPECT_EQ(state.last_fix_at, t0);
    // 30 s after the refusal, but 130 s after the last accepted fix: under 8 m/s.
    state.accept_position(far, t0 + 130s);
    EXPECT_EQ(state.position_outcome, PositionOutcome::Accepted);
    EXPECT_EQ(state.position, far);
    EXPECT_EQ(state.last_fix_at, t0 + 130s);
    EXPECT_FALSE(state.last_jump_m);
}

TEST(NmeaTest, RefusedRmcStillReportsAGpsFixAndDropsTheAnchor) {
    GpsState state;
    state.apply_line(rmc("5616.1234", "04400.5678", "0.3"), t0);
    ASSERT_TRUE(state.smoothing_anchor);
    // 0.6 minutes of latitude north, 1112 m, two seconds later.
    state.apply_line(rmc("5616.7234", "04400.5678", "0.3"), t0 + 2s);
    EXPECT_EQ(state.position_outcome, PositionOutcome::Jump);
    // The fix kind follows the sentence, which is valid, and the outcome follows the filter. A
    // reader of the state needs both to tell a refused position from a receiver without a fix.
    EXPECT_EQ(state.fix_kind, FixKind::Gps);
    EXPECT_EQ(state.position, sample_point);
    EXPECT_EQ(state.last_fix_at, t0);
    EXPECT_EQ(state.last_line_at, t0 + 2s);
    EXPECT_FALSE(state.smoothing_anchor);
    ASSERT_TRUE(state.last_jump_m);
    EXPECT_NEAR(*state.last_jump_m, 1111.95, 0.01);
}

// Kept as texts so that the same digits can go into a sentence and through parse_lat_lon, which
// gives the expected point with identical rounding.
constexpr std::string_view sample_lat = "5616.1234";
constexpr std::string_view sample_lon = "04400.5678";
constexpr std::string_view east_lon = "04400.5775";  // 9.98 m east of the sample

TEST(NmeaTest, StationarySmoothing) {
    const GeoPoint east = *parse_lat_lon(sample_lat, "N", east_lon, "E");
    const double step_m = distance_m(sample_point, east);
    ASSERT_NEAR(step_m, 10.0, 0.05);
    struct Case {
        const char* name;
        std::string_view speed;
        bool smoothed;
    };
    // Smoothing applies up to 0.85 knots and when the speed is unknown. The limit must be a float
    // like the parsed speed: 0.85 as a float is about 0.85000002, so against a double 0.85 it
    // would count as moving and this row would fail.
    const Case cases[] = {
        {"0.3 kn", "0.3", true},     {"0.85 kn, compared as a 32-bit float", "0.85", true},
        {"speed unknown", "", true}, {"0.86 kn", "0.86", false},
        {"1 kn", "1.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpsState state =
            replay({rmc(sample_lat, sample_lon, c.speed), rmc(sample_lat, east_lon, c.speed)});
        ASSERT_TRUE(state.position);
        if (c.smoothed) {
            // The shown position moves 16 % of the way from the anchor to the new fix: 0.16 * 9.98
            // m is about 1.6 m. The first check pins the length in metres, the second the exact
            // share.
            EXPECT_NEAR(distance_m(sample_point, *state.position), 1.6, 0.01);
            EXPECT_NEAR(distance_m(sample_point, *state.position), 0.16 * step_m, 1e-6);
            EXPECT_NEAR(state.position->lat, sample_point.lat, 1e-12);
            EXPECT_GT(state.position->lon, sample_point.lon);
            // The anchor moves along with the shown position, so the next pull starts from there
            // and not from the first fix.
            EXPECT_EQ(state.smoothing_anchor, state.position);
        } else {
            // Above the limit the fix is shown as received, and no anchor is left over from
            // earlier lines.
            EXPECT_EQ(state.position, east);
            EXPECT_FALSE(state.smoothing_anchor);
        }
    }
}

TEST(NmeaTest, EveryLineWithTheFixPullsAgain) {
    const GeoPoint east = *parse_lat_lon(sample_lat, "N", east_lon, "E");
    // RMC and GGA report the same fix, and each pulls once. The GGA has no speed field, so the 0.3
    // knots from the RMC still hold.
    GpsState state = replay({
        rmc(sample_lat, sample_lon, "0.3"),
        rmc(sample_lat, east_lon, "0.3"),
        fmt::format("$GPGGA,120001,{},N,{},E,1,08,0.9", sample_lat, east_lon),
    });
    ASSERT_TRUE(state.position);
    const double pulled_m = distance_m(sample_point, *state.position);
    // Each pull leaves 84 % of the remaining distance, so two leave 0.84 * 0.84 = 0.7056 and the
    // shown point has covered 0.2944 of the step, about 2.9 m.
    EXPECT_NEAR(pulled_m, (1.0 - 0.84 * 0.84) * distance_m(sample_point, east), 1e-6);

    // A line without a position leaves the shown one where it is.
    state.apply_line("$GPGSV,1,1,04,15,00,000,44,17,00,000,37,24,00,000,40,28,00,000,46*71",
                     t0 + 3s);
    EXPECT_NEAR(distance_m(sample_point, *state.position), pulled_m, 1e-6);

    // A void RMC drops the anchor; the position stays.
    state.apply_line("$GPRMC,120004,V,,,,,,,010124,,", t0 + 4s);
    EXPECT_FALSE(state.smoothing_anchor);
    EXPECT_NEAR(distance_m(sample_point, *state.position), pulled_m, 1e-6);
}

TEST(NmeaTest, FarAcceptedFixResetsTheAnchor) {
    // 0.8747 minutes of longitude is 900 m east here; 200 s later the jump
    // filter lets it through (4.5 m/s).
    const std::string_view far_lon = "04401.4425";
    const std::string_view further_lon = "04401.4522";  // 10 m further east
    const GeoPoint far = *parse_lat_lon(sample_lat, "N", far_lon, "E");
    const GeoPoint further = *parse_lat_lon(sample_lat, "N", further_lon, "E");
    ASSERT_NEAR(distance_m(sample_point, far), 900.0, 1.0);

    GpsState state;
    state.apply_line(rmc(sample_lat, sample_lon, "0.3"), t0);
    state.apply_line(rmc(sample_lat, far_lon, "0.3"), t0 + 200s);
    // The reported speed is still 0.3 knots, so plain smoothing would show a point only 0.16 * 900
    // = 144 m along the way. A fix this far off is shown as it is and becomes the new anchor.
    EXPECT_EQ(state.position, far);
    EXPECT_EQ(state.smoothing_anchor, far);
    state.apply_line(rmc(sample_lat, further_lon, "0.3"), t0 + 201s);
    ASSERT_TRUE(state.position);
    // The following small step is smoothed again, measured from the far point: 16 % of about 10 m.
    EXPECT_NEAR(distance_m(far, *state.position), 0.16 * distance_m(far, further), 1e-6);
}

TEST(NmeaTest, AnyLinePastTheGateCountsAsArrival) {
    // None of these lines carries usable data, yet each must refresh the arrival time and leave
    // the fix alone. The binary row gives its length of 14 because it contains a zero byte, at
    // which a plain literal would end. The row of 100 000 dollars has nothing left once the
    // leading ones are removed.
    const std::string lines[] = {
        "",
        " \r\n",
        "\u3000\u00A0",
        "hello",
        "*",
        ",,,,,,,,,,,,",
        "$GPGSV,1,1,00,,,,,,,,,,,,,,,,*79",
        std::string("\xFF\xFE\0bin\x80\xC0 noise", 14),
        std::string(100'000, '$'),
    };
    for (const std::string& line : lines) {
        // Cut to 40 bytes so that the longest row does not flood a failure message.
        SCOPED_TRACE(line.substr(0, 40));
        GpsState state;
        state.apply_line(sample_rmc, t0);
        state.apply_line(line, t0 + 1s);
        EXPECT_EQ(state.last_line_at, t0 + 1s);
        EXPECT_EQ(state.last_fix_at, t0);
        expect_point(state.position, sample_point);
        EXPECT_EQ(state.speed_knots, 0.5f);
        EXPECT_EQ(state.fix_kind, FixKind::Gps);
        EXPECT_EQ(state.position_outcome, PositionOutcome::Accepted);
    }
}

// Receiver captures from the GPSD project's regression suite; lines 0.1 s apart.
TEST(NmeaTest, RealCapturesEndWhereTheReceiverWas) {
    struct Case {
        const char* file;
        GeoPoint last_fix;
        int damaged_lines;  // checksum mismatch, counted independently
    };
    const Case cases[] = {
        {"bundg_zeus_9.log", {52.847893, 5.308492}, 0},
        {"gpsdf.log", {44.068783, -121.314069}, 46},
        {"quectel-eg25-g.log", {36.763804, 31.410876}, 0},
        {"quectel-l76k-nmea.log", {47.661978, -122.326392}, 0},
        {"telit-he910.log", {50.840210, 4.347047}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text =
            testing::read_text(std::filesystem::path(KORVALIN_SAMPLE_DATA_DIR) / "nmea" / c.file);
        ASSERT_FALSE(text.empty());
        GpsState state;
        UtcTime now = t0;
        int rejected = 0;
        for (std::size_t start = 0; start < text.size();) {
            // The last line may lack a newline. find then returns npos, and min turns it into the
            // text size, so start ends up past the end and the loop stops; npos + 1 would wrap to
            // 0 and start over. A carriage return stays in the line and is trimmed as white space
            // by apply_line.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            state.apply_line(std::string_view(text).substr(start, end - start), now);
            // A refused line leaves last_line_at at an older time or empty. This works because now
            // grows with each line; with equal times a refusal would look like an arrival.
            if (state.last_line_at != now) ++rejected;
            now += 100ms;
            start = end + 1;
        }
        EXPECT_EQ(rejected, c.damaged_lines);
        ASSERT_TRUE(state.position);
        // 2e-4 degrees is about 22 m of latitude, much wider than degree_tolerance. The shown
        // position may trail the receiver's last fix, since smoothing moves it only part of the
        // way.
        EXPECT_NEAR(state.position->lat, c.last_fix.lat, 2e-4);
        EXPECT_NEAR(state.position->lon, c.last_fix.lon, 2e-4);
    }
}

}  // namespace
}  // namespace korvalin::nmea_test
