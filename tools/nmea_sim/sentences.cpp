/*
 * Formats an optional fix and a UTC time as RMC, GGA and VTG sentences. Small helpers render the
 * time, date, position and course fields, each sentence function joins them into a body, and
 * framed_sentence adds the checksum and line ending last, since the checksum covers the finished
 * body. Without a fix the commas stay, because a reader finds fields by position.
 */
#include "sentences.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace korvalin::sim {

namespace {

constexpr int satellites_in_use = 9;
constexpr double hdop = 0.9;
constexpr double antenna_altitude_m = 72.0;  // above mean sea level: the Oka's water plus the cabin
constexpr double geoid_separation_m = 14.0;  // WGS84 ellipsoid to geoid around Nizhny Novgorod
constexpr double km_per_nautical_mile = 1.852;
constexpr long long minute_units = 10000;  // the 4 decimals of ddmm.mmmm

// Hundredths are cut, not rounded: 999 ms prints as .99, so the seconds never need to carry into
// the minutes.
std::string utc_time_field(UtcTime t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const hh_mm_ss time{floor<milliseconds>(t - day)};
    return fmt::format("{:02}{:02}{:02}.{:02}", time.hours().count(), time.minutes().count(),
                       time.seconds().count(), time.subseconds().count() / 10);
}

std::string date_field(UtcTime t) {
    const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(t)};
    return fmt::format("{:02}{:02}{:02}", static_cast<unsigned>(date.day()),
                       static_cast<unsigned>(date.month()), static_cast<int>(date.year()) % 100);
}

// ddmm.mmmm,N or dddmm.mmmm,E; rounded once so that 59.99995' cannot print as 60.0000'.
std::string angle_fields(double value_deg, int degree_digits, char positive, char negative) {
    // Works in whole ten-thousandths of a minute, 600000 to a degree. For 56.2965 this gives
    // 33777900 units: 56 degrees with 177900 left over, printed as 5617.7900.
    const long long units = std::llround(std::fabs(value_deg) * 60.0 * minute_units);
    const long long degrees = units / (60 * minute_units);
    const long long minutes = units % (60 * minute_units);
    // The nested {} takes its width from degree_digits, so longitude 43 prints as 043. The
    // hemisphere comes from value_deg because fabs has already dropped the sign from units.
    return fmt::format("{:0{}}{:02}.{:04},{}", degrees, degree_digits, minutes / minute_units,
                       minutes % minute_units, value_deg < 0 ? negative : positive);
}

std::string position_fields(GeoPoint p) {
    return angle_fields(p.lat, 2, 'N', 'S') + "," + angle_fields(p.lon, 3, 'E', 'W');
}

// One decimal, and 359.96° reads 0.0 rather than 360.0.
std::string course_field(double course_deg) {
    const long long tenths = std::llround(course_deg * 10.0) % 3600;
    return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

}  // namespace

std::string framed_sentence(std::string_view body) {
    unsigned checksum = 0;
    // The cast stops a byte above 0x7F from being sign-extended where char is signed, which would
    // push the checksum past two hex digits.
    for (const char c : body) checksum ^= static_cast<unsigned char>(c);
    return fmt::format("${}*{:02X}\r\n", body, checksum);
}

// $GPRMC,120000.00,A,5617.7900,N,04356.1660,E,8.0,45.3,140125,,,A*hh
std::string rmc_sentence(const std::optional<Fix>& fix, UtcTime t) {
    // Time and date are still sent without a fix; only the position, speed and course are left
    // empty, and the closing mode field turns from A to N.
    if (!fix)
        return framed_sentence(
            fmt::format("GPRMC,{},V,,,,,,,{},,,N", utc_time_field(t), date_field(t)));
    return framed_sentence(fmt::format("GPRMC,{},A,{},{:.1f},{},{},,,A", utc_time_field(t),
                                       position_fields(fix->position), fix->speed_knots,
                                       course_field(fix->course_deg), date_field(t)));
}

// $GPGGA,120000.00,5617.7900,N,04356.1660,E,1,09,0.9,72.0,M,14.0,M,,*hh
std::string gga_sentence(const std::optional<Fix>& fix, UtcTime t) {
    if (!fix) return framed_sentence(fmt::format("GPGGA,{},,,,,0,00,,,M,,M,,", utc_time_field(t)));
    return framed_sentence(fmt::format("GPGGA,{},{},1,{:02},{:.1f},{:.1f},M,{:.1f},M,,",
                                       utc_time_field(t), position_fields(fix->position),
                                       satellites_in_use, hdop, antenna_altitude_m,
                                       geoid_separation_m));
}

// $GPVTG,45.3,T,,M,8.0,N,14.8,K,A*hh
std::string vtg_sentence(const std::optional<Fix>& fix) {
    if (!fix) return framed_sentence("GPVTG,,T,,M,,N,,K,N");
    // The empty field before M is the magnetic course, which is not supplied. Both speeds come
    // from the same knots value: 8.0 knots gives 14.816, printed as 14.8 km/h.
    return framed_sentence(fmt::format("GPVTG,{},T,,M,{:.1f},N,{:.1f},K,A",
                                       course_field(fix->course_deg), fix->speed_knots,
                                       fix->speed_knots * km_per_nautical_mile));
}

}  // namespace korvalin::sim
