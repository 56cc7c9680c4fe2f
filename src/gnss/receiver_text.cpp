#include "gnss/receiver_text.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "geo/geodesy.h"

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
    return "нет фикса";
}

std::string satellites_text(std::optional<std::uint8_t> satellites) {
    if (!satellites) return missing_value_text;
    return fmt::format("{}", *satellites);
}

std::string hdop_text(std::optional<float> hdop) {
    if (!hdop) return missing_value_text;
    return fmt::format("{:.1f}", *hdop);
}

std::string speed_text(std::optional<float> speed_knots) {
    if (!speed_knots) return missing_value_text;
    const float km_per_h = *speed_knots * km_per_nautical_mile;
    return fmt::format("{:.1f} км/ч", km_per_h);
}

std::string course_text(std::optional<float> course_deg) {
    if (!course_deg) return missing_value_text;
    return fmt::format("{:.0f}°", *course_deg);
}

std::string age_text(UtcTime since, UtcTime now) {
    using namespace std::chrono;
    const auto age = std::max(duration_cast<seconds>(now - since), seconds{0});
    if (age < minutes{1}) return fmt::format("{} с назад", age.count());
    if (age < hours{1}) return fmt::format("{} мин назад", duration_cast<minutes>(age).count());
    return fmt::format("{} ч назад", duration_cast<hours>(age).count());
}

}  // namespace korvalin
