#pragma once
// Reads an ASCII DXF file (UTF-8) into a DxfDrawing in WGS84 degrees: layer
// colours from TABLES; LINE, LWPOLYLINE, POLYLINE/VERTEX, TEXT and MTEXT from
// ENTITIES. Nothing malformed inside the file fails the import; only a file
// that cannot be read, or is not UTF-8, does.
//
// The layers below the reader are exposed for tests and tools.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dxf/dxf_drawing.h"
#include "geo/geo_point.h"
#include "map/rgba_color.h"

namespace korvalin {

// How the numbers of a whole file are read; decided from the numbers themselves.
struct CoordinateMode {
    enum class Kind { Geographic, Utm, Local };
    Kind kind = Kind::Geographic;
    bool swapped = false;  // Utm only: easting in y, northing in x
    friend bool operator==(const CoordinateMode&, const CoordinateMode&) = default;
};

struct DxfReadResult {
    DxfDrawing drawing;
    CoordinateMode mode;
};

// `reference` is the map centre at import time: it picks between the two UTM
// axis orders and places a drawing in local metres.
std::expected<DxfReadResult, std::string> read_dxf_detailed(const std::filesystem::path& path,
                                                            GeoPoint reference);
std::expected<DxfDrawing, std::string> read_dxf(const std::filesystem::path& path,
                                                GeoPoint reference);

// The read error of a file whose bytes are not UTF-8.
inline constexpr std::string_view not_utf8_error = "файл не в кодировке UTF-8";

// --- group pairs ---------------------------------------------------------------

// One group: a code line and the value line after it, value trimmed.
struct DxfPair {
    std::int32_t code = 0;
    std::string_view value;  // points into the text being scanned
    friend bool operator==(const DxfPair&, const DxfPair&) = default;
};

// Position in a DXF text. Requires: the text is valid UTF-8 and outlives the cursor.
struct PairCursor {
    std::string_view text;
    std::size_t pos = 0;
};

// The next pair; a pair whose code line is not a 32-bit decimal integer is
// skipped, and a last code line without its value line is dropped.
std::optional<DxfPair> next_group_pair(PairCursor& cursor);

// Numbers of a value as a Rust-like `parse` reads them: no blanks, an optional
// sign ('+' too), decimal digits; floats also take an exponent, "inf",
// "infinity" and "nan" in any case; out of range floats become ±inf or ±0.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);

// --- styles --------------------------------------------------------------------

// Style group codes of one layer entry or entity.
struct EntityStyle {
    std::optional<std::uint32_t> true_color;   // code 420, 0xRRGGBB
    std::optional<std::int32_t> lineweight;    // code 370, hundredths of a millimetre
    std::optional<std::int16_t> color_number;  // code 62, AutoCAD colour index
};

// Takes codes 62, 370 and 420 when their value parses; ignores everything else.
void gather_style(EntityStyle& style, std::int32_t code, std::string_view value);

struct ResolvedStyle {
    RgbaColor color;
    float width = 1.0f;  // screen points
    friend bool operator==(const ResolvedStyle&, const ResolvedStyle&) = default;
};

// Looked up by string_view without building a string.
struct LayerNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
using LayerTable = std::unordered_map<std::string, ResolvedStyle, LayerNameHash,
                                      std::equal_to<>>;  // exact, case-sensitive names

// Colour and width of an entity on `layer`; a layer entry itself resolves with
// an empty table.
ResolvedStyle resolve_style(const EntityStyle& style, const LayerTable& layers,
                            std::string_view layer);
// Colour of index n, 1..255 or above 256 (black); other values are the caller's.
RgbaColor aci_color(int n);

// --- coordinates ---------------------------------------------------------------

// A point as written in the file, before any conversion.
struct RawPoint {
    double x = 0.0;
    double y = 0.0;
};

// `items`: every polyline point, then every text position, in file order.
CoordinateMode detect_coordinates(std::span<const RawPoint> items, GeoPoint reference);

// "\P", "\~", "%%d", "%%D", "%%p" and "%%P" replaced, in that order.
std::string replace_text_codes(std::string text);

}  // namespace korvalin
