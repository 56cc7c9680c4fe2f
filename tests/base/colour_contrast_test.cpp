/*
 * Checks the colour arithmetic that keeps text and markers readable: luminance, the contrast ratio
 * built on it, alpha compositing, and the adjustment that uses them all. The first three are
 * compared with known values. The adjustment is checked mostly by its properties: the result is
 * opaque, reaches the requested ratio, moves in the expected direction and goes hardly further
 * than needed.
 */
#include "base/colour_contrast.h"

#include <gtest/gtest.h>

namespace korvalin::colour_contrast_test {
namespace {

constexpr RgbaColor black{0, 0, 0, 255};
constexpr RgbaColor white{255, 255, 255, 255};

// The pure red, green and blue rows isolate the three weights, which add up to 1 for white.
// Channel value 10 is the highest one on the linear part of the curve: 10 / 255 = 0.0392, while 11
// / 255 = 0.0431 is already past it.
TEST(ColourContrastTest, RelativeLuminanceOfKnownColours) {
    // The channel weights and the sRGB curve of WCAG 2.x.
    struct Case {
        const char* name;
        RgbaColor colour;
        double luminance;
    };
    const Case cases[] = {
        {"black", black, 0.0},
        {"white", white, 1.0},
        {"red", {255, 0, 0, 255}, 0.2126},
        {"green", {0, 255, 0, 255}, 0.7152},
        {"blue", {0, 0, 255, 255}, 0.0722},
        {"#808080", {128, 128, 128, 255}, 0.2158605},
        {"#777777", {119, 119, 119, 255}, 0.1844750},
        {"#0A0A0A, on the linear segment", {10, 10, 10, 255}, 10.0 / 255.0 / 12.92},
        {"alpha ignored", {255, 255, 255, 0}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(relative_luminance(c.colour), c.luminance, 1e-6);
    }
}

// The ratio is (lighter + 0.05) / (darker + 0.05), so black and white give 1.05 / 0.05 = 21, the
// largest possible value, and equal colours give 1.
TEST(ColourContrastTest, ContrastRatioOfKnownPairs) {
    // Reference ratios as WebAIM's contrast checker gives them (two decimals).
    struct Case {
        const char* name;
        RgbaColor a;
        RgbaColor b;
        double ratio;
    };
    const Case cases[] = {
        {"black on white", black, white, 21.0},
        {"white on black: either order", white, black, 21.0},
        {"same colour", {96, 96, 96, 255}, {96, 96, 96, 255}, 1.0},
        {"#777 on white, just under 4.5", {119, 119, 119, 255}, white, 4.48},
        {"#767676 on white, just over 4.5", {118, 118, 118, 255}, white, 4.54},
        {"red on white", {255, 0, 0, 255}, white, 4.0},
        {"blue on white", {0, 0, 255, 255}, white, 8.59},
        {"#0F55C8 on #131A22", {15, 85, 200, 255}, {19, 26, 34, 255}, 2.63},
        {"#ECF2FA on white", {236, 242, 250, 255}, white, 1.13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a unit of the second decimal: red on white comes to 1.05 / 0.2626 = 3.998 and is
        // listed as 4.0.
        EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.005);
    }
}

// Alpha 51 is 51 / 255 = 0.2, so black over white leaves 0.8 x 255 = 204. Over an opaque bottom
// the result is opaque too.
TEST(ColourContrastTest, CompositeLaysTheTopOverTheBottomByItsAlpha) {
    EXPECT_EQ(composite({10, 20, 30, 255}, white), (RgbaColor{10, 20, 30, 255}));
    EXPECT_EQ(composite({10, 20, 30, 0}, {200, 100, 50, 255}), (RgbaColor{200, 100, 50, 255}));
    EXPECT_EQ(composite({255, 255, 255, 128}, black), (RgbaColor{128, 128, 128, 255}));
    EXPECT_EQ(composite({0, 0, 0, 51}, white), (RgbaColor{204, 204, 204, 255}));
}

// On a #777 background only darkening can reach 4.5: black gives 0.2345 / 0.05 = 4.69, white just
// 4.48. That is why the mid grey case expects a darker colour.
TEST(ColourContrastTest, WithContrastKeepsWhatPassesAndShadesTheRestJustEnough) {
    struct Case {
        const char* name;
        RgbaColor colour;
        RgbaColor background;
        double min_ratio;
        bool kept;
        bool darker;  // when not kept: mixed towards black, else towards white
    };
    const RgbaColor light{236, 242, 250, 255};
    const RgbaColor dark{19, 26, 34, 255};
    const Case cases[] = {
        {"black on light: kept", black, light, 4.5, true, false},
        {"pale yellow on light: darkened", {255, 220, 90, 255}, light, 4.5, false, true},
        {"white on light: darkened", white, light, 4.5, false, true},
        {"black on dark: lightened", black, dark, 4.5, false, false},
        {"blue on dark for a marker: lightened", {15, 85, 200, 255}, dark, 3.0, false, false},
        {"blue on dark for a text: lightened", {15, 85, 200, 255}, dark, 4.5, false, false},
        {"#777 on white: darkened a little", {119, 119, 119, 255}, white, 4.5, false, true},
        {"mid grey background, the harder side",
         {119, 119, 119, 255},
         {119, 119, 119, 255},
         4.5,
         false,
         true},
        {"white on #777 for a marker: kept", white, {119, 119, 119, 255}, 3.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbaColor got = with_contrast(c.colour, c.background, c.min_ratio);
        EXPECT_EQ(got.a, 255);
        EXPECT_GE(contrast_ratio(got, c.background), c.min_ratio);
        // A colour that already passes must come back unchanged, so the checks of direction and
        // step do not apply to it.
        if (c.kept) {
            EXPECT_EQ(got, c.colour);
            continue;
        }
        EXPECT_NE(got, c.colour);
        const double before = relative_luminance(c.colour);
        if (c.darker) {
            EXPECT_LT(relative_luminance(got), before);
        } else {
            EXPECT_GT(relative_luminance(got), before);
        }
        // Just enough: a step less of the mix would not pass. For each channel
        // one unit back towards the original colour is at most that step.
        const auto back = [](std::uint8_t v, std::uint8_t original) {
            return static_cast<std::uint8_t>(v < original ? v + 1 : v > original ? v - 1 : v);
        };
        const RgbaColor less{back(got.r, c.colour.r), back(got.g, c.colour.g),
                             back(got.b, c.colour.b), 255};
        // The 0.1 is slack for rounding: channels are whole numbers, and a single unit back may be
        // less than a step of the mix, so this colour can still pass by a little.
        EXPECT_LT(contrast_ratio(less, c.background), c.min_ratio + 0.1);
    }
}

TEST(ColourContrastTest, WithContrastLaysATranslucentColourOverTheBackgroundFirst) {
    // Zone colours carry an alpha: half-transparent black over white is mid grey,
    // 3.9:1, not enough for a text.
    const RgbaColor got = with_contrast({0, 0, 0, 128}, white, 4.5);
    EXPECT_EQ(got.a, 255);
    EXPECT_GE(contrast_ratio(got, white), 4.5);
    // Over white the input looks like grey 127, so a lower value proves that the darkening started
    // from the composited colour.
    EXPECT_LT(got.r, 127);
    // Half-transparent black over white, as it looks, passes a marker's 3:1.
    EXPECT_EQ(with_contrast({0, 0, 0, 128}, white, 3.0), (RgbaColor{127, 127, 127, 255}));
}

// Against #777 black wins with 4.69 to 4.48, though both miss 7. A ratio of 30 is beyond the
// maximum of 21 for any pair; on the dark grey, white is far ahead of black. The caller gets a
// colour even when the request cannot be met.
TEST(ColourContrastTest, AnUnreachableRatioGivesTheBetterOfBlackAndWhite) {
    EXPECT_EQ(with_contrast({119, 119, 119, 255}, {119, 119, 119, 255}, 7.0), black);
    EXPECT_EQ(with_contrast({20, 20, 20, 255}, {40, 40, 40, 255}, 30.0), white);
}

}  // namespace
}  // namespace korvalin::colour_contrast_test
