#pragma once
// Horizontal and vertical lines on whole pixels. ImDrawList::AddLine centres
// its stroke half a pixel right of and below its ends, so a one-pixel line
// placed on a pixel centre lands between two pixels and shows as two at half
// strength. These are filled bands instead: each row or column fully covered
// or not at all, at any content scale.

#include <imgui.h>

namespace korvalin {

// A stroke of `points` in whole pixels, at least one.
float stroke_px(float points);

// Positions in pixels; `thickness_px` whole (stroke_px). The band lies on the
// whole rows (columns) nearest to being centred on `y` (`x`); its ends are
// where they are given.
void horizontal_line(ImDrawList& draw, float x_min, float x_max, float y, ImU32 colour,
                     float thickness_px);
void vertical_line(ImDrawList& draw, float x, float y_min, float y_max, ImU32 colour,
                   float thickness_px);

}  // namespace korvalin
