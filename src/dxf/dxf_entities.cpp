// The pairs come one at a time from a stream, each valid until the next; an
// entity reads its own pairs up to the next code 0. Whatever lasts longer than
// one pair is copied out of it.

#include "dxf/dxf_entities.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_styles.h"
#include "text/number_text.h"

namespace korvalin {

namespace {

constexpr std::string_view default_layer = "DXF";  // of an entity without code 8

constexpr float default_text_height = 12.0f;
constexpr float min_text_height = 1.0f;

// Points closer than this (in degrees, both axes) are the same point.
constexpr double same_point_tolerance_deg = 2.220446049250313e-16;

struct TextCode {
    std::string_view code;
    std::string_view replacement;
};

// No code overlaps another and no replacement holds a code's character, so one
// pass from the left gives what replacing each code in turn over the whole text
// would.
constexpr TextCode text_codes[] = {
    {"\\P", "\n"}, {"\\~", " "}, {"%%d", "°"}, {"%%D", "°"}, {"%%p", "±"}, {"%%P", "±"},
};
constexpr std::string_view text_code_starts = "\\%";

// Group 67 = 1 puts an entity in paper space: title blocks, viewport frames and
// notes in sheet units, not part of the chart.
bool is_paper_space(std::string_view value) {
    return parse_integer<std::int16_t>(value) == 1;
}

enum class Section { Other, Tables, Entities };

constexpr std::uint32_t default_layer_index = std::numeric_limits<std::uint32_t>::max();

struct EntityBase {
    std::uint32_t layer = default_layer_index;  // into the drawing's layers
    EntityStyle style;
    bool paper_space = false;  // kept out of the drawing and of coordinate detection
};

enum class EntityKind { Line, LwPolyline, Polyline, Text, MText, Other };

EntityKind entity_kind(std::string_view name) {
    if (name == "LINE") return EntityKind::Line;
    if (name == "LWPOLYLINE") return EntityKind::LwPolyline;
    if (name == "POLYLINE") return EntityKind::Polyline;
    if (name == "TEXT") return EntityKind::Text;
    if (name == "MTEXT") return EntityKind::MText;
    return EntityKind::Other;
}

// The least text a vertex ("10\n1\n20\n1\n") and a polyline take: arrays sized by
// them never grow, and the room a file does not use is never touched, so it
// costs no memory.
constexpr std::size_t min_bytes_per_vertex = 10;
constexpr std::size_t min_bytes_per_polyline = 27;  // "0\nLINE\n10\n1\n20\n1\n11\n1\n21\n1\n"

// nan, inf and numbers beyond a double ("1e309") parse, but no coordinate
// system converts them and the view cannot be fitted around them.
bool finite(std::initializer_list<double> coordinates) {
    return std::ranges::all_of(coordinates, [](double v) { return std::isfinite(v); });
}

// Layer names looked up by the views the pairs give, without a string made per entity.
using LayerIndex = std::unordered_map<std::string, std::uint32_t, LayerNameHash, std::equal_to<>>;

// Scans the pairs once. Points are kept as written: x in `lon`, y in `lat`.
struct DrawingBuilder {
    explicit DrawingBuilder(PairStream& pairs) : stream(pairs) {}

    PairStream& stream;
    DxfPair pair;       // the pair being looked at
    bool more = false;  // false once the pairs are used up
    LayerTable layers;
    DxfDrawing drawing;
    LayerIndex layer_index;            // into drawing.layers
    std::uint32_t last_layer = 0;      // the layer of the last polyline, most often the next one's
    std::vector<std::uint8_t> closed;  // per polyline: to be closed once converted
    std::vector<GeoPoint> scratch;     // points of the polyline being read
    std::size_t point_count = 0;       // of all polylines
    std::size_t left_out = 0;          // for a coordinate that is not finite

    void advance() { more = stream.next(pair); }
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
    std::uint32_t layer_of(std::string_view name);
    std::string_view layer_name_of(const EntityBase& entity) const;
    void take(EntityBase& entity);
    void add_polyline(const EntityBase& entity, std::span<const GeoPoint> points, bool is_closed);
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
    std::optional<std::string> name;
    EntityStyle style;
    for (advance(); inside_entity(); advance()) {
        if (pair.code == 2) name = pair.value;
        gather_style(style, pair.code, pair.value);
    }
    if (name) layers.insert_or_assign(std::move(*name), resolve_style(style, {}, {}));
}

void DrawingBuilder::read_entity() {
    const EntityKind kind = entity_kind(pair.value);
    advance();
    switch (kind) {
        case EntityKind::Line:
            read_line();
            break;
        case EntityKind::LwPolyline:
            read_lwpolyline();
            break;
        case EntityKind::Polyline:
            read_polyline();
            break;
        case EntityKind::Text:
        case EntityKind::MText:
            read_text(kind == EntityKind::MText);
            break;
        case EntityKind::Other:
            while (inside_entity()) advance();
            break;
    }
}

std::uint32_t DrawingBuilder::layer_of(std::string_view name) {
    if (last_layer < drawing.layers.size() && drawing.layers[last_layer] == name) return last_layer;
    auto found = layer_index.find(name);
    if (found == layer_index.end()) {
        const auto index = static_cast<std::uint32_t>(drawing.layers.size());
        drawing.layers.emplace_back(name);
        found = layer_index.emplace(std::string(name), index).first;
    }
    return last_layer = found->second;
}

std::string_view DrawingBuilder::layer_name_of(const EntityBase& entity) const {
    return entity.layer == default_layer_index ? default_layer : drawing.layers[entity.layer];
}

// A pair every entity reads the same way: its layer, its space, its style.
void DrawingBuilder::take(EntityBase& entity) {
    if (pair.code == 8) {
        entity.layer = layer_of(pair.value);
    } else if (pair.code == 67) {
        entity.paper_space = is_paper_space(pair.value);
    } else {
        gather_style(entity.style, pair.code, pair.value);
    }
}

void DrawingBuilder::add_polyline(const EntityBase& entity, std::span<const GeoPoint> points,
                                  bool is_closed) {
    if (entity.paper_space) return;
    const ResolvedStyle style = resolve_style(entity.style, layers, layer_name_of(entity));
    const std::uint32_t layer =
        entity.layer == default_layer_index ? layer_of(default_layer) : entity.layer;
    drawing.polylines.push_back({static_cast<std::uint32_t>(drawing.points.size()),
                                 static_cast<std::uint32_t>(points.size()), layer, style.color,
                                 style.width});
    drawing.points.insert(drawing.points.end(), points.begin(), points.end());
    point_count += points.size();
    closed.push_back(is_closed);
}

// 0 LINE / 8 layer / 10 x1 / 20 y1 / 11 x2 / 21 y2
void DrawingBuilder::read_line() {
    EntityBase entity;
    std::optional<double> x1, y1, x2, y2;
    for (; inside_entity(); advance()) {
        switch (pair.code) {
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
                take(entity);
                break;
        }
    }
    if (!(x1 && y1 && x2 && y2) || entity.paper_space) return;
    if (!finite({*x1, *y1, *x2, *y2})) {
        ++left_out;
        return;
    }
    const GeoPoint ends[] = {{*y1, *x1}, {*y2, *x2}};
    add_polyline(entity, ends, false);
}

// 0 LWPOLYLINE / 8 layer / 70 flags / 10 x / 20 y / 10 x / 20 y ...
void DrawingBuilder::read_lwpolyline() {
    EntityBase entity;
    scratch.clear();
    std::size_t not_finite = 0;  // vertices
    bool is_closed = false;
    // Plain variables: GCC 12 wrongly warns of an optional<double> here.
    bool x_pending = false;  // a code 10 parsed since the last code 20
    double pending_x = 0.0;
    for (; inside_entity(); advance()) {
        switch (pair.code) {
            case 10: {
                const auto x = parse_f64(pair.value);
                x_pending = x.has_value();
                pending_x = x.value_or(0.0);
                break;
            }
            case 20:
                if (const auto y = parse_f64(pair.value); x_pending && y) {
                    if (finite({pending_x, *y})) {
                        scratch.push_back({*y, pending_x});
                    } else {
                        ++not_finite;
                    }
                }
                x_pending = false;
                break;
            case 70:
                is_closed = parse_integer<std::int32_t>(pair.value).value_or(0) & 1;
                break;
            default:
                take(entity);
                break;
        }
    }
    if (!entity.paper_space) left_out += not_finite;
    if (scratch.size() >= 2) add_polyline(entity, scratch, is_closed);
}

// 0 POLYLINE / 8 layer / 70 flags / 0 VERTEX / 10 x / 20 y / ... / 0 SEQEND.
// Until SEQEND every pair outside a vertex belongs to the header, whatever it is.
void DrawingBuilder::read_polyline() {
    EntityBase entity;
    scratch.clear();
    std::size_t not_finite = 0;  // vertices
    bool is_closed = false;
    while (more && !at(0, "SEQEND")) {
        if (at(0, "VERTEX")) {
            std::optional<double> x, y;
            for (advance(); inside_entity(); advance()) {
                if (pair.code == 10) x = parse_f64(pair.value);
                if (pair.code == 20) y = parse_f64(pair.value);
            }
            if (x && y && finite({*x, *y})) {
                scratch.push_back({*y, *x});
            } else if (x && y) {
                ++not_finite;
            }
            continue;
        }
        switch (pair.code) {
            case 70:
                is_closed = parse_integer<std::int32_t>(pair.value).value_or(0) & 1;
                break;
            default:
                take(entity);
                break;
        }
        advance();
    }
    if (more) advance();  // SEQEND
    if (!entity.paper_space) left_out += not_finite;
    if (scratch.size() >= 2) add_polyline(entity, scratch, is_closed);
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
                    take(entity);
                }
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
                take(entity);
                break;
        }
    }
    if (!(x && y) || entity.paper_space) return;
    if (!finite({*x, *y})) {
        ++left_out;
        return;
    }
    const ResolvedStyle style = resolve_style(entity.style, layers, layer_name_of(entity));
    drawing.texts.push_back(
        {replace_text_codes(text), {*y, *x}, style.color, std::fmax(height, min_text_height)});
}

}  // namespace

std::string replace_text_codes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = text.find_first_of(text_code_starts, pos);
        out.append(text.substr(pos, start - pos));
        if (start == std::string_view::npos) return out;
        const std::string_view rest = text.substr(start);
        const auto* code = std::ranges::find_if(
            text_codes, [&](const TextCode& c) { return rest.starts_with(c.code); });
        if (code == std::end(text_codes)) {
            out += text[start];
            pos = start + 1;
        } else {
            out += code->replacement;
            pos = start + code->code.size();
        }
    }
}

namespace dxf_detail {

BuiltDrawing build_drawing(PairStream& stream, std::uintmax_t text_bytes) {
    DrawingBuilder builder(stream);
    const auto bound = static_cast<std::size_t>(
        std::min<std::uintmax_t>(text_bytes, std::numeric_limits<std::size_t>::max()));
    builder.drawing.points.reserve(bound / min_bytes_per_vertex);
    builder.drawing.polylines.reserve(bound / min_bytes_per_polyline);
    builder.closed.reserve(bound / min_bytes_per_polyline);
    builder.read();
    return {std::move(builder.drawing), std::move(builder.closed), builder.point_count,
            builder.left_out};
}

// The closing points go in from the back, so the points stay in one array
// without a second copy.
void close_polylines(DxfDrawing& drawing, const std::vector<std::uint8_t>& closed) {
    std::vector<DxfPolyline>& lines = drawing.polylines;
    std::vector<GeoPoint>& points = drawing.points;
    const auto needs_closing = [&](const DxfPolyline& line) {
        if (line.point_count < 3) return false;
        const GeoPoint first = points[line.first_point];
        const GeoPoint last = points[line.first_point + line.point_count - 1];
        return std::abs(first.lat - last.lat) > same_point_tolerance_deg ||
               std::abs(first.lon - last.lon) > same_point_tolerance_deg;
    };
    std::vector<std::uint8_t> closing(lines.size());
    std::size_t added = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        closing[i] = closed[i] && needs_closing(lines[i]);
        added += closing[i];
    }
    // Each polyline moves up by the closings of those before it, and its own
    // closing point follows it.
    points.resize(points.size() + added);
    std::size_t shift = added;  // closings of this polyline and those before it
    for (std::size_t i = lines.size(); i-- > 0 && shift > 0;) {
        DxfPolyline& line = lines[i];
        shift -= closing[i];
        const auto from = points.begin() + line.first_point;
        std::move_backward(from, from + line.point_count, from + shift + line.point_count);
        line.first_point += static_cast<std::uint32_t>(shift);
        if (closing[i]) {
            points[line.first_point + line.point_count] = points[line.first_point];
            ++line.point_count;
        }
    }
}

}  // namespace dxf_detail

}  // namespace korvalin
