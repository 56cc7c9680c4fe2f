#pragma once
// The entity builder: one pass over the pairs of a DXF text collects the layer
// table (TABLES) and the LINE, LWPOLYLINE, POLYLINE/VERTEX, TEXT and MTEXT
// entities (ENTITIES) into a drawing, points kept as written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_drawing.h"
#include "dxf/dxf_pairs.h"

namespace korvalin {

// "\P" -> LF, "\~" -> space, "%%d" and "%%D" -> "°", "%%p" and "%%P" -> "±",
// in one pass from the left; everything else is kept as it is.
std::string replace_text_codes(std::string_view text);

namespace dxf_detail {

struct BuiltDrawing {
    DxfDrawing drawing;                // x in `lon`, y in `lat`; no name yet
    std::vector<std::uint8_t> closed;  // per polyline: to be closed once converted
    std::size_t point_count = 0;       // of all polylines
    std::size_t left_out = 0;  // entities and vertices dropped for a coordinate that is not finite
};

// Takes the stream's pairs to its end; nothing in them fails the build.
// `text_bytes` (the text's length, or a bound on it) sizes the arrays once.
BuiltDrawing build_drawing(PairStream& stream, std::uintmax_t text_bytes);
// Requires: points in degrees. Each polyline marked closed with 3 or more points
// gets its first point again at the end unless it already ends there.
void close_polylines(DxfDrawing& drawing, const std::vector<std::uint8_t>& closed);

}  // namespace dxf_detail

}  // namespace korvalin
