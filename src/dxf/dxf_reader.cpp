// One pass over the file's bytes builds the polylines and texts with the
// numbers as written (x in `lon`, y in `lat`); the coordinate system is then
// decided from those numbers and every point is converted in place, so no
// second copy of the geometry exists.

#include "dxf/dxf_reader.h"

#include <exception>
#include <utility>

#include "dxf/dxf_entities.h"
#include "storage/file_io.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view default_name = "DXF";  // of a path without a usable stem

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

std::expected<DxfReadResult, std::string> read_dxf_detailed(const fs::path& path,
                                                            GeoPoint reference) {
    std::expected<std::string, std::string> bytes = read_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!is_valid_utf8(*bytes)) return std::unexpected(std::string(not_utf8_error));
    dxf_detail::BuiltDrawing built = dxf_detail::build_drawing(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();

    DxfReadResult result{std::move(built.drawing), {}};
    DxfDrawing& drawing = result.drawing;
    const std::size_t item_count = built.point_count + drawing.texts.size();
    result.mode = dxf_detail::detect_drawing_coordinates(drawing, item_count, reference);
    result.left_out =
        built.left_out + dxf_detail::leave_out_strays(drawing, built.closed, result.mode);
    dxf_detail::convert_drawing(drawing, result.mode, reference);
    dxf_detail::close_polylines(drawing, built.closed);
    drawing.name = drawing_name(path);
    return result;
}

std::expected<DxfDrawing, std::string> read_dxf(const fs::path& path, GeoPoint reference) {
    auto result = read_dxf_detailed(path, reference);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(result->drawing);
}

}  // namespace korvalin
