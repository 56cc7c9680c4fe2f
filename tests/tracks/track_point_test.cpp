/*
 * Pins down the one-line JSON text of a track point in both directions. Exact strings fix what
 * format_track_line writes, a second group of points goes out and comes back through
 * parse_track_line without loss, and a table of hand-written lines is read twice, once by
 * parse_track_line and once through the strict JSON parser and track_point_from_json. A time and a
 * position are required, while speed and course may be absent. The three tests share only the
 * constants below, so they can run in any order.
 */
#include "tracks/track_point.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "storage/json_text.h"
#include "tracks/track_point_json.h"

namespace korvalin::track_point_test {
namespace {

using namespace std::chrono;

// 10:25:00 UTC on a whole second. Cases add nanoseconds or milliseconds to it, so the fraction in
// the expected text comes from the added part alone.
const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;
// JSON has no literal for NaN or infinity, so a speed or course holding one must be written as
// null.
constexpr float nan32 = std::numeric_limits<float>::quiet_NaN();
constexpr float inf32 = std::numeric_limits<float>::infinity();

// Compares whole strings, so key order, spacing and number style all count as part of the format.
TEST(TrackLine, WrittenForm) {
    struct Case {
        TrackPoint point;
        std::string line;
    };
    // The fraction of a second has as many digits as it needs in groups of three: none at a whole
    // second, .500 for 500 ms, and all nine for 123'456'700 ns, trailing zeros included. Whole
    // numbers keep a ".0", and 179.99999999999997 keeps every digit needed to read back the same
    // double.
    const Case cases[] = {
        {{may13 + 123'456'700ns, {56.3268, 44.0065}, 5.3f, 271.5f},
         R"({"at":"2026-05-13T10:25:00.123456700Z","position":{"lat":56.3268,"lon":44.0065},"speed_knots":5.3,"course_deg":271.5})"},
        {{may13, {56.0, -44.0}, 0.0f, 90.0f},
         R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.0,"lon":-44.0},"speed_knots":0.0,"course_deg":90.0})"},
        {{may13 + 500ms, {-0.000001, 179.99999999999997}, std::nullopt, std::nullopt},
         R"({"at":"2026-05-13T10:25:00.500Z","position":{"lat":-1e-06,"lon":179.99999999999997},"speed_knots":null,"course_deg":null})"},
        {{may13, {1.0, 2.0}, nan32, -inf32},
         R"({"at":"2026-05-13T10:25:00Z","position":{"lat":1.0,"lon":2.0},"speed_knots":null,"course_deg":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(format_track_line(c.point), c.line);
    }
}

// Compares with ==, not with a tolerance, so one lost digit fails. No point here holds NaN or
// infinity: those are written as null and would come back as an absent value.
TEST(TrackLine, ReadsBackWhatItWrites) {
    // The values sit at the edges of their types: 3.4028235e38f is the largest finite float,
    // 1.0e-45f the smallest one above zero, and 1e-300 needs an exponent to keep its value.
    const TrackPoint points[] = {
        {may13 + 123'456'789ns, {56.326812345678901, 44.006598765432101}, 5.3f, 271.5f},
        {may13, {-33.9, -70.6}, 0.1f, std::nullopt},
        {may13 + 1ms, {0.0, 0.0}, std::nullopt, 359.99f},
        {may13, {1e-300, -180.0}, 3.4028235e38f, 1.0e-45f},
        {may13, {90.0, 179.99999999999997}, std::nullopt, std::nullopt},
    };
    for (const auto& point : points) {
        const std::string line = format_track_line(point);
        SCOPED_TRACE(line);
        EXPECT_EQ(parse_track_line(line), point);
    }
}

// Every line goes through the fast reader of the written form when it can and
// through the JSON reader otherwise; both must come to the same point.
TEST(TrackLine, FastAndJsonReadersAgree) {
    // 56.5, 44.25, 5.5 and 90 are exact in binary, so different spellings such as 5.65e1 must give
    // equal points without rounding.
    const TrackPoint canonical{may13, {56.5, 44.25}, 5.5f, 90.0f};
    struct Case {
        std::string line;
        std::optional<TrackPoint> point;
    };
    const Case cases[] = {
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         canonical},
        {R"(  {"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90}	)",
         canonical},
        {R"({"at":"2026-05-13T13:25:00+03:00","position":{"lat":5.65e1,"lon":44.25},"speed_knots":5.5,"course_deg":9E1})",
         canonical},
        {R"({ "at" : "2026-05-13T10:25:00Z", "position" : { "lon" : 44.25, "lat" : 56.5 }, "course_deg" : 90, "speed_knots" : 5.5 })",
         canonical},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25,"alt":3},"speed_knots":5.5,"course_deg":90.0,"extra":[1]})",
         canonical},
        {R"({"at":"\u0032026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         canonical},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25}})",
         TrackPoint{may13, {56.5, 44.25}, std::nullopt, std::nullopt}},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":null,"course_deg":1e39})",
         TrackPoint{may13, {56.5, 44.25}, std::nullopt, std::nullopt}},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":-0.0,"lon":1},"speed_knots":1e-50,"course_deg":-0})",
         TrackPoint{may13, {0.0, 1.0}, 0.0f, 0.0f}},
        // Not JSON, or not a track point.
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":056.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":+56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":inf,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":1e400,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        // Off the globe: a GPX of it is refused by the schema, a history hit is nonsense.
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":91,"lon":44.25},"speed_knots":null,"course_deg":null})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":-90.000001,"lon":44.25}})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":180.5},"speed_knots":null,"course_deg":null})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":-90,"lon":-180},"speed_knots":null,"course_deg":null})",
         TrackPoint{may13, {-90.0, -180.0}, std::nullopt, std::nullopt}},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":"5.5","course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0}x)",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0)",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","at":"2026-05-13T10:25:00Z","position":{"lat":56.5,"lon":44.25}})",
         std::nullopt},
        {R"({"position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0})",
         std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","speed_knots":5.5,"course_deg":90.0})", std::nullopt},
        {R"({"at":"2026-05-13T10:25:00Z","position":{"lat":56.5},"speed_knots":5.5})",
         std::nullopt},
        {R"({"at":"2026-05-13","position":{"lat":56.5,"lon":44.25}})", std::nullopt},
        {R"({"at":1778667900,"position":{"lat":56.5,"lon":44.25}})", std::nullopt},
        {R"([1,2,3])", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_track_line(c.line), c.point);
        const auto document = parse_json_strict(c.line);
        // Text that is not JSON gives no document to convert. It counts as "no point" here, so
        // both readers report garbage and a wrongly shaped object the same way.
        EXPECT_EQ(document ? track_point_from_json(*document) : std::nullopt, c.point);
    }
}

}  // namespace
}  // namespace korvalin::track_point_test
