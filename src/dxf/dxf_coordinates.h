#pragma once
// Which coordinate system a drawing's numbers are in (WGS84 degrees, UTM zone
// 38N metres in either axis order, or local metres), decided from the numbers
// themselves, and the conversion of a whole drawing to WGS84 degrees.

#include <cstddef>
#include <span>

#include "dxf/dxf_drawing.h"
#include "geo/geo_point.h"

namespace korvalin {

// How the numbers of a whole file are read; decided from the numbers themselves.
struct CoordinateMode {
    enum class Kind { Geographic, Utm, Local };
    Kind kind = Kind::Geographic;
    bool swapped = false;  // Utm only: easting in y, northing in x
    friend bool operator==(const CoordinateMode&, const CoordinateMode&) = default;
};

// A point as written in the file, before any conversion.
struct RawPoint {
    double x = 0.0;
    double y = 0.0;
};

// `items`: every polyline point, then every text position, in file order.
// `reference` (the map centre) picks between the two UTM axis orders.
CoordinateMode detect_coordinates(std::span<const RawPoint> items, GeoPoint reference);

namespace dxf_detail {

// The drawing's points as written (x in `lon`, y in `lat`) are the items, polyline
// points first, texts after; `item_count` counts them all.
CoordinateMode detect_drawing_coordinates(const DxfDrawing& drawing, std::size_t item_count,
                                          GeoPoint reference);  // as detect_coordinates
void convert_drawing(DxfDrawing& drawing, CoordinateMode mode, GeoPoint reference,
                     std::size_t item_count);  // every point as written to WGS84 degrees

}  // namespace dxf_detail

}  // namespace korvalin
