/*
 * Turns map clicks into a selection or a ruler end, and finds the selected record again later.
 * Nothing is kept here between calls: the caller owns the lists, the ruler and the selection.
 * pick_object stores both id and index, and selected_index checks that pair against the list as it
 * stands then.
 */
#include "map/map_tools.h"

#include <algorithm>
#include <cmath>

#include "geo/geodesy.h"

namespace korvalin {

namespace {

// A finished ruler shorter than this is judged as if it were this long.
constexpr double ruler_min_length_m = 1.0;
constexpr std::size_t zone_min_positions = 3;

// The accepted area is an ellipse around the ends. For a 100 m ruler it reaches about 28 m
// sideways at the middle but 7.5 m past an end, where the detour counts twice.
bool near_ruler(const Ruler& ruler, GeoPoint click) {
    if (!ruler.start || !ruler.end) return false;
    const double length = std::max(haversine_m(*ruler.start, *ruler.end), ruler_min_length_m);
    const double detour = haversine_m(*ruler.start, click) + haversine_m(click, *ruler.end);
    return std::abs(detour - length) <= ruler_pick_tolerance_m;
}

template <typename Record>
std::optional<std::size_t> index_of_selected(std::span<const Record> records, SelectionKind kind,
                                             const Selection& selection) {
    if (selection.kind != kind) return std::nullopt;
    // The bounds test comes first because the list may have shrunk since the pick.
    if (selection.index < records.size() && records[selection.index].id == selection.id) {
        return selection.index;
    }
    const auto found = std::ranges::find(records, selection.id, &Record::id);
    if (found == records.end()) return std::nullopt;
    return static_cast<std::size_t>(found - records.begin());
}

}  // namespace

const char* map_tool_text(MapTool tool) {
    switch (tool) {
        case MapTool::Select:
            return "выбор";
        case MapTool::Point:
            return "точка";
        case MapTool::Zone:
            return "рисование зоны";
        case MapTool::Ruler:
            return "линейка";
    }
    return "выбор";
}

bool outline_contains(std::span<const GeoPoint> outline, GeoPoint p) {
    bool inside = false;
    // Starting from the last position includes the closing edge. For an empty outline size() - 1
    // wraps around, but the body never runs.
    for (std::size_t i = 0, previous = outline.size() - 1; i < outline.size(); previous = i++) {
        const GeoPoint a = outline[previous];
        const GeoPoint b = outline[i];
        // A vertex exactly on the parallel counts as not below it, so two edges meeting there are
        // not both counted as one passes through. Level edges are skipped too, which keeps the
        // divisor below from being zero.
        if ((a.lat < p.lat) == (b.lat < p.lat)) continue;  // the edge does not cross p's parallel
        const double lon_at = a.lon + (p.lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat);
        if (p.lon < lon_at) inside = !inside;
    }
    return inside;
}

Selection pick_object(std::span<const Waypoint> waypoints, std::span<const Zone> zones,
                      const Ruler& ruler, GeoPoint click) {
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        if (haversine_m(waypoints[i].point, click) <= waypoint_pick_radius_m) {
            return {SelectionKind::Waypoint, waypoints[i].id, i};
        }
    }
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const Zone& zone = zones[i];
        if (zone.points.size() >= zone_min_positions && outline_contains(zone.points, click)) {
            return {SelectionKind::Zone, zone.id, i};
        }
    }
    if (near_ruler(ruler, click)) return {SelectionKind::Ruler, 0, 0};
    return {};
}

std::optional<std::size_t> selected_index(std::span<const Waypoint> waypoints,
                                          const Selection& selection) {
    return index_of_selected(waypoints, SelectionKind::Waypoint, selection);
}

std::optional<std::size_t> selected_index(std::span<const Zone> zones, const Selection& selection) {
    return index_of_selected(zones, SelectionKind::Zone, selection);
}

void place_ruler_point(Ruler& ruler, GeoPoint click) {
    if (!ruler.start || ruler.end) {
        ruler = {click, std::nullopt};
    } else {
        ruler.end = click;
    }
}

// A repeated closing position weighs twice: the ring (0,0), (0,2), (2,2), (2,0), (0,0) gives (0.8,
// 0.8), not (1, 1).
std::optional<GeoPoint> outline_mean(std::span<const GeoPoint> outline) {
    if (outline.empty()) return std::nullopt;
    GeoPoint sum;
    for (const GeoPoint& p : outline) {
        sum.lat += p.lat;
        sum.lon += p.lon;
    }
    const auto n = static_cast<double>(outline.size());
    return GeoPoint{sum.lat / n, sum.lon / n};
}

}  // namespace korvalin
