#pragma once
// The map tools: which action a left click on the map performs, what is
// selected, the ruler, and the hit tests that find the object under a click.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "geo/geo_point.h"
#include "zones/zone_store.h"

namespace korvalin {

enum class MapTool : std::uint8_t { Select, Point, Zone, Ruler };
enum class SelectionKind : std::uint8_t { Waypoint, Zone, Ruler, None };
enum class NamingKind : std::uint8_t { Point, Zone, None };

// "выбор", "точка", "рисование зоны", "линейка".
const char* map_tool_text(MapTool tool);

struct Selection {
    SelectionKind kind = SelectionKind::None;
    std::uint64_t id = 0;  // of the waypoint or zone; unused for the ruler
    // Where in its list the record was when it was picked: a hand-edited file
    // may give two records one number, and the one clicked is the one meant.
    std::size_t index = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
};

struct Ruler {
    std::optional<GeoPoint> start;
    std::optional<GeoPoint> end;
};

// A click this close to a waypoint selects it.
inline constexpr double waypoint_pick_radius_m = 25.0;
// A click this close to the ruler's segment (by the detour through it) selects it.
inline constexpr double ruler_pick_tolerance_m = 15.0;

// Even-odd crossing test with (latitude, longitude) as plane coordinates.
bool outline_contains(std::span<const GeoPoint> outline, GeoPoint p);

// What a click in the selection mode selects: the first waypoint within
// waypoint_pick_radius_m, else the first zone of at least three positions that
// contains it, else a finished ruler near it, else nothing.
Selection pick_object(std::span<const Waypoint> waypoints, std::span<const Zone> zones,
                      const Ruler& ruler, GeoPoint click);

// The selected record's place in its list: the picked place while the record
// there has the selected number, else the first record with it; nullopt when
// none has it or the selection is of another kind.
std::optional<std::size_t> selected_index(std::span<const Waypoint> waypoints,
                                          const Selection& selection);
std::optional<std::size_t> selected_index(std::span<const Zone> zones, const Selection& selection);

// A click with the ruler tool: a new start when there is none or the ruler is
// finished, else the end.
void place_ruler_point(Ruler& ruler, GeoPoint click);

// The mean of the positions (a closed ring's repeated position included);
// nullopt for an empty outline.
std::optional<GeoPoint> outline_mean(std::span<const GeoPoint> outline);

}  // namespace korvalin
