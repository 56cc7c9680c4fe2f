#include "app/main_layout.h"

#include <gtest/gtest.h>

namespace korvalin::main_layout_test {
namespace {

// The map panes of the main window: 1440 x 900 and 1024 x 700 points (the top
// bar 56 points, the message bar 28, the control panel 340 wide).
constexpr ScreenRect wide_map{340.0, 56.0, 1440.0, 872.0};
constexpr ScreenRect small_map{340.0, 56.0, 1024.0, 672.0};

bool inside(const ScreenRect& r, const ScreenRect& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom;
}

bool covers(const ScreenRect& r, double x, double y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

TEST(MainLayoutTest, TheWindowAreaLiesBelowTheWarningCardLeftOfTheZoomButtons) {
    const ScreenRect area = window_area(small_map);
    EXPECT_EQ(area.left, 356.0);
    EXPECT_EQ(area.top, 56.0 + 24.0 + 132.0 + 16.0);
    EXPECT_EQ(area.right, zoom_buttons_area(small_map).left - 16.0);
    EXPECT_LT(area.right, small_map.right - 16.0);
    EXPECT_EQ(area.bottom, 656.0);

    // A map too short for that still gives windows room at its bottom.
    const ScreenRect short_area = window_area({340.0, 56.0, 1024.0, 300.0});
    EXPECT_EQ(short_area.bottom - short_area.top, window_min_side);
}

TEST(MainLayoutTest, AWindowIsKeptInsideItsAreaWithItsTitleBarOnScreen) {
    const ScreenRect area{0.0, 0.0, 1000.0, 600.0};
    struct Case {
        const char* name;
        ScreenRect window;
        ScreenRect kept;
    };
    const Case cases[] = {
        {"inside: untouched", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"off to the right and below: moved back", {900, 500, 1200, 700}, {700, 400, 1000, 600}},
        {"title bar above the top: moved down", {100, -50, 400, 150}, {100, 0, 400, 200}},
        {"left of the area", {-300, 100, 0, 300}, {0, 100, 300, 300}},
        {"larger than the area: shrunk to it", {-10, -10, 1200, 900}, {0, 0, 1000, 600}},
        {"taller only: shrunk in height, kept in x", {50, 0, 350, 800}, {50, 0, 350, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect kept = keep_inside(c.window, area);
        EXPECT_EQ(kept.left, c.kept.left);
        EXPECT_EQ(kept.top, c.kept.top);
        EXPECT_EQ(kept.right, c.kept.right);
        EXPECT_EQ(kept.bottom, c.kept.bottom);
    }
}

// The vessel sits in the map's middle while followed: a window that opens
// leaves it in view where the map has room, and never covers the warning card.
TEST(MainLayoutTest, AWindowFirstOpensClearOfTheVesselWhereTheMapHasRoom) {
    struct Case {
        const char* name;
        ScreenRect map;
        float width;
        float height;
        bool vessel_clear;
    };
    const Case cases[] = {
        {"history on the wide map", wide_map, 430, 420, true},
        {"settings on the wide map", wide_map, 860, 720, true},
        {"track list on the small map", small_map, 760, 620, true},
        {"journal on the small map", small_map, 560, 260, true},
        {"a map too small for a window beside or below the vessel",
         {340.0, 56.0, 700.0, 460.0},
         430,
         420,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect r = first_window_rect(c.map, c.width, c.height);
        EXPECT_TRUE(inside(r, window_area(c.map)));
        EXPECT_LE(r.right - r.left, c.width);
        EXPECT_LE(r.bottom - r.top, c.height);
        EXPECT_GE(r.right - r.left, std::min<double>(c.width, window_min_side));
        EXPECT_GE(r.bottom - r.top, std::min<double>(c.height, window_min_side));
        const double middle_x = (c.map.left + c.map.right) / 2.0;
        const double middle_y = (c.map.top + c.map.bottom) / 2.0;
        EXPECT_EQ(!covers(r, middle_x, middle_y), c.vessel_clear);
    }
    // A small window keeps all of its size.
    const ScreenRect small = first_window_rect(wide_map, 430, 260);
    EXPECT_EQ(small.right - small.left, 430.0);
    EXPECT_EQ(small.bottom - small.top, 260.0);
}

}  // namespace
}  // namespace korvalin::main_layout_test
