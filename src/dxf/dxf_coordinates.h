#pragma once
// Which coordinate system a drawing's numbers are in (WGS84 degrees, UTM zone
// 38N metres in either axis order, or local metres), decided from the numbers
// themselves, and the conversion of a whole drawing to WGS84 degrees.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
// `reference` (the map centre) picks between the two UTM axis orders. A system is
// chosen when at most one item in twenty (of the sample, for the grid) misses it.
CoordinateMode detect_coordinates(std::span<const RawPoint> items, GeoPoint reference);

namespace dxf_detail {

// The drawing's points as written (x in `lon`, y in `lat`) are the items, polyline
// points first, texts after; `item_count` counts them all.
CoordinateMode detect_drawing_coordinates(const DxfDrawing& drawing, std::size_t item_count,
                                          GeoPoint reference);  // as detect_coordinates
// Leaves out every polyline with a point, and every text, outside the numbers `mode`
// converts: beyond ±180/±90 for degrees, off the zone's easting and northing range for
// the grid, not finite for local metres. `closed` (one flag per polyline) keeps in step.
// Returns how many entities were left out.
std::size_t leave_out_strays(DxfDrawing& drawing, std::vector<std::uint8_t>& closed,
                             CoordinateMode mode);
void convert_drawing(DxfDrawing& drawing, CoordinateMode mode,
                     GeoPoint reference);  // every point as written to WGS84 degrees

}  // namespace dxf_detail

}  // namespace korvalin
