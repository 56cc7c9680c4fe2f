/*
 * Pins down how numbers are read from text and written back, mostly through tables of input and
 * expected result. The parsers take the whole text or nothing: an empty optional stands for a
 * refusal, so padding has to be removed by the caller. Floating-point and integer parsing differ
 * at the limits of the type, where the first yields infinity or zero and the second refuses. The
 * formatting tests cover the shortest form and a fixed number of decimals.
 */
#include "text/number_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace korvalin::number_text_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(NumberText, WholeTextIsOneNumber) {
    struct Case {
        std::string_view text;
        std::optional<double> as_double;
    };
    // Too large or too small is still a number here: 1e400 becomes infinity and 1e-400 becomes
    // zero. One leading plus is accepted, but a second sign, a blank, a decimal comma, a
    // hexadecimal prefix or a cut word such as "infinit" refuses the whole text.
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
    // NaN is unequal even to itself, so it cannot stand in the table, which compares with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*parse_float64("NaN")));
}

TEST(NumberText, RangeIsThatOfTheType) {
    // The largest float is about 3.4e38, so 1e39 overflows here, while the same text is an
    // ordinary double below.
    EXPECT_EQ(parse_float32("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parse_float32("-1e-50"), -0.0f);
    // -0.0f == 0.0f holds, so the line above would pass with the sign lost; signbit tells them
    // apart.
    EXPECT_TRUE(std::signbit(*parse_float32("-1e-50")));
    EXPECT_EQ(parse_float64("1e39"), 1e39);
    EXPECT_EQ(parse_float32("0.85"), 0.85f);
}

TEST(NumberText, IntegersInTheRangeOfTheirType) {
    // The caller trims: DXF code lines are padded ("  8") and trimmed before they get here.
    struct Case {
        // One text is read as three types, since each has its own limits: 40000 fits int32 and
        // uint32 but not int16, and 2147483648 fits uint32 alone.
        std::string_view text;
        std::optional<std::int32_t> as_int32;
        std::optional<std::int16_t> as_int16;
        std::optional<std::uint32_t> as_uint32;
    };
    // The pairs around each limit catch an error of one: 32767 and 32768, 2147483647 and
    // 2147483648, 4294967295 and 4294967296. An unsigned type refuses any minus sign, even in
    // "-0". Length alone decides nothing: twenty characters of "00000000000000000042" are 42,
    // whereas "12345678901x" must fail for its last character and not be cut short.
    const Case cases[] = {
        {"0", 0, 0, 0u},
        {"8", 8, 8, 8u},
        {"+7", 7, 7, 7u},
        {"-1", -1, -1, std::nullopt},
        {"-0", 0, 0, std::nullopt},
        {"007", 7, 7, 7u},
        {"1193046", 1193046, std::nullopt, 1193046u},  // 0x123456, a true colour
        {"32767", 32767, 32767, 32767u},
        {"-32768", -32768, -32768, std::nullopt},
        {"32768", 32768, std::nullopt, 32768u},
        {"40000", 40000, std::nullopt, 40000u},
        {"-32769", -32769, std::nullopt, std::nullopt},
        {"999999999", 999999999, std::nullopt, 999999999u},
        {"2147483647", 2147483647, std::nullopt, 2147483647u},
        {"-2147483648", std::numeric_limits<std::int32_t>::min(), std::nullopt, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt, 2147483648u},
        {"+2147483648", std::nullopt, std::nullopt, 2147483648u},
        {"-2147483649", std::nullopt, std::nullopt, std::nullopt},
        {"4294967295", std::nullopt, std::nullopt, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt, std::nullopt},
        {"00000000000000000042", 42, 42, 42u},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"+-1", std::nullopt, std::nullopt, std::nullopt},
        {"-+1", std::nullopt, std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt, std::nullopt},
        {"+-12345678901", std::nullopt, std::nullopt, std::nullopt},
        {" 8", std::nullopt, std::nullopt, std::nullopt},
        {"8 ", std::nullopt, std::nullopt, std::nullopt},
        {"\t8", std::nullopt, std::nullopt, std::nullopt},
        {"8\r", std::nullopt, std::nullopt, std::nullopt},
        {"1 0", std::nullopt, std::nullopt, std::nullopt},
        {"7.0", std::nullopt, std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"12345678901x", std::nullopt, std::nullopt, std::nullopt},
        {"x", std::nullopt, std::nullopt, std::nullopt},
        {"\xD9\xA3", std::nullopt, std::nullopt, std::nullopt},  // ARABIC-INDIC DIGIT THREE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_integer<std::int32_t>(c.text), c.as_int32);
        EXPECT_EQ(parse_integer<std::int16_t>(c.text), c.as_int16);
        EXPECT_EQ(parse_integer<std::uint32_t>(c.text), c.as_uint32);
    }
}

TEST(NumberText, ShortestTextReadsBackToTheSameValue) {
    struct Case {
        double value;
        std::string as_double;
    };
    // A whole value gets no decimal point, and very large or small ones switch to an exponent.
    // 5e-324 is the smallest positive double, where one digit is enough to identify it.
    const Case doubles[] = {
        {56.3268, "56.3268"}, {56.0, "56"},      {-0.5, "-0.5"},
        {0.1, "0.1"},         {1e300, "1e+300"}, {5e-324, "5e-324"},
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.as_double);
        EXPECT_EQ(format_shortest(c.value), c.as_double);
    }
    struct FloatCase {
        // This must stay a float so that the float overload is chosen. Widened to double, 0.1f is
        // 0.10000000149011612 and would need all those digits to read back, instead of "0.1".
        float value;
        std::string as_float;
    };
    const FloatCase floats[] = {
        {5.3f, "5.3"}, {271.5f, "271.5"}, {12.0f, "12"}, {0.1f, "0.1"}, {-0.0f, "-0"},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.as_float);
        EXPECT_EQ(format_shortest(c.value), c.as_float);
    }
}

TEST(NumberText, FixedPointRoundsTheExactValue) {
    struct Case {
        double value;
        std::string text;
    };
    // The doubles nearest 0.000000005 and 1.000000005 lie just above and just
    // below the half; the one nearest 0.123456785 is 0.12345678499999999….
    const Case cases[] = {
        {56.3268, "56.32680000"},       {44.0065, "44.00650000"},
        {-0.5, "-0.50000000"},          {-0.000000004, "-0.00000000"},
        {0.000000005, "0.00000001"},    {1.000000005, "1.00000000"},
        {0.123456785, "0.12345678"},    {179.999999999, "180.00000000"},
        {-89.99999999, "-89.99999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Eight decimals are written even when they are zeros. Rounding can carry into the whole
        // part, as 179.999999999 does to give 180.00000000, and a negative value that rounds to
        // zero keeps its minus sign.
        EXPECT_EQ(format_fixed(c.value, 8), c.text);
    }
}

}  // namespace
}  // namespace korvalin::number_text_test
