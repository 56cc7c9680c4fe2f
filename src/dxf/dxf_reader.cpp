// One pass over the file's bytes builds the polylines and texts with the
// numbers as written (x in `lon`, y in `lat`); the coordinate system is then
// decided from those numbers and every point is converted in place, so no
// second copy of the geometry exists. The group pairs are string views over
// the file buffer, scanned as they are needed.
//
// Text rules follow a Rust-like reader: trimming removes Unicode white space,
// integers and floats parse as Rust's `str::parse` does.

#include "dxf/dxf_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "geo/geodesy.h"
#include "storage/file_io.h"
#include "text/number_text.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view default_layer = "DXF";  // of an entity without code 8
constexpr std::string_view default_name = "DXF";   // of a path without a usable stem

constexpr float default_text_height = 12.0f;
constexpr float min_text_height = 1.0f;

constexpr float lineweight_per_point = 35.0f;  // hundredths of a millimetre
constexpr float min_line_width = 0.75f;
constexpr float max_line_width = 8.0f;

constexpr RgbaColor white{255, 255, 255, 255};
constexpr RgbaColor black{0, 0, 0, 255};

constexpr double max_abs_lon_deg = 180.0;
constexpr double max_abs_lat_deg = 90.0;
constexpr std::size_t detection_samples = 128;  // at least this many, fewer than twice
constexpr double min_easting_m = 100000.0;
constexpr double max_easting_m = 900000.0;
constexpr double min_northing_m = 0.0;
constexpr double max_northing_m = 10000000.0;
constexpr double min_chart_lat_deg = 40.0;  // where a zone 38N chart may lie
constexpr double max_chart_lat_deg = 65.0;
constexpr double min_chart_lon_deg = 40.0;
constexpr double max_chart_lon_deg = 50.0;

constexpr double metres_per_degree = 111320.0;  // of latitude, and of longitude at the equator
constexpr double min_metres_per_lon_degree = 10000.0;  // keeps local drawings sane near the poles

// Points closer than this (in degrees, both axes) are the same point.
constexpr double same_point_tolerance_deg = 2.220446049250313e-16;

// Below this many points the second conversion thread costs more than it saves.
constexpr std::size_t min_points_per_thread = 65536;

// ---------------------------------------------------------------------------
// [SECTION] Text

// The line starting at `pos`, without its "\n"; `pos` moves past it. A final
// "\n" ends the last line rather than starting an empty one.
std::string_view take_line(std::string_view text, std::size_t& pos) {
    const char* begin = text.data() + pos;
    const std::size_t left = text.size() - pos;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', left));
    const std::size_t length = newline ? static_cast<std::size_t>(newline - begin) : left;
    pos += newline ? length + 1 : length;
    return {begin, length};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Numbers

// A leading '+' is accepted once, as Rust does; from_chars takes only '-'.
std::optional<std::string_view> without_plus(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

template <typename Int>
std::optional<Int> parse_int(std::string_view text) {
    const auto body = without_plus(text);
    if (!body) return std::nullopt;
    Int value{};
    const char* end = body->data() + body->size();
    const auto [stop, error] = std::from_chars(body->data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

// i32 as Rust parses it, quickly for the few digits of a group code.
std::optional<std::int32_t> parse_small_i32(std::string_view text) {
    constexpr std::size_t short_digits = 9;  // no overflow below ten digits
    const bool negative = text.starts_with('-');
    const std::size_t sign = negative || text.starts_with('+') ? 1 : 0;
    if (text.size() > sign && text.size() - sign <= short_digits) {
        std::int32_t value = 0;
        for (std::size_t i = sign; i < text.size(); ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return negative ? -value : value;
    }
    return parse_int<std::int32_t>(text);
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_digits = 15;  // any 15-digit integer is exact in a double

// Most chart numbers are short plain decimals ("412345.678"). With at most 15
// digits both the digits as an integer and the power of ten are exact doubles,
// so one division gives the correctly rounded value (Clinger's fast path), the
// same as from_chars. Anything else is absent here and goes the long way.
std::optional<double> parse_short_decimal(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction_digits = 0;
    bool point = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            fraction_digits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > max_exact_digits) return std::nullopt;
    const double value = static_cast<double>(mantissa) / exact_powers_of_ten[fraction_digits];
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------
// [SECTION] Group pairs

// The next pair into `pair`; false at the end of the text.
bool scan_pair(PairCursor& cursor, DxfPair& pair) {
    const std::string_view text = cursor.text;
    while (cursor.pos < text.size()) {
        const std::string_view code_line = take_line(text, cursor.pos);
        if (cursor.pos >= text.size()) return false;  // a code line without its value
        const std::string_view value = take_line(text, cursor.pos);
        if (const auto code = parse_small_i32(trim_white_space(code_line))) {
            pair = {*code, trim_white_space(value)};
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// [SECTION] Colours

// ACI 10..249 by hue: index n / 10 of this table, shade n % 10 below.
struct Rgb {
    float r, g, b;
};
constexpr Rgb aci_hues[] = {
    {255, 0, 0},   {255, 127, 0}, {255, 255, 0}, {127, 255, 0}, {0, 255, 0},   {0, 255, 127},
    {0, 255, 255}, {0, 127, 255}, {0, 0, 255},   {127, 0, 255}, {255, 0, 255}, {255, 0, 127},
};
constexpr float aci_shades[] = {1.0f, 0.75f, 0.55f, 0.35f, 0.2f, 1.0f, 0.75f, 0.55f, 0.35f, 0.2f};
constexpr int first_hue_index = 10;
constexpr int last_hue_index = 129;
static_assert(std::size(aci_hues) == (last_hue_index + 1 - first_hue_index) / 10);
constexpr int first_grey_index = 250;
constexpr int last_grey_index = 255;
constexpr int grey_step = 51;
constexpr int by_layer_index = 256;

std::uint8_t shade_channel(float channel, float shade) {
    return static_cast<std::uint8_t>(std::clamp(channel * shade, 0.0f, 255.0f));
}

// ---------------------------------------------------------------------------
// [SECTION] Coordinate detection

// One axis order under test: plausible while every sample lands on a zone 38N chart.
struct UtmTrial {
    bool plausible = true;
    double offset_sum = 0.0;  // of |Δlat| + |Δlon| to the reference, degrees
    std::size_t samples = 0;

    void test(double easting, double northing, GeoPoint reference) {
        if (!plausible) return;
        if (!(easting >= min_easting_m && easting <= max_easting_m && northing >= min_northing_m &&
              northing <= max_northing_m)) {
            plausible = false;
            return;
        }
        const GeoPoint p = utm38n_to_wgs84(easting, northing);
        if (!(p.lat >= min_chart_lat_deg && p.lat <= max_chart_lat_deg &&
              p.lon >= min_chart_lon_deg && p.lon <= max_chart_lon_deg)) {
            plausible = false;
            return;
        }
        offset_sum += std::abs(p.lat - reference.lat) + std::abs(p.lon - reference.lon);
        ++samples;
    }
    double score() const { return offset_sum / static_cast<double>(samples); }
};

// `Items` walks the sample list: size(), all(pred) stopping at the first
// false, and every(step, f) calling f on items 0, step, 2·step, ...
template <typename Items>
CoordinateMode detect(const Items& items, GeoPoint reference) {
    using Kind = CoordinateMode::Kind;
    const bool geographic = items.all([](RawPoint p) {
        return std::abs(p.x) <= max_abs_lon_deg && std::abs(p.y) <= max_abs_lat_deg;
    });
    if (geographic) return {Kind::Geographic};

    UtmTrial direct;
    UtmTrial swapped;
    items.every(std::max<std::size_t>(items.size() / detection_samples, 1), [&](RawPoint p) {
        direct.test(p.x, p.y, reference);
        swapped.test(p.y, p.x, reference);
    });
    if (direct.plausible && swapped.plausible) {
        return {Kind::Utm, direct.score() > swapped.score()};
    }
    if (direct.plausible) return {Kind::Utm, false};
    if (swapped.plausible) return {Kind::Utm, true};
    return {Kind::Local};
}

struct ListItems {
    std::span<const RawPoint> list;

    std::size_t size() const { return list.size(); }
    template <typename Pred>
    bool all(Pred&& pred) const {
        return std::all_of(list.begin(), list.end(), pred);
    }
    template <typename F>
    void every(std::size_t step, F&& f) const {
        for (std::size_t i = 0; i < list.size(); i += step) f(list[i]);
    }
};

// ---------------------------------------------------------------------------
// [SECTION] Entities

enum class Section { Other, Tables, Entities };

struct EntityBase {
    std::string_view layer = default_layer;
    EntityStyle style;
};

// Scans the pairs once. Points are kept as written: x in `lon`, y in `lat`.
struct DrawingBuilder {
    PairCursor cursor;
    DxfPair pair;       // the pair being looked at
    bool more = false;  // false once the pairs are used up
    LayerTable layers;
    DxfDrawing drawing;
    std::vector<std::uint8_t> closed;  // per polyline: to be closed once converted
    std::vector<GeoPoint> scratch;     // points of the polyline being read
    std::size_t point_count = 0;       // of all polylines

    void advance() { more = scan_pair(cursor, pair); }
    bool at(std::int32_t code, std::string_view value) const {
        return more && pair.code == code && pair.value == value;
    }
    bool inside_entity() const { return more && pair.code != 0; }

    void read();
    void read_layer_entry();
    void read_entity();
    void read_line();
    void read_lwpolyline();
    void read_polyline();
    void read_text(bool mtext);
    void add_polyline(const EntityBase& entity, std::vector<GeoPoint> points, bool is_closed);
};

void DrawingBuilder::read() {
    Section section = Section::Other;
    advance();
    while (more) {
        if (at(0, "SECTION")) {
            // Not followed by a name, the pair opens nothing and is skipped as any other.
            advance();
            if (more && pair.code == 2) {
                section = pair.value == "TABLES"     ? Section::Tables
                          : pair.value == "ENTITIES" ? Section::Entities
                                                     : Section::Other;
                advance();
            }
        } else if (at(0, "ENDSEC")) {
            section = Section::Other;
            advance();
        } else if (section == Section::Tables && at(0, "LAYER")) {
            read_layer_entry();
        } else if (section == Section::Entities && pair.code == 0) {
            read_entity();
        } else {
            advance();
        }
    }
}

void DrawingBuilder::read_layer_entry() {
    std::optional<std::string_view> name;
    EntityStyle style;
    for (advance(); inside_entity(); advance()) {
        if (pair.code == 2) name = pair.value;
        gather_style(style, pair.code, pair.value);
    }
    if (name) layers.insert_or_assign(std::string(*name), resolve_style(style, {}, {}));
}

void DrawingBuilder::read_entity() {
    const std::string_view name = pair.value;
    advance();
    if (name == "LINE") {
        read_line();
    } else if (name == "LWPOLYLINE") {
        read_lwpolyline();
    } else if (name == "POLYLINE") {
        read_polyline();
    } else if (name == "TEXT" || name == "MTEXT") {
        read_text(name == "MTEXT");
    } else {
        while (inside_entity()) advance();
    }
}

void DrawingBuilder::add_polyline(const EntityBase& entity, std::vector<GeoPoint> points,
                                  bool is_closed) {
    const ResolvedStyle style = resolve_style(entity.style, layers, entity.layer);
    point_count += points.size();
    drawing.polylines.push_back(
        {std::string(entity.layer), std::move(points), style.color, style.width});
    closed.push_back(is_closed);
}

// 0 LINE / 8 layer / 10 x1 / 20 y1 / 11 x2 / 21 y2
void DrawingBuilder::read_line() {
    EntityBase entity;
    std::optional<double> x1, y1, x2, y2;
    for (; inside_entity(); advance()) {
        switch (pair.code) {
            case 8:
                entity.layer = pair.value;
                break;
            case 10:
                x1 = parse_f64(pair.value);
                break;
            case 20:
                y1 = parse_f64(pair.value);
                break;
            case 11:
                x2 = parse_f64(pair.value);
                break;
            case 21:
                y2 = parse_f64(pair.value);
                break;
            default:
                gather_style(entity.style, pair.code, pair.value);
                break;
        }
    }
    if (x1 && y1 && x2 && y2) add_polyline(entity, {{*y1, *x1}, {*y2, *x2}}, false);
}

// Exactly sized, with room for the closing point.
std::vector<GeoPoint> copy_points(const std::vector<GeoPoint>& points, bool is_closed) {
    std::vector<GeoPoint> copy;
    copy.reserve(points.size() + (is_closed ? 1 : 0));
    copy.assign(points.begin(), points.end());
    return copy;
}

// 0 LWPOLYLINE / 8 layer / 70 flags / 10 x / 20 y / 10 x / 20 y ...
void DrawingBuilder::read_lwpolyline() {
    EntityBase entity;
    scratch.clear();
    bool is_closed = false;
    // Plain variables: GCC 12 wrongly warns of an optional<double> here.
    bool x_pending = false;  // a code 10 parsed since the last code 20
    double pending_x = 0.0;
    for (; inside_entity(); advance()) {
        switch (pair.code) {
            case 8:
                entity.layer = pair.value;
                break;
            case 10: {
                const auto x = parse_f64(pair.value);
                x_pending = x.has_value();
                pending_x = x.value_or(0.0);
                break;
            }
            case 20:
                if (const auto y = parse_f64(pair.value); x_pending && y) {
                    scratch.push_back({*y, pending_x});
                }
                x_pending = false;
                break;
            case 70:
                is_closed = parse_small_i32(pair.value).value_or(0) & 1;
                break;
            default:
                gather_style(entity.style, pair.code, pair.value);
                break;
        }
    }
    if (scratch.size() >= 2) add_polyline(entity, copy_points(scratch, is_closed), is_closed);
}

// 0 POLYLINE / 8 layer / 70 flags / 0 VERTEX / 10 x / 20 y / ... / 0 SEQEND.
// Until SEQEND every pair outside a vertex belongs to the header, whatever it is.
void DrawingBuilder::read_polyline() {
    EntityBase entity;
    scratch.clear();
    bool is_closed = false;
    while (more && !at(0, "SEQEND")) {
        if (at(0, "VERTEX")) {
            std::optional<double> x, y;
            for (advance(); inside_entity(); advance()) {
                if (pair.code == 10) x = parse_f64(pair.value);
                if (pair.code == 20) y = parse_f64(pair.value);
            }
            if (x && y) scratch.push_back({*y, *x});
            continue;
        }
        switch (pair.code) {
            case 8:
                entity.layer = pair.value;
                break;
            case 70:
                is_closed = parse_small_i32(pair.value).value_or(0) & 1;
                break;
            default:
                gather_style(entity.style, pair.code, pair.value);
                break;
        }
        advance();
    }
    if (more) advance();  // SEQEND
    if (scratch.size() >= 2) add_polyline(entity, copy_points(scratch, is_closed), is_closed);
}

// 0 TEXT|MTEXT / 8 layer / 10 x / 20 y / 40 height / 1 text / 3 more text (MTEXT)
void DrawingBuilder::read_text(bool mtext) {
    EntityBase entity;
    std::string text;
    std::optional<double> x, y;
    float height = default_text_height;
    for (; inside_entity(); advance()) {
        switch (pair.code) {
            case 1:
                text += pair.value;
                break;
            case 3:
                if (mtext) {
                    text += pair.value;
                } else {
                    gather_style(entity.style, pair.code, pair.value);
                }
                break;
            case 8:
                entity.layer = pair.value;
                break;
            case 10:
                x = parse_f64(pair.value);
                break;
            case 20:
                y = parse_f64(pair.value);
                break;
            case 40:
                height = parse_f32(pair.value).value_or(height);
                break;
            default:
                gather_style(entity.style, pair.code, pair.value);
                break;
        }
    }
    if (!(x && y)) return;
    const ResolvedStyle style = resolve_style(entity.style, layers, entity.layer);
    drawing.texts.push_back({replace_text_codes(std::move(text)),
                             {*y, *x},
                             style.color,
                             std::fmax(height, min_text_height)});
}

// ---------------------------------------------------------------------------
// [SECTION] Conversion

RawPoint raw(GeoPoint p) {
    return {p.lon, p.lat};
}

// A drawing whose points are still as written, as the sample list of
// detection: every polyline point, then every text position.
struct DrawingItems {
    const DxfDrawing& drawing;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    template <typename Pred>
    bool all(Pred&& pred) const {
        for (const DxfPolyline& line : drawing.polylines) {
            for (const GeoPoint& p : line.points) {
                if (!pred(raw(p))) return false;
            }
        }
        for (const DxfText& text : drawing.texts) {
            if (!pred(raw(text.position))) return false;
        }
        return true;
    }
    // Touches only the sampled points.
    template <typename F>
    void every(std::size_t step, F&& f) const {
        std::size_t next = 0;   // index of the next sample in the whole list
        std::size_t first = 0;  // index of the current polyline's first point
        for (const DxfPolyline& line : drawing.polylines) {
            for (; next < first + line.points.size(); next += step) {
                f(raw(line.points[next - first]));
            }
            first += line.points.size();
        }
        for (; next < first + drawing.texts.size(); next += step) {
            f(raw(drawing.texts[next - first].position));
        }
    }
};

// Local metres: the middle of the bounding box goes to the reference.
struct LocalFrame {
    double cx = 0.0;
    double cy = 0.0;
    double metres_per_lon_degree = 0.0;
};

template <typename Items>
LocalFrame local_frame(const Items& items, GeoPoint reference) {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    items.all([&](RawPoint p) {
        // fmin/fmax pass over NaN.
        min_x = std::fmin(min_x, p.x);
        max_x = std::fmax(max_x, p.x);
        min_y = std::fmin(min_y, p.y);
        max_y = std::fmax(max_y, p.y);
        return true;
    });
    double m = std::abs(std::cos(reference.lat * degrees_to_radians) * metres_per_degree);
    if (!(m > min_metres_per_lon_degree)) m = min_metres_per_lon_degree;
    return {(min_x + max_x) / 2.0, (min_y + max_y) / 2.0, m};
}

// The converted form of a point held as written (x in lon, y in lat).
struct PointConverter {
    CoordinateMode mode;
    LocalFrame frame;
    GeoPoint reference;

    GeoPoint operator()(GeoPoint p) const {
        switch (mode.kind) {
            case CoordinateMode::Kind::Geographic:
                return p;
            case CoordinateMode::Kind::Utm:
                return mode.swapped ? utm38n_to_wgs84(p.lat, p.lon) : utm38n_to_wgs84(p.lon, p.lat);
            case CoordinateMode::Kind::Local:
                return {reference.lat + (p.lat - frame.cy) / metres_per_degree,
                        reference.lon + (p.lon - frame.cx) / frame.metres_per_lon_degree};
        }
        return p;
    }
};

void convert_polylines(std::span<DxfPolyline> lines, const PointConverter& convert) {
    for (DxfPolyline& line : lines) {
        for (GeoPoint& p : line.points) p = convert(p);
    }
}

// The grid conversion dominates a large import; a second thread takes the
// later half of the polylines. Every point goes through the same function
// either way, so the result does not depend on the split.
void convert_drawing(DxfDrawing& drawing, const PointConverter& convert, std::size_t point_count) {
    std::span<DxfPolyline> lines = drawing.polylines;
    std::size_t split = lines.size();
    std::jthread helper;
    if (convert.mode.kind == CoordinateMode::Kind::Utm &&
        point_count >= 2 * min_points_per_thread) {
        split = 0;
        for (std::size_t half = 0; split < lines.size() && half < point_count / 2; ++split) {
            half += lines[split].points.size();
        }
        try {
            helper = std::jthread(
                [&convert, later = lines.subspan(split)] { convert_polylines(later, convert); });
        } catch (const std::system_error&) {  // no thread to be had: all on this one
            split = lines.size();
        }
    }
    convert_polylines(lines.first(split), convert);
    for (DxfText& text : drawing.texts) text.position = convert(text.position);
}  // the helper joins here

void close_polylines(DxfDrawing& drawing, const std::vector<std::uint8_t>& closed) {
    for (std::size_t i = 0; i < drawing.polylines.size(); ++i) {
        std::vector<GeoPoint>& points = drawing.polylines[i].points;
        if (!closed[i] || points.size() < 3) continue;
        const GeoPoint first = points.front();
        const GeoPoint last = points.back();
        if (std::abs(first.lat - last.lat) > same_point_tolerance_deg ||
            std::abs(first.lon - last.lon) > same_point_tolerance_deg) {
            points.push_back(first);
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] File

std::string drawing_name(const fs::path& path) {
    try {
        const std::u8string stem = path.stem().u8string();
        const std::string_view text(reinterpret_cast<const char*>(stem.data()), stem.size());
        if (text.empty() || !is_valid_utf8(text)) return std::string(default_name);
        return std::string(text);
    } catch (const std::exception&) {  // a Windows name that is not valid UTF-16
        return std::string(default_name);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Public

std::optional<DxfPair> next_group_pair(PairCursor& cursor) {
    DxfPair pair;
    if (!scan_pair(cursor, pair)) return std::nullopt;
    return pair;
}

std::optional<double> parse_f64(std::string_view text) {
    if (const auto value = parse_short_decimal(text)) return value;
    return parse_float64(text);
}

std::optional<float> parse_f32(std::string_view text) {
    return parse_float32(text);
}

std::optional<std::int32_t> parse_i32(std::string_view text) {
    return parse_small_i32(text);
}

void gather_style(EntityStyle& style, std::int32_t code, std::string_view value) {
    switch (code) {
        case 62:
            if (const auto n = parse_int<std::int16_t>(value)) style.color_number = *n;
            break;
        case 370:
            if (const auto w = parse_int<std::int32_t>(value)) style.lineweight = *w;
            break;
        case 420:
            if (const auto v = parse_int<std::uint32_t>(value)) style.true_color = *v;
            break;
        default:
            break;
    }
}

RgbaColor aci_color(int n) {
    switch (n) {
        case 1:
            return {255, 0, 0, 255};
        case 2:
            return {255, 255, 0, 255};
        case 3:
            return {0, 255, 0, 255};
        case 4:
            return {0, 255, 255, 255};
        case 5:
            return {0, 0, 255, 255};
        case 6:
            return {255, 0, 255, 255};
        case 7:
            return black;
        case 8:
            return {128, 128, 128, 255};
        case 9:
            return {192, 192, 192, 255};
        default:
            break;
    }
    if (n >= first_hue_index && n <= last_hue_index) {
        const Rgb hue = aci_hues[n / 10 - 1];
        const float shade = aci_shades[n % 10];
        return {shade_channel(hue.r, shade), shade_channel(hue.g, shade),
                shade_channel(hue.b, shade), 255};
    }
    if (n >= first_grey_index && n <= last_grey_index) {
        const auto g = static_cast<std::uint8_t>((n - first_grey_index) * grey_step);
        return {g, g, g, 255};
    }
    return black;
}

ResolvedStyle resolve_style(const EntityStyle& style, const LayerTable& layers,
                            std::string_view layer) {
    ResolvedStyle resolved{white, 1.0f};
    if (!layers.empty()) {
        if (const auto found = layers.find(layer); found != layers.end()) {
            resolved = found->second;
        }
    }
    if (style.true_color) {
        const std::uint32_t v = *style.true_color;
        resolved.color = {static_cast<std::uint8_t>(v >> 16 & 0xFF),
                          static_cast<std::uint8_t>(v >> 8 & 0xFF),
                          static_cast<std::uint8_t>(v & 0xFF), 255};
    } else if (style.color_number) {
        // 0 (by block), 256 (by layer) and negative numbers (layer off) keep the colour.
        const int n = *style.color_number;
        if (n > 0 && n != by_layer_index) resolved.color = aci_color(n);
    }
    if (style.lineweight && *style.lineweight > 0) {
        resolved.width = std::clamp(static_cast<float>(*style.lineweight) / lineweight_per_point,
                                    min_line_width, max_line_width);
    }
    return resolved;
}

CoordinateMode detect_coordinates(std::span<const RawPoint> items, GeoPoint reference) {
    return detect(ListItems{items}, reference);
}

std::string replace_text_codes(std::string text) {
    replace_all(text, "\\P", "\n");
    replace_all(text, "\\~", " ");
    replace_all(text, "%%d", "°");
    replace_all(text, "%%D", "°");
    replace_all(text, "%%p", "±");
    replace_all(text, "%%P", "±");
    return text;
}

std::expected<DxfReadResult, std::string> read_dxf_detailed(const fs::path& path,
                                                            GeoPoint reference) {
    std::expected<std::string, std::string> bytes = read_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!is_valid_utf8(*bytes)) return std::unexpected(std::string(not_utf8_error));
    DrawingBuilder builder;
    builder.cursor.text = *bytes;
    builder.read();
    bytes->clear();
    bytes->shrink_to_fit();

    DxfReadResult result{std::move(builder.drawing), {}};
    DxfDrawing& drawing = result.drawing;
    const std::size_t point_count = builder.point_count + drawing.texts.size();

    const DrawingItems items{drawing, point_count};
    result.mode = detect(items, reference);
    const LocalFrame frame = result.mode.kind == CoordinateMode::Kind::Local
                                 ? local_frame(items, reference)
                                 : LocalFrame{};
    convert_drawing(drawing, {result.mode, frame, reference}, point_count);
    close_polylines(drawing, builder.closed);
    drawing.name = drawing_name(path);
    return result;
}

std::expected<DxfDrawing, std::string> read_dxf(const fs::path& path, GeoPoint reference) {
    auto result = read_dxf_detailed(path, reference);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(result->drawing);
}

}  // namespace korvalin
