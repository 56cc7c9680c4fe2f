#include "text/number_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvalin {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NumberText, WholeTextIsOneNumber) {
    struct Case {
        std::string_view text;
        std::optional<double> as_double;
    };
    const Case cases[] = {
        {"123.4", 123.4},
        {"+1.5", 1.5},
        {"-0.25", -0.25},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2E-2", 0.02},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        {"nan(1)", std::nullopt},
        {"infinit", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_float64(c.text), c.as_double);
    }
    EXPECT_TRUE(std::isnan(*parse_float64("NaN")));
}

TEST(NumberText, RangeIsThatOfTheType) {
    EXPECT_EQ(parse_float32("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parse_float32("-1e-50"), -0.0f);
    EXPECT_TRUE(std::signbit(*parse_float32("-1e-50")));
    EXPECT_EQ(parse_float64("1e39"), 1e39);
    EXPECT_EQ(parse_float32("0.85"), 0.85f);
}

}  // namespace
}  // namespace korvalin
