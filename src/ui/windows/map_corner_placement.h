#pragma once
// Where a window first opens: the map's lower right part, clear of the control
// panel (the vessel's state) and of the map's warning card.

#include "map/map_view.h"

namespace korvalin {

// For the next Begin: the window's first position and size, in points, shrunk
// to fit the map when it is smaller; later the operator's own placement holds.
void place_in_map_corner_on_first_use(const ScreenRect& map_rect, float width_pt, float height_pt);

}  // namespace korvalin
