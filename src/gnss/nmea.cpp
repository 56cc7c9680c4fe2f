// NMEA 0183 in layers: trim and checksum gate, field split, one function per
// sentence kind (RMC, GGA, VTG), then the jump filter and the stationary smoother.
// Fields are views into the line; nothing is allocated per line.
//
// Numbers follow the grammar of a plain decimal float: optional sign, digits
// with an optional point, optional exponent, or the words inf, infinity and nan
// in any case. Values beyond the type's range read as infinity or zero, as a
// correctly rounding parser gives them. Lines are arbitrary bytes; only their
// two ends are read as UTF-8, to trim white space.

#include "gnss/nmea.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "geo/earth_constants.h"
#include "text/number_text.h"
#include "text/utf8_text.h"

namespace korvalin {
namespace {


constexpr double jump_free_distance_m = 350.0;  // moves up to this are never refused
constexpr double jump_max_speed_m_s = 8.0;      // faster apparent moves are refused

constexpr float stationary_max_speed_knots = 0.85f;  // at or below: smooth
constexpr double smoothing_reset_distance_m = 800.0;
constexpr double smoothing_anchor_weight = 0.84;
constexpr double smoothing_fix_weight = 0.16;

// An optional single '+', then digits of `base` only (leading zeros allowed), at most 255.
std::optional<std::uint8_t> parse_u8(std::string_view text, int base) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint8_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// Requires: `body` (a sentence after its '$') contains '*'. The XOR of the bytes
// before the '*' must equal the hexadecimal number after it.
bool checksum_matches(std::string_view body) {
    const std::size_t star = body.find('*');
    const std::optional<std::uint8_t> expected = parse_u8(body.substr(star + 1), 16);
    if (!expected) return false;
    std::uint8_t sum = 0;
    for (char c : body.substr(0, star)) sum ^= static_cast<std::uint8_t>(c);
    return sum == *expected;
}

// "5616.1234" with 2 degree bytes -> 56 + 16.1234 / 60. Nothing when the text is
// no longer than the degree part or the cut splits a UTF-8 character.
std::optional<double> parse_degrees_minutes(std::string_view text, std::size_t degree_size) {
    if (text.size() <= degree_size || is_utf8_continuation(text[degree_size])) return std::nullopt;
    const std::optional<double> degrees = parse_float64(text.substr(0, degree_size));
    const std::optional<double> minutes = parse_float64(text.substr(degree_size));
    if (!degrees || !minutes) return std::nullopt;
    return *degrees + *minutes / minutes_per_degree;
}

// The comma-separated fields of one sentence, field 0 being its name. All are
// counted; only the first few are kept, as no sentence kind reads further.
struct Fields {
    static constexpr std::size_t kept = 9;
    std::array<std::string_view, kept> items;
    std::size_t count = 0;
    // Requires: i < kept. A field beyond `count` is empty.
    std::string_view operator[](std::size_t i) const { return items[i]; }
};

Fields split_fields(std::string_view sentence) {
    Fields fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = sentence.find(',', start);
        if (fields.count < Fields::kept) {
            fields.items[fields.count] = sentence.substr(start, comma - start);
        }
        ++fields.count;
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// $GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15
void apply_rmc(GpsState& state, const Fields& fields, UtcTime now) {
    if (fields.count < 10 || fields[2] != "A") {
        state.fix_kind = FixKind::NoFix;
        state.position_outcome = PositionOutcome::NoFix;
        return;
    }
    if (const auto point = parse_lat_lon(fields[3], fields[4], fields[5], fields[6])) {
        state.accept_position(*point, now);
        state.fix_kind = FixKind::Gps;  // also when the jump filter refused the point
    }
    state.speed_knots = parse_float32(fields[7]);
    state.course_deg = parse_float32(fields[8]);
}

FixKind fix_kind_of_quality(std::string_view quality) {
    if (quality.size() != 1) return FixKind::NoFix;
    switch (quality.front()) {
        case '1':
            return FixKind::Gps;
        case '2':
            return FixKind::Dgps;
        case '6':
            return FixKind::Estimated;
        default:
            return FixKind::NoFix;
    }
}

// $GPGGA,094736,5251.0094,N,00518.8172,E,1,12,0.60,-4,M,46.8,M,,*4B
void apply_gga(GpsState& state, const Fields& fields, UtcTime now) {
    if (fields.count < 8) return;
    state.fix_kind = fix_kind_of_quality(fields[6]);
    state.satellites = parse_u8(fields[7], 10);
    state.hdop = fields.count >= 9 ? parse_float32(fields[8]) : std::nullopt;
    if (state.fix_kind == FixKind::NoFix) {
        state.position_outcome = PositionOutcome::NoFix;
    } else if (const auto point = parse_lat_lon(fields[2], fields[3], fields[4], fields[5])) {
        state.accept_position(*point, now);
    }
}

// $GPVTG,230.5,T,229.1,M,5.6,N,10.4,K,A*19
void apply_vtg(GpsState& state, const Fields& fields) {
    if (fields.count < 2) return;
    state.course_deg = parse_float32(fields[1]);
    if (fields.count >= 6) state.speed_knots = parse_float32(fields[5]);
}

// While nearly still, the shown position is an exponential average of the fixes.
void smooth_stationary(GpsState& state) {
    if (state.fix_kind == FixKind::NoFix || state.position_outcome == PositionOutcome::Jump ||
        !state.position || (state.speed_knots && *state.speed_knots > stationary_max_speed_knots)) {
        state.smoothing_anchor.reset();
        return;
    }
    if (!state.smoothing_anchor ||
        distance_m(*state.position, *state.smoothing_anchor) > smoothing_reset_distance_m) {
        state.smoothing_anchor = state.position;
        return;
    }
    GeoPoint& anchor = *state.smoothing_anchor;
    anchor.lat =
        std::fma(anchor.lat, smoothing_anchor_weight, state.position->lat * smoothing_fix_weight);
    anchor.lon =
        std::fma(anchor.lon, smoothing_anchor_weight, state.position->lon * smoothing_fix_weight);
    state.position = anchor;
}

}  // namespace

void GpsState::apply_line(std::string_view text, UtcTime now) {
    const std::string_view line = trim_white_space(text);
    // Some receivers write every sentence as "$$GNRMC,…" and sum from the last '$'.
    const std::size_t dollars = std::min(line.find_first_not_of('$'), line.size());
    const std::string_view body = line.substr(dollars);
    const bool checked = dollars > 0 && body.find('*') != std::string_view::npos;
    if (checked && !checksum_matches(body)) return;

    const std::string_view sentence = body.substr(0, body.find('*'));
    const std::string_view name = sentence.substr(0, sentence.find(','));
    if (name.size() >= 3) {
        const std::string_view kind = name.substr(name.size() - 3);
        if (kind == "RMC") {
            apply_rmc(*this, split_fields(sentence), now);
        } else if (kind == "GGA") {
            apply_gga(*this, split_fields(sentence), now);
        } else if (kind == "VTG") {
            apply_vtg(*this, split_fields(sentence));
        }
    }
    last_line_at = now;
    smooth_stationary(*this);
}

void GpsState::accept_position(GeoPoint point, UtcTime now) {
    if (position && last_fix_at && !std::exchange(accept_next_position, false)) {
        const double d = distance_m(point, *position);
        if (d > jump_free_distance_m) {
            const auto elapsed_ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_fix_at).count();
            const double elapsed_s = std::max(static_cast<double>(elapsed_ms) / 1000.0, 1.0);
            if (d / elapsed_s > jump_max_speed_m_s) {
                position_outcome = PositionOutcome::Jump;
                last_jump_m = d;
                refused_position = point;
                smoothing_anchor.reset();
                return;
            }
        }
    }
    position = point;
    last_fix_at = now;
    position_outcome = PositionOutcome::Accepted;
    last_jump_m.reset();
    refused_position.reset();
    accept_next_position = false;
}

std::optional<GeoPoint> parse_lat_lon(std::string_view lat, std::string_view ns,
                                      std::string_view lon, std::string_view ew) {
    std::optional<double> latitude = parse_degrees_minutes(lat, 2);
    std::optional<double> longitude = parse_degrees_minutes(lon, 3);
    if (!latitude || !longitude) return std::nullopt;
    if (ns == "S") *latitude = -*latitude;
    if (ew == "W") *longitude = -*longitude;
    if (!on_the_globe({*latitude, *longitude})) return std::nullopt;
    return GeoPoint{*latitude, *longitude};
}

double distance_m(GeoPoint a, GeoPoint b) {
    const double north = (a.lat - b.lat) * degrees_to_radians * earth_mean_radius_m;
    const double east = (a.lon - b.lon) * degrees_to_radians * earth_mean_radius_m *
                        std::cos((a.lat + b.lat) * degrees_to_radians * 0.5);
    return std::sqrt(north * north + east * east);
}

}  // namespace korvalin
