#pragma once
// The texts of the receiver's status tiles. A value the receiver has not sent
// is shown as "-". Numbers are rounded to the shown digits, ties to even.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "geo/geo_point.h"
#include "gnss/nmea.h"

namespace korvalin {

inline constexpr const char* missing_value_text = "-";
inline constexpr float km_per_nautical_mile = 1.852f;  // international nautical mile

std::string coordinates_text(const std::optional<GeoPoint>& position);
const char* fix_kind_caption(FixKind kind);  // "нет фикса", "GPS", "DGPS", "расчетный"
std::string satellites_text(std::optional<std::uint8_t> satellites);
std::string hdop_text(std::optional<float> hdop);          // one decimal
std::string speed_text(std::optional<float> speed_knots);  // "9.3 км/ч"
std::string course_text(std::optional<float> course_deg);  // "124°"

// How long ago a value came, from `since` to `now`, for a value shown while it
// is old: "12 с назад" under a minute, then "3 мин назад", from an hour "2 ч
// назад", each truncated. A time after `now` (the clock went back) is 0 s ago.
std::string age_text(UtcTime since, UtcTime now);

// Where the receiver's refused position lies from the shown one: "Приёмник:
// 2.8 км на СВ" (metres under a kilometre, the nearest of eight compass points).
std::string refused_position_text(GeoPoint shown, GeoPoint refused);

// The end of a port's name, which tells ports apart: "/dev/ttyUSB0" → "ttyUSB0",
// "COM5" → "COM5" (Windows separators too); a name ending in a separator stays
// whole, and so does a network source ("tcp://10.0.0.5:10110").
std::string_view port_short_name(std::string_view port);

enum class ConnectionState { NotConnected, Connected, Lost };

struct ConnectionLine {
    ConnectionState state = ConnectionState::NotConnected;
    std::string text;
};

// The line under the connection buttons for the connected `port` (nullopt: none)
// opened at `baud_rate`: "Подключено: ttyUSB0 @ 4800" ("Подключено:
// tcp://10.0.0.5:10110" for a network source), "Не подключено", or,
// while that port is lost, "Приёмник отключён: ttyUSB0".
ConnectionLine connection_line(std::optional<std::string_view> port, std::uint32_t baud_rate,
                               bool port_lost);

}  // namespace korvalin
