#pragma once
// Reads an ASCII DXF file into a DxfDrawing in WGS84 degrees: layer colours
// from TABLES; LINE, LWPOLYLINE, POLYLINE/VERTEX, TEXT and MTEXT from ENTITIES.
// The text is UTF-8, or, in a version before AutoCAD 2007 that is not UTF-8, in
// the code page its header names (ANSI_1251, ANSI_1252, DOS866). Nothing
// malformed inside the file fails the import; only a file that cannot be read,
// or is in neither, does.
//
// Its parts, bottom up: dxf_pairs (group pairs and their numbers), dxf_styles
// (colours and widths), dxf_entities (the entity builder), dxf_coordinates
// (which coordinate system, and the conversion).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "dxf/dxf_coordinates.h"
#include "dxf/dxf_drawing.h"
#include "geo/geo_point.h"

namespace korvalin {

struct DxfReadResult {
    DxfDrawing drawing;
    CoordinateMode mode;
    // Entities and vertices kept out of the drawing: outside the system of the bulk
    // of the numbers, or not finite.
    std::size_t left_out = 0;
};

// Called before each block is read with the bytes read so far and the file's size.
using DxfReadProgress = std::function<void(std::uintmax_t read, std::uintmax_t size)>;

// `reference` is the map centre at import time: it picks between the two UTM
// axis orders and places a drawing in local metres.
std::expected<DxfReadResult, std::string> read_dxf_detailed(const std::filesystem::path& path,
                                                            GeoPoint reference,
                                                            const DxfReadProgress& progress = {});
std::expected<DxfDrawing, std::string> read_dxf(const std::filesystem::path& path,
                                                GeoPoint reference);

// The read error of a file whose bytes are not UTF-8.
inline constexpr std::string_view not_utf8_error = "файл не в кодировке UTF-8";

}  // namespace korvalin
