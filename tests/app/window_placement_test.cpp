/*
 * Checks the one-line text form of the window placement: x, y, width, height and a maximized flag.
 * Reading either gives a whole placement or nothing, so damaged text cannot yield a half-filled
 * one. The second test joins writing and reading.
 */
#include "app/window_placement.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace korvalin::window_placement_test {
namespace {

TEST(WindowPlacementTest, ReadsFiveIntegersAndRefusesTooSmallOrDamagedText) {
    struct Case {
        std::string_view text;
        std::optional<WindowPlacement> expected;
    };
    // The limits themselves are accepted: 1024 by 700 passes, while 1023 or 699 is refused.
    // Negative positions are valid, extra blanks are skipped, and any flag other than 0, such as
    // 2, reads as maximized.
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
        ASSERT_EQ(placement.has_value(), c.expected.has_value());
        // A refused text has no fields to compare, and the assertion above has already shown that
        // the refusal was expected.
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
    // The exact text is fixed too, because a matching change in writer and reader would still read
    // back.
    EXPECT_EQ(text, "-300 45 1600 1000 1\n");
    const auto read = parse_window_placement(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->x, saved.x);
    EXPECT_EQ(read->width_pt, saved.width_pt);
    EXPECT_TRUE(read->maximized);
}

}  // namespace
}  // namespace korvalin::window_placement_test
