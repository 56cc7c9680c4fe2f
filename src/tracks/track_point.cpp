// The line form has two readers that must agree: a fast one for the form this
// program writes (a million-point file is read whole for export and history),
// and the strict JSON reader for anything else, which decides every line the
// fast one does not take.

#include "tracks/track_point.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "text/number_text.h"
#include "text/rfc3339_time.h"
#include "tracks/track_point_json.h"

namespace korvalin {

namespace {

// The written form, in order: at_key, the time, position_key, lat, lon_key, lon,
// speed_key, speed, course_key, course, line_close.
constexpr std::string_view at_key = R"({"at":")";
constexpr std::string_view position_key = R"(","position":{"lat":)";
constexpr std::string_view lon_key = R"(,"lon":)";
constexpr std::string_view speed_key = R"(},"speed_knots":)";
constexpr std::string_view course_key = R"(,"course_deg":)";
constexpr std::string_view line_close = "}";
constexpr std::string_view json_null = "null";
constexpr std::string_view white_space = " \t\n\v\f\r";

// Below FLT_MAX plus half its last unit (2^103) a double rounds to a finite float.
constexpr double rounds_to_finite_float =
    static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;

// A speed or course as read: absent unless finite as a 32-bit float.
std::optional<float> float32_measure(double value) {
    if (!(std::abs(value) < rounds_to_finite_float)) return std::nullopt;
    return static_cast<float>(value);
}

// The shortest text as a JSON number that reads back as a floating-point
// value: an integral value keeps ".0". Not finite: null.
template <typename T>
void append_json_number(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += json_null;
        return;
    }
    const std::string text = format_shortest(value);
    out += text;
    if (text.find_first_of(".e") == std::string::npos) out += ".0";
}

void append_json_measure(std::string& out, std::optional<float> value) {
    if (value) {
        append_json_number(out, *value);
    } else {
        out += json_null;
    }
}

// [SECTION] The fast reader: the written form exactly, or nothing

class CanonicalLine {
  public:
    explicit CanonicalLine(std::string_view line) : rest_(line) {}

    bool literal(std::string_view text) {
        if (!rest_.starts_with(text)) return false;
        rest_.remove_prefix(text.size());
        return true;
    }

    bool at_end() const { return rest_.empty(); }

    // The text up to the next quote; the quote stays, as the next literal's start.
    std::optional<std::string_view> string_body() {
        const std::size_t quote = rest_.find('"');
        if (quote == std::string_view::npos) return std::nullopt;
        const std::string_view body = rest_.substr(0, quote);
        rest_.remove_prefix(quote);
        return body;
    }

    // A number in JSON's grammar, which from_chars alone does not check (it takes
    // "01", "1." and "inf"); nullopt also when it does not fit a double.
    std::optional<double> number() {
        const char* const first = rest_.data();
        const char* const last = first + rest_.size();
        const char* p = first;
        const auto digits = [&] {
            const char* start = p;
            while (p != last && *p >= '0' && *p <= '9') ++p;
            return p != start;
        };
        if (p != last && *p == '-') ++p;
        if (p != last && *p == '0') {
            ++p;
        } else if (p == last || *p < '1' || *p > '9' || !digits()) {
            return std::nullopt;
        }
        if (p != last && *p == '.') {
            ++p;
            if (!digits()) return std::nullopt;
        }
        if (p != last && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != last && (*p == '+' || *p == '-')) ++p;
            if (!digits()) return std::nullopt;
        }
        double value = 0.0;
        const auto [stop, error] = std::from_chars(first, p, value);
        if (error != std::errc{} || stop != p) return std::nullopt;
        rest_.remove_prefix(static_cast<std::size_t>(p - first));
        return value;
    }

    // null or a number into `value`; false when it is neither.
    bool measure(std::optional<float>& value) {
        value.reset();
        if (literal(json_null)) return true;
        // Through the double, as the JSON reader does, so the two round alike.
        const auto number_value = number();
        if (!number_value) return false;
        value = float32_measure(*number_value);
        return true;
    }

  private:
    std::string_view rest_;
};

std::optional<TrackPoint> parse_canonical_line(std::string_view line) {
    CanonicalLine in(line);
    if (!in.literal(at_key)) return std::nullopt;
    const auto at_text = in.string_body();
    if (!at_text) return std::nullopt;
    const auto at = parse_rfc3339(*at_text);
    if (!at || !in.literal(position_key)) return std::nullopt;
    const auto lat = in.number();
    if (!lat || !in.literal(lon_key)) return std::nullopt;
    const auto lon = in.number();
    if (!lon || !in.literal(speed_key)) return std::nullopt;
    TrackPoint point{*at, {*lat, *lon}, std::nullopt, std::nullopt};
    if (!in.measure(point.speed_knots) || !in.literal(course_key)) return std::nullopt;
    if (!in.measure(point.course_deg) || !in.literal(line_close) || !in.at_end()) {
        return std::nullopt;
    }
    return point;
}

// [SECTION] The JSON reader

// A finite number member.
std::optional<double> coordinate(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Missing or null: absent; a number: as float32_measure; false for any other type.
bool measure_member(const Json& object, std::string_view key, std::optional<float>& value) {
    value.reset();
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return true;
    if (!found->is_number()) return false;
    value = float32_measure(found->get<double>());
    return true;
}

}  // namespace

std::optional<TrackPoint> track_point_from_json(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto at_member = value.find("at");
    if (at_member == value.end() || !at_member->is_string()) return std::nullopt;
    const auto at = parse_rfc3339(at_member->get_ref<const std::string&>());
    const auto position = value.find("position");
    if (!at || position == value.end() || !position->is_object()) return std::nullopt;
    const auto lat = coordinate(*position, "lat");
    const auto lon = coordinate(*position, "lon");
    if (!lat || !lon || !on_the_globe({*lat, *lon})) return std::nullopt;
    TrackPoint point{*at, {*lat, *lon}, std::nullopt, std::nullopt};
    if (!measure_member(value, "speed_knots", point.speed_knots) ||
        !measure_member(value, "course_deg", point.course_deg)) {
        return std::nullopt;
    }
    return point;
}

std::string format_track_line(const TrackPoint& point) {
    std::string line;
    line.reserve(128);
    line += at_key;
    line += format_rfc3339_utc(point.at, "Z");
    line += position_key;
    append_json_number(line, point.position.lat);
    line += lon_key;
    append_json_number(line, point.position.lon);
    line += speed_key;
    append_json_measure(line, point.speed_knots);
    line += course_key;
    append_json_measure(line, point.course_deg);
    line += line_close;
    return line;
}

std::optional<TrackPoint> parse_track_line(std::string_view line) {
    const std::size_t first = line.find_first_not_of(white_space);
    if (first == std::string_view::npos) return std::nullopt;
    line = line.substr(first, line.find_last_not_of(white_space) + 1 - first);
    if (auto point = parse_canonical_line(line)) {
        if (!on_the_globe(point->position)) return std::nullopt;
        return point;
    }
    const auto value = parse_json_strict(line);
    if (!value) return std::nullopt;
    return track_point_from_json(*value);
}

}  // namespace korvalin
