/*
 * Fixes the exact wording and rounding of the receiver texts shown to the operator. Most tests are
 * tables that pair an input with its full expected string, so a change of unit, rounding rule or
 * caption shows up as a failed comparison. Times and positions are built from fixed values, which
 * keeps the results independent of the current clock and of a real receiver.
 */
#include "gnss/receiver_text.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "geo/geodesy.h"

namespace korvalin::receiver_text_test {
namespace {

// The dash stands for an absent value only. A zero is a real reading and is shown as a number, as
// the next test checks.
TEST(ReceiverText, AbsentValuesShowADash) {
    EXPECT_EQ(coordinates_text(std::nullopt), "-");
    EXPECT_EQ(satellites_text(std::nullopt), "-");
    EXPECT_EQ(hdop_text(std::nullopt), "-");
    EXPECT_EQ(speed_text(std::nullopt), "-");
    EXPECT_EQ(course_text(std::nullopt), "-");
}

TEST(ReceiverText, NumbersAreRoundedToTheirShownDigits) {
    // The text is already made when the table is built, so one loop can check functions that take
    // different types.
    struct Case {
        const char* name;
        std::string shown;
        std::string expected;
    };
    // Speeds are converted before rounding: 30 knots x 1.852 = 55.56, shown as 55.6. A course is
    // rounded but not wrapped, so 359.5 reads 360° and not 0°.
    const Case cases[] = {
        {"5 knots = 9.26 km/h", speed_text(5.0f), "9.3 км/ч"},
        {"standing still", speed_text(0.0f), "0.0 км/ч"},
        // 0.25 knots is 0.463 km/h in 32-bit floats.
        {"slow drift", speed_text(0.25f), "0.5 км/ч"},
        {"fast", speed_text(30.0f), "55.6 км/ч"},
        // In 32-bit floats 12.5 x 1.852 falls just below 23.15; in doubles just above.
        {"product in floats", speed_text(12.5f), "23.1 км/ч"},
        {"hdop", hdop_text(0.9f), "0.9"},
        // Exact halves go to the even digit; 0.35f is just below 0.35.
        {"hdop tie down", hdop_text(0.25f), "0.2"},
        {"hdop tie up", hdop_text(0.75f), "0.8"},
        {"hdop below half", hdop_text(0.35f), "0.3"},
        {"hdop large", hdop_text(12.0f), "12.0"},
        {"course", course_text(123.6f), "124°"},
        {"course tie down", course_text(0.5f), "0°"},
        {"course tie up", course_text(359.5f), "360°"},
        {"course north", course_text(0.0f), "0°"},
        {"satellites", satellites_text(std::uint8_t{9}), "9"},
        {"no satellites", satellites_text(std::uint8_t{0}), "0"},
        {"many satellites", satellites_text(std::uint8_t{24}), "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, c.expected);
    }
}

// Each unit is whole, so an age never reads younger than it is.
TEST(ReceiverText, AgeIsTruncatedToItsUnit) {
    using namespace std::chrono_literals;
    const UtcTime came = UtcTime{} + 1'704'110'400s;  // 2024-01-01T12:00:00Z
    struct Case {
        std::chrono::milliseconds age;
        const char* expected;
    };
    // Seconds run to 59, minutes to 59, and hours then go on without turning into days, as 50 h
    // shows. The remainder is dropped: 3599 s is 59 min and 59 s and reads 59 min. A negative age
    // reads as zero.
    const Case cases[] = {
        {0ms, "0 с назад"},   {12900ms, "12 с назад"}, {59999ms, "59 с назад"},
        {60s, "1 мин назад"}, {3599s, "59 мин назад"}, {3600s, "1 ч назад"},
        {50h, "50 ч назад"},  {-5s, "0 с назад"},  // the clock went back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(age_text(came, came + c.age), c.expected);
    }
}

TEST(ReceiverText, FixKindsHaveTheirCaptions) {
    // Captions are C strings, so their characters are compared, not their addresses.
    EXPECT_STREQ(fix_kind_caption(FixKind::NoFix), "нет фикса");
    EXPECT_STREQ(fix_kind_caption(FixKind::Gps), "GPS");
    EXPECT_STREQ(fix_kind_caption(FixKind::Dgps), "DGPS");
    EXPECT_STREQ(fix_kind_caption(FixKind::Estimated), "расчетный");
}

TEST(ReceiverText, CoordinatesAreTheDegreesMinutesSecondsPair) {
    // Only the whole degrees of each coordinate are looked for, so the layout of minutes and
    // seconds can change without failing this test.
    const std::string text = coordinates_text(GeoPoint{56.2965, 43.9361});
    EXPECT_NE(text, "-");
    EXPECT_NE(text.find("56°"), std::string::npos) << text;
    EXPECT_NE(text.find("43°"), std::string::npos) << text;
}

TEST(ReceiverText, RefusedPositionIsADistanceAndACompassPoint) {
    const GeoPoint shown{56.30, 43.95};
    struct Case {
        double bearing_deg;
        double distance_m;
        const char* text;
    };
    // The compass has eight points, each 45° wide and centred on its direction, so north ends at
    // 22.5°: 22.4 is still north and 22.6 is north-east. The sector wraps, which makes 350 north
    // again. Distances are whole metres at 999 m and kilometres with one decimal at 1001 m, where
    // 12345 m becomes 12.3 km.
    const Case cases[] = {
        {45.0, 2800.0, "Приёмник: 2.8 км на СВ"},   {0.0, 503.0, "Приёмник: 503 м на С"},
        {22.4, 999.0, "Приёмник: 999 м на С"},      {22.6, 1001.0, "Приёмник: 1.0 км на СВ"},
        {180.0, 12345.0, "Приёмник: 12.3 км на Ю"}, {350.0, 700.0, "Приёмник: 700 м на С"},
        {300.0, 700.0, "Приёмник: 700 м на СЗ"},    {250.0, 700.0, "Приёмник: 700 м на З"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The receiver's position is computed from the shown point, so the text must give the
        // direction from the shown point to the receiver and not the way back.
        EXPECT_EQ(
            refused_position_text(shown, destination_point(shown, c.bearing_deg, c.distance_m)),
            c.text);
    }
}

TEST(ReceiverText, ConnectionLineNamesTheEndOfThePortAndItsState) {
    struct Case {
        const char* name;
        std::optional<std::string_view> port;
        bool lost;
        ConnectionState state;
        const char* text;
    };
    // A serial path is cut down to what follows its last slash or backslash; if nothing follows,
    // as in `/dev/`, the whole path stays. Without a port the loss flag is ignored. A lost port is
    // named without its baud rate.
    const Case cases[] = {
        {"none", std::nullopt, false, ConnectionState::NotConnected, "Не подключено"},
        {"none, a loss left over", std::nullopt, true, ConnectionState::NotConnected,
         "Не подключено"},
        {"simulator", "/tmp/tmpXYZ/runtime/korvalin/ports/sim-23683", false,
         ConnectionState::Connected, "Подключено: sim-23683 @ 9600"},
        {"device", "/dev/ttyUSB0", false, ConnectionState::Connected, "Подключено: ttyUSB0 @ 9600"},
        {"Windows", "COM5", false, ConnectionState::Connected, "Подключено: COM5 @ 9600"},
        {"Windows path", R"(\\.\COM12)", false, ConnectionState::Connected,
         "Подключено: COM12 @ 9600"},
        {"ends in a separator", "/dev/", false, ConnectionState::Connected,
         "Подключено: /dev/ @ 9600"},
        {"lost", "/dev/ttyACM0", true, ConnectionState::Lost, "Приёмник отключён: ttyACM0"},
        // A network source has no baud rate, and its slashes are no folders.
        {"tcp", "tcp://10.0.0.5:10110", false, ConnectionState::Connected,
         "Подключено: tcp://10.0.0.5:10110"},
        {"udp lost", "udp://:10110", true, ConnectionState::Lost,
         "Приёмник отключён: udp://:10110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same rate is passed for every case, so its absence from the network and lost texts
        // comes from the function and not from the input.
        const ConnectionLine line = connection_line(c.port, 9600, c.lost);
        EXPECT_EQ(line.state, c.state);
        EXPECT_EQ(line.text, c.text);
    }
}

}  // namespace
}  // namespace korvalin::receiver_text_test
