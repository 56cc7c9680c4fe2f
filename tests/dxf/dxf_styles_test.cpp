/*
 * Checks how a colour number becomes a colour and how an entity's own groups combine with its
 * layer. Groups are gathered one by one into an EntityStyle, which is then resolved against a
 * layer table; whatever the entity leaves open comes from its layer, or is white with width 1 when
 * the table lacks that layer.
 */
#include "dxf/dxf_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalin::dxf_styles_test {
namespace {

constexpr RgbaColor white{255, 255, 255, 255};
constexpr RgbaColor black{0, 0, 0, 255};
constexpr RgbaColor red{255, 0, 0, 255};
constexpr RgbaColor green{0, 255, 0, 255};
constexpr RgbaColor blue{0, 0, 255, 255};

using Pairs = std::vector<std::pair<int, std::string>>;

TEST(DxfStyleTest, ColourIndex) {
    struct Case {
        int n;
        RgbaColor color;
    };
    // Numbers past the end of the index, such as 257 and 30000, give black instead of failing.
    const Case cases[] = {
        {1, red},
        {3, green},
        {5, blue},
        {7, black},
        {8, {128, 128, 128, 255}},
        {9, {192, 192, 192, 255}},
        {10, red},
        {15, red},
        {21, {191, 95, 0, 255}},
        {129, {51, 0, 25, 255}},
        {130, black},
        {249, black},
        {250, black},
        {251, {51, 51, 51, 255}},
        {255, white},
        {257, black},
        {30000, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(aci_color(c.n), c.color);
    }
}

TEST(DxfStyleTest, ResolvesAgainstTheLayer) {
    // 1193046 is 0x123456, and this true colour wins although the plain colour 1 comes after it.
    // Bad values leave earlier good ones alone: after 62=1, neither 40000 nor "x" changes the red.
    // Lineweights are scaled by 35: 70 gives 2, and 25 gives 0.75 where the plain ratio is about
    // 0.71.
    const LayerTable layers{{"Water", {blue, 2.0f}}};
    struct Case {
        const char* name;
        std::string_view layer;
        Pairs groups;
        ResolvedStyle style;
    };
    const Case cases[] = {
        {"nothing given, on the layer", "Water", {}, {blue, 2.0f}},
        {"not in the table", "Land", {}, {white, 1.0f}},
        {"names are case-sensitive", "water", {}, {white, 1.0f}},
        {"by layer", "Water", {{62, "256"}}, {blue, 2.0f}},
        {"by block", "Water", {{62, "0"}}, {blue, 2.0f}},
        {"layer off", "Water", {{62, "-3"}}, {blue, 2.0f}},
        {"own colour", "Water", {{62, "1"}}, {red, 2.0f}},
        {"true colour wins",
         "Water",
         {{420, "1193046"}, {62, "1"}},
         {{0x12, 0x34, 0x56, 255}, 2.0f}},
        {"unparsable values are ignored",
         "Water",
         {{62, "1"}, {62, "40000"}, {62, "x"}, {420, "-1"}, {370, "1.5"}},
         {red, 2.0f}},
        {"lineweight 25", "Water", {{370, "25"}}, {blue, 0.75f}},
        {"lineweight 35", "Water", {{370, "35"}}, {blue, 1.0f}},
        {"lineweight 300", "Water", {{370, "300"}}, {blue, 8.0f}},
        {"lineweight 70", "Water", {{370, "70"}}, {blue, 2.0f}},
        {"lineweight by layer", "Water", {{370, "-1"}}, {blue, 2.0f}},
        {"lineweight 0", "Water", {{370, "0"}}, {blue, 2.0f}},
        {"other codes", "Water", {{8, "Land"}, {6, "DASHED"}, {63, "1"}}, {blue, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntityStyle style;
        // One style collects all groups in file order, so the order within a case matters.
        for (const auto& [code, value] : c.groups) gather_style(style, code, value);
        EXPECT_EQ(resolve_style(style, layers, c.layer), c.style);
    }
}

}  // namespace
}  // namespace korvalin::dxf_styles_test
