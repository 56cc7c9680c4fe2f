// The three export texts are made of a head, one piece per point and a tail.
// They are written a megabyte at a time through a temporary sibling, so the
// target is either the old file or the new one, and a long track is never held
// in memory as text.

#include "tracks/track_export.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/durable_file.h"
#include "storage/path_text.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"
#include "text/utf8_text.h"
#include "tracks/daily_csv.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// A step of 0.00000001 degree of latitude is about 1 mm on the ground.
constexpr int coordinate_decimals = 8;
constexpr std::string_view utc_offset_text = "+00:00";

constexpr std::string_view gpx_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Korvalin\">\n"
    "<trk><name>";
constexpr std::string_view gpx_name_close = "</name><trkseg>\n";
constexpr std::string_view gpx_point_lat = "<trkpt lat=\"";
constexpr std::string_view gpx_point_lon = "\" lon=\"";
constexpr std::string_view gpx_point_time = "\"><time>";
constexpr std::string_view gpx_point_close = "</time></trkpt>\n";
constexpr std::string_view gpx_close = "</trkseg></trk></gpx>\n";

// The JSON is split inside the name: this piece ends with the string's opening quote and
// geojson_coordinates_open begins with the closing one, so only an escaped string body may go
// between them.
constexpr std::string_view geojson_head =
    R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":")";
constexpr std::string_view geojson_coordinates_open =
    R"("},"geometry":{"type":"LineString","coordinates":[)";
constexpr std::string_view geojson_close = "]}}]}";

// Text is handed to the file in pieces of about this size.
constexpr std::size_t write_piece_bytes = std::size_t{1} << 20;

// The UTF-8 character at the front of `text` and its length in bytes; a byte
// that starts no well-formed character is returned alone with code point -1.
struct Utf8Char {
    char32_t code_point;
    std::size_t bytes;
};

// `text` must not be empty. The length is first guessed from the lead byte alone, then
// is_valid_utf8 judges the whole sequence: a stray continuation byte such as 0x80 is guessed as
// two bytes and rejected there, as is 0xFF, guessed as four.
Utf8Char front_char(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (bytes > text.size() || !is_valid_utf8(text.substr(0, bytes))) {
        return {static_cast<char32_t>(-1), 1};
    }
    if (bytes == 1) return {lead, 1};
    // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For "é" (C3 A9), C3 & 1F is 3, and (3 << 6) | 29 hex gives E9.
    char32_t code_point = lead & (0x7F >> bytes);
    for (std::size_t i = 1; i < bytes; ++i) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return {code_point, bytes};
}

// The characters XML 1.0 allows in a document (its Char production).
bool is_xml_char(char32_t c) {
    // The -1 that front_char gives for a bad byte becomes 0xFFFFFFFF as char32_t, above each of
    // these ranges, so append_xml_text drops such bytes by the same test as control characters.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Escaped for element text; characters XML cannot carry at all (most control
// characters, bytes that are not UTF-8) are left out, so the file stays
// well-formed whatever the name holds.
void append_xml_text(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const Utf8Char c = front_char(text);
        switch (c.code_point) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (is_xml_char(c.code_point)) out += text.substr(0, c.bytes);
        }
        // At least one byte goes on each pass, so the loop ends. After a bad byte, reading resumes
        // at the very next one, which keeps the valid characters behind it: "a", 0xFF, "<b"
        // becomes "a&lt;b".
        text.remove_prefix(c.bytes);
    }
}

// A JSON string body: quote, backslash and control characters escaped, all
// other bytes as they are.
void append_json_string_body(std::string& out, std::string_view text) {
    constexpr std::string_view hex_digits = "0123456789abcdef";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Where char is signed, bytes from 0x80 up are negative. Without the cast they
                // would pass as control characters, and UTF-8 names would be escaped byte by byte.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex_digits[static_cast<unsigned char>(c) >> 4];
                    out += hex_digits[static_cast<unsigned char>(c) & 0xF];
                } else {
                    out += c;
                }
        }
    }
}

// Only `text` is folded, so `lower` must be given in lower case. Path characters are char or
// wchar_t depending on the platform; comparing them one by one as numbers needs no conversion that
// could fail on an odd name.
bool ascii_lower_equals(const fs::path::string_type& text, std::string_view lower) {
    return std::ranges::equal(text, lower, [](auto a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == static_cast<unsigned char>(b);
    });
}

// The extension without its dot, as the path's own characters.
fs::path::string_type extension_text(const fs::path& file) {
    const fs::path::string_type extension = file.extension().native();
    // "track.csv" gives "csv", and "track.", whose extension is the dot alone, gives an empty
    // text. The empty case is handled first because substr(1) on an empty string throws.
    return extension.empty() ? extension : extension.substr(1);
}

// The temporary sibling: the whole chosen name plus ".tmp". Replacing the
// extension instead would pick "track.tmp", a name the operator may own, and for
// a target named "x.tmp" the target itself.
fs::path export_temp_path(const fs::path& target) {
    fs::path temp = target;
    // += joins the text without a separator, where /= would name a file inside `target`. The
    // result stays in the target's folder, as renaming over the target needs.
    temp += ".tmp";
    return temp;
}

// Searches from the back, so of entries sharing a number the last is found, the same one
// newest_track picks. The pointer leads into `index` and is good only while its entries stay
// unchanged.
const TrackFileEntry* last_entry_numbered(const TracksIndex& index, std::uint64_t id) {
    const auto found = std::find_if(index.entries.rbegin(), index.entries.rend(),
                                    [&](const TrackFileEntry& entry) { return entry.id == id; });
    return found == index.entries.rend() ? nullptr : &*found;
}

}  // namespace

ExportFormat export_format_for(const fs::path& file) {
    const fs::path::string_type extension = extension_text(file);
    if (ascii_lower_equals(extension, "csv")) return ExportFormat::Csv;
    if (ascii_lower_equals(extension, "geojson")) return ExportFormat::GeoJson;
    return ExportFormat::Gpx;
}

const TrackFileEntry* newest_track(const TracksIndex& index) {
    const TrackFileEntry* newest = nullptr;
    for (const TrackFileEntry& entry : index.entries) {
        // With >= a later entry replaces an equal one: for numbers 3, 7, 7 the second 7 is
        // returned. A plain > would return the first, while export_track would write the second.
        if (!newest || entry.id >= newest->id) newest = &entry;
    }
    return newest;
}

namespace {

// One format's text: head(name), then point(point, index) for each point, then tail.
struct ExportLayout {
    // Each function appends to `out` and must not rely on what is already there: write_text_pieces
    // empties the buffer between calls, so `out` may hold only the latest part of the file.
    void (*head)(std::string& out, std::string_view name);
    void (*point)(std::string& out, const TrackPoint& point, std::size_t index);
    void (*tail)(std::string& out);
};

// Only position and time go into GPX; speed and course are not written.
constexpr ExportLayout gpx_layout{
    [](std::string& out, std::string_view name) {
        out += gpx_head;
        append_xml_text(out, name);
        out += gpx_name_close;
    },
    [](std::string& out, const TrackPoint& point, std::size_t) {
        out += gpx_point_lat;
        append_fixed(out, point.position.lat, coordinate_decimals);
        out += gpx_point_lon;
        append_fixed(out, point.position.lon, coordinate_decimals);
        out += gpx_point_time;
        append_rfc3339_utc(out, point.at, utc_offset_text);
        out += gpx_point_close;
    },
    [](std::string& out) { out += gpx_close; },
};

constexpr ExportLayout geojson_layout{
    [](std::string& out, std::string_view name) {
        out += geojson_head;
        append_json_string_body(out, name);
        out += geojson_coordinates_open;
    },
    [](std::string& out, const TrackPoint& point, std::size_t index) {
        // The comma depends on the point's index, not on whether `out` is empty: a point that
        // opens a new piece finds an empty buffer and still needs its comma. A track without
        // points gives an empty coordinates array.
        if (index > 0) out += ',';
        out += '[';
        // GeoJSON puts longitude first, the reverse of the GPX piece above.
        append_fixed(out, point.position.lon, coordinate_decimals);
        out += ',';
        append_fixed(out, point.position.lat, coordinate_decimals);
        out += ']';
    },
    [](std::string& out) { out += geojson_close; },
};

// CSV has no place for the track name, so the head ignores it. The empty tail must stay, since
// callers invoke it without a null check.
constexpr ExportLayout csv_layout{
    [](std::string& out, std::string_view) {
        out += fix_csv_header;
        out += '\n';
    },
    [](std::string& out, const TrackPoint& point, std::size_t) {
        append_fix_csv_line(out, point.at, point.position, point.speed_knots, point.course_deg);
        out += '\n';
    },
    [](std::string&) {},
};

// There is no default, so compilers can warn when a format is added without a case. Gpx, and a
// value outside the enum, reach the last return.
const ExportLayout& layout_of(ExportFormat format) {
    switch (format) {
        case ExportFormat::GeoJson:
            return geojson_layout;
        case ExportFormat::Csv:
            return csv_layout;
        case ExportFormat::Gpx:
            break;
    }
    return gpx_layout;
}

// Calls the layout in the same order as write_text_pieces, so both give the same text for the same
// points; a change of order here belongs there too.
std::string whole_text(const ExportLayout& layout, std::string_view name,
                       const std::vector<TrackPoint>& points) {
    std::string out;
    layout.head(out, name);
    for (std::size_t i = 0; i < points.size(); ++i) layout.point(out, points[i], i);
    layout.tail(out);
    return out;
}

// The file's text a piece at a time, from one reused buffer.
std::expected<void, std::string> write_text_pieces(const fs::path& file, const ExportLayout& layout,
                                                   std::string_view name,
                                                   const std::vector<TrackPoint>& points) {
    std::string piece;
    // The size is tested before a point is added, so a piece can run past 1 MiB by its last point
    // and the tail. The extra eighth (131,072 bytes) leaves room for that without reallocating.
    piece.reserve(write_piece_bytes + write_piece_bytes / 8);
    // These three carry the position from one call of the lambda to the next.
    std::size_t next = 0;
    bool head_written = false;
    bool tail_written = false;
    // Each call returns a view into `piece`, which the next call overwrites, so a view must be
    // used up before asking for more. nullopt ends the text.
    return write_new_file_flushed(file, [&]() -> std::optional<std::string_view> {
        if (tail_written) return std::nullopt;
        piece.clear();
        if (!head_written) {
            layout.head(piece, name);
            head_written = true;
        }
        for (; next < points.size() && piece.size() < write_piece_bytes; ++next) {
            layout.point(piece, points[next], next);
        }
        // The tail goes out with the last points. About 2.5 MiB of points makes three pieces, the
        // third with the tail, then nullopt; an empty track makes one piece of head and tail.
        if (next == points.size()) {
            layout.tail(piece);
            tail_written = true;
        }
        return piece;
    });
}

std::expected<void, std::string> write_replacing(const fs::path& target, const ExportLayout& layout,
                                                 std::string_view name,
                                                 const std::vector<TrackPoint>& points) {
    const fs::path temp = export_temp_path(target);
    if (auto written = write_text_pieces(temp, layout, name, points); !written) return written;
    // The target is touched only here, once the temporary file is complete.
    auto replaced = replace_file_flushed(temp, target);
    if (!replaced) {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing, so the caller still gets
        // the reason the replacement failed.
        fs::remove(temp, ignored);
    }
    return replaced;
}

}  // namespace

std::string gpx_text(std::string_view name, const std::vector<TrackPoint>& points) {
    return whole_text(gpx_layout, name, points);
}

std::string geojson_text(std::string_view name, const std::vector<TrackPoint>& points) {
    return whole_text(geojson_layout, name, points);
}

std::string csv_text(const std::vector<TrackPoint>& points) {
    return whole_text(csv_layout, {}, points);
}

// Number, path and points are checked in turn before write_replacing runs, so a failure in any of
// them leaves the target as it was. The points are held in memory whole; only their text is made
// in pieces.
std::expected<void, std::string> export_track(const TrackLibrary& library, std::uint64_t id,
                                              const fs::path& target, ExportFormat format) {
    const TrackFileEntry* entry = last_entry_numbered(library.index(), id);
    if (!entry) return std::unexpected(std::string(track_not_found_error));
    const auto file = library.track_file_path(*entry);
    if (!file) return std::unexpected(std::string(track_file_outside_error));
    const auto points = read_points(*file);
    if (!points) return std::unexpected(points.error());
    return write_replacing(target, layout_of(format), entry->name, *points);
}

// The format is fixed here whatever the target's extension: a target named "track.txt" still gets
// CSV, where export_format_for would choose GPX.
std::expected<void, std::string> export_csv(const TrackLibrary& library, std::uint64_t id,
                                            const fs::path& target) {
    return export_track(library, id, target, ExportFormat::Csv);
}

std::expected<void, std::string> export_gpx(const TrackLibrary& library, std::uint64_t id,
                                            const fs::path& target) {
    return export_track(library, id, target, ExportFormat::Gpx);
}

std::expected<void, std::string> export_geojson(const TrackLibrary& library, std::uint64_t id,
                                                const fs::path& target) {
    return export_track(library, id, target, ExportFormat::GeoJson);
}

}  // namespace korvalin
