#pragma once
// The built-in sketch of the home region: its border, two rivers, three towns.

#include <string>
#include <vector>

#include "geo/geo_point.h"

namespace korvalin {

enum class OverlayLineKind { Border, Water };

struct OverlayLine {
    std::string name;  // not drawn
    std::vector<GeoPoint> points;
    OverlayLineKind kind = OverlayLineKind::Border;
};

struct OverlayCity {
    std::string name;  // drawn as the label
    GeoPoint position;
};

struct RegionOverlay {
    std::string title;  // not drawn
    std::vector<OverlayLine> lines;
    std::vector<OverlayCity> cities;
    GeoPoint centre;  // also the map's start centre
};

RegionOverlay build_region_overlay();

}  // namespace korvalin
