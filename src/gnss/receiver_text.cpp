/*
 * Turns receiver values into the Russian texts shown to the operator. The value formatters are
 * independent and keep no state; an empty optional becomes the shared placeholder before any
 * arithmetic or formatting. The connection line builds on the short port name and on
 * source_with_baud, both of which leave network sources whole.
 */
#include "gnss/receiver_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "geo/geodesy.h"
#include "gnss/receiver_source.h"

namespace korvalin {

// {fmt} rounds the exact binary value, so exact halves go to the even digit.

std::string coordinates_text(const std::optional<GeoPoint>& position) {
    if (!position) return missing_value_text;
    return format_dms_pair(position->lat, position->lon);
}

const char* fix_kind_caption(FixKind kind) {
    switch (kind) {
        case FixKind::NoFix:
            return "нет фикса";
        case FixKind::Gps:
            return "GPS";
        case FixKind::Dgps:
            return "DGPS";
        case FixKind::Estimated:
            return "расчетный";
    }
    // Reached for a value outside the enumerators. Without a default label, compilers can warn
    // when a new enumerator has no case.
    return "нет фикса";
}

std::string satellites_text(std::optional<std::uint8_t> satellites) {
    if (!satellites) return missing_value_text;
    // {fmt} prints std::uint8_t as a number, not as a character.
    return fmt::format("{}", *satellites);
}

std::string hdop_text(std::optional<float> hdop) {
    if (!hdop) return missing_value_text;
    return fmt::format("{:.1f}", *hdop);
}

std::string speed_text(std::optional<float> speed_knots) {
    if (!speed_knots) return missing_value_text;
    // 5 knots give 9.26, shown as "9.3 км/ч".
    const float km_per_h = *speed_knots * km_per_nautical_mile;
    return fmt::format("{:.1f} км/ч", km_per_h);
}

std::string course_text(std::optional<float> course_deg) {
    if (!course_deg) return missing_value_text;
    return fmt::format("{:.0f}°", *course_deg);
}

std::string age_text(UtcTime since, UtcTime now) {
    using namespace std::chrono;
    // The age is cut to whole seconds and clamped before the unit is chosen, so 59.9 s is still
    // "59 с назад" and 119 s is "1 мин назад".
    const auto age = std::max(duration_cast<seconds>(now - since), seconds{0});
    if (age < minutes{1}) return fmt::format("{} с назад", age.count());
    if (age < hours{1}) return fmt::format("{} мин назад", duration_cast<minutes>(age).count());
    return fmt::format("{} ч назад", duration_cast<hours>(age).count());
}

std::string refused_position_text(GeoPoint shown, GeoPoint refused) {
    static constexpr const char* compass_points[] = {"С", "СВ", "В", "ЮВ", "Ю", "ЮЗ", "З", "СЗ"};
    constexpr double sector_deg = 360.0 / std::size(compass_points);
    const RulerMeasure measure = ruler_measure(shown, refused);
    // Adding 0.5 before floor centres each 45° sector on its compass point: 22.5° gives 1, "СВ".
    // The modulo wraps the top half-sector to north: 350 / 45 + 0.5 is 8.28, so 8 becomes 0, "С".
    // The bearing must not be negative, because the result is cast to an unsigned index.
    const auto sector =
        static_cast<std::size_t>(std::floor(measure.bearing_deg / sector_deg + 0.5)) %
        std::size(compass_points);
    const std::string distance = measure.distance_km < 1.0
                                     ? fmt::format("{:.0f} м", measure.distance_km * 1000.0)
                                     : fmt::format("{:.1f} км", measure.distance_km);
    return fmt::format("Приёмник: {} на {}", distance, compass_points[sector]);
}

std::string_view port_short_name(std::string_view port) {
    if (is_network_source(port)) return port;
    const std::size_t separator = port.find_last_of("/\\");
    if (separator == std::string_view::npos || separator + 1 == port.size()) return port;
    return port.substr(separator + 1);
}

ConnectionLine connection_line(std::optional<std::string_view> port, std::uint32_t baud_rate,
                               bool port_lost) {
    // The missing port is handled first, since both later branches dereference it; port_lost has
    // no effect without a port.
    if (!port) return {ConnectionState::NotConnected, "Не подключено"};
    if (port_lost) {
        return {ConnectionState::Lost,
                fmt::format("Приёмник отключён: {}", port_short_name(*port))};
    }
    return {ConnectionState::Connected,
            fmt::format("Подключено: {}", source_with_baud(port_short_name(*port), baud_rate))};
}

}  // namespace korvalin
