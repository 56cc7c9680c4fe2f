#pragma once
// One imported DXF file, converted to WGS84 and ready for the map.

#include <string>
#include <vector>

#include "base/rgba_color.h"
#include "geo/geo_point.h"

namespace korvalin {

struct DxfPolyline {
    std::string layer;             // the entity's layer; "DXF" when it names none
    std::vector<GeoPoint> points;  // at least 2
    RgbaColor color;
    float width = 1.0f;  // screen points
};

struct DxfText {
    std::string text;   // control codes already replaced; may hold line breaks
    GeoPoint position;  // insertion point
    RgbaColor color;
    float height = 12.0f;  // at least 1; the map clamps the font size to 8..28
};

struct DxfDrawing {
    std::string name;                    // file stem, or "DXF"
    std::vector<DxfPolyline> polylines;  // in file order
    std::vector<DxfText> texts;          // in file order
};

}  // namespace korvalin
