/*
 * Checks how the main window's position and size are saved as one line of text, read back, and
 * turned into a place to open at. The parser and the formatter are tested against literal text and
 * then against each other, so a change of format on one side alone shows up. The opening tests
 * feed a saved placement, or none, together with monitor work areas, frame margins and a display
 * scale, and compare all five resulting fields.
 */
#include "app/window_placement.h"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace korvalin::window_placement_test {
namespace {

// The order is x, y, width, height, maximized flag. A negative position is valid, the minimum size
// of 1024 x 700 is itself accepted, and a non-zero flag such as 2 counts as maximized.
TEST(WindowPlacementTest, ReadsFiveIntegersAndRefusesTooSmallOrDamagedText) {
    struct Case {
        std::string_view text;
        std::optional<WindowPlacement> expected;
    };
    const Case cases[] = {
        {"10 20 1500 950 0\n", WindowPlacement{10, 20, 1500, 950, false}},
        {"-1920 0 1024 700 1", WindowPlacement{-1920, 0, 1024, 700, true}},  // left monitor
        {"  5   6 1440 900 2", WindowPlacement{5, 6, 1440, 900, true}},
        {"10 20 1023 950 0", std::nullopt},  // below the minimum width
        {"10 20 1500 699 0", std::nullopt},  // below the minimum height
        {"10 20 1500 950", std::nullopt},    // a field missing
        {"10 20 1500.5 950 0", std::nullopt},
        {"x 20 1500 950 0", std::nullopt},
        {"10 20 99999999999 950 0", std::nullopt},  // does not fit an int
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto placement = parse_window_placement(c.text);
        // Stops the test on a mismatch, so the comparisons below never dereference an empty
        // expected value; when both are empty the case is done.
        ASSERT_EQ(placement.has_value(), c.expected.has_value());
        if (!placement) continue;
        EXPECT_EQ(placement->x, c.expected->x);
        EXPECT_EQ(placement->y, c.expected->y);
        EXPECT_EQ(placement->width_pt, c.expected->width_pt);
        EXPECT_EQ(placement->height_pt, c.expected->height_pt);
        EXPECT_EQ(placement->maximized, c.expected->maximized);
    }
}

TEST(WindowPlacementTest, WhatIsWrittenReadsBack) {
    const WindowPlacement saved{-300, 45, 1600, 1000, true};
    const std::string text = format_window_placement(saved);
    // The exact text is pinned as well as the round trip, since files already saved must stay
    // readable.
    EXPECT_EQ(text, "-300 45 1600 1000 1\n");
    const auto read = parse_window_placement(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->x, saved.x);
    EXPECT_EQ(read->width_pt, saved.width_pt);
    EXPECT_TRUE(read->maximized);
}

TEST(WindowPlacementTest, TheWindowOpensInsideAWorkArea) {
    const WorkArea full_hd{0, 0, 1920, 1040};      // a task bar below
    const WorkArea small_screen{0, 0, 1024, 700};  // a cabin tablet, no task bar
    // Origin first, then size: this one spans x from -1280 to 0, directly left of the primary
    // screen.
    const WorkArea left_monitor{-1280, 0, 1280, 1024};
    const WindowFrame no_frame{};
    // Margins in the order left, top, right, bottom: on the small screen they leave 1024 - 4 - 4 =
    // 1016 by 700 - 30 - 4 = 666, starting at 4, 30.
    const WindowFrame frame{4, 30, 4, 4};
    struct Case {
        const char* name;
        std::optional<WindowPlacement> saved;
        std::vector<WorkArea> areas;
        WindowFrame frame;
        float scale;
        WindowPlacement expected;
    };
    // Centring gives (1920 - 1440) / 2 = 240 and (1040 - 900) / 2 = 70. At scale 1.5 the work area
    // holds 1920 / 1.5 = 1280 by 1040 / 1.5 = 693 whole points, less than the default size. A
    // placement on a missing monitor loses its position and size but keeps its maximized flag.
    const Case cases[] = {
        {"first start: 1440 x 900 in the middle", std::nullopt, {full_hd}, no_frame, 1.0f,
         {240, 70, 1440, 900, false}},
        {"first start on a small screen: the whole of it", std::nullopt, {small_screen}, no_frame,
         1.0f, {0, 0, 1024, 700, false}},
        {"the frame is inside the work area too", std::nullopt, {small_screen}, frame, 1.0f,
         {4, 30, 1016, 666, false}},
        {"150 %: the points that fit", std::nullopt, {full_hd}, no_frame, 1.5f,
         {0, 0, 1280, 693, false}},
        {"saved and still on screen: kept", WindowPlacement{100, 50, 1200, 800, false}, {full_hd},
         frame, 1.0f, {100, 50, 1200, 800, false}},
        {"saved on a monitor that is still there", WindowPlacement{-1200, 40, 1100, 900, false},
         {full_hd, left_monitor}, frame, 1.0f, {-1200, 40, 1100, 900, false}},
        {"saved on a monitor now unplugged: on the primary", WindowPlacement{-1200, 40, 1100, 900,
         true}, {full_hd}, no_frame, 1.0f, {240, 70, 1440, 900, true}},
        {"saved larger than this screen", WindowPlacement{0, 0, 1440, 900, false}, {small_screen},
         no_frame, 1.0f, {0, 0, 1024, 700, false}},
        {"no monitor known: the saved one", WindowPlacement{5, 6, 1500, 950, false}, {}, no_frame,
         1.0f, {5, 6, 1500, 950, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement got = opening_placement(c.saved, c.areas, c.frame, c.scale);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width_pt, c.expected.width_pt);
        EXPECT_EQ(got.height_pt, c.expected.height_pt);
        EXPECT_EQ(got.maximized, c.expected.maximized);
    }
}

}  // namespace
}  // namespace korvalin::window_placement_test
