/*
 * Checks the strict JSON reader and the pretty writer, both at their limits and against each
 * other. Text goes through parse_json_strict, which gives a value or an error text, and one parsed
 * value is written by format_json_pretty and parsed again. The tests of refused numbers build
 * their values in code, because JSON text has no spelling for infinity or NaN.
 */
#include "storage/json_text.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace korvalin::json_text_test {
namespace {

// A depth of 2 gives "[[]]": the innermost, empty array counts as a level too.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(StrictJson, ParsesWhatTheWriterWrites) {
    const char* text = R"({"b": [1, -2, 3.5, 18446744073709551615, true, null, "ж"],
                          "a": {"c": {}, "d": []}})";
    const auto value = parse_json_strict(text);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->begin().key(), "b");  // members keep their order
    // This is 2^64 - 1, the largest unsigned 64-bit value. A detour through a double would round
    // it to 2^64.
    EXPECT_EQ((*value)["b"][3].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_TRUE((*value)["a"]["c"].is_object());
    EXPECT_EQ(parse_json_strict(*format_json_pretty(*value)), value);
}

TEST(StrictJson, RefusesWhatTheLibraryWouldAccept) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The object is itself the last level allowed inside max_json_depth - 1 arrays, so arrays and
    // objects share one count.
    const std::string object_at_limit =
        std::string(max_json_depth - 1, '[') + "{\"a\": 1}" + std::string(max_json_depth - 1, ']');
    const Case cases[] = {
        {"member given twice", R"({"a": 1, "a": 2})", false},
        {"nested member given twice", R"({"a": {"b": 1, "b": 1}})", false},
        {"same name in sibling objects", R"([{"a": 1}, {"a": 2}, {"b": {"a": 3}}])", true},
        {"same name in parent and child", R"({"a": {"a": 1}})", true},
        {"trailing text", "{} x", false},
        {"second value", "{}{}", false},
        {"number beyond a double", "[1e400]", false},
        {"nesting at the limit", nested_arrays(max_json_depth), true},
        {"object at the limit", object_at_limit, true},
        {"one level deeper", nested_arrays(max_json_depth + 1), false},
        {"object one level deeper", "[" + object_at_limit + "]", false},
        // A file that once crashed the start with a stack overflow.
        {"100 000 levels", nested_arrays(100'000), false},
        {"100 000 open brackets, never closed", std::string(100'000, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = parse_json_strict(c.text);
        EXPECT_EQ(value.has_value(), c.accepted);
        if (!value) {
            EXPECT_FALSE(value.error().empty());
        }
    }
    EXPECT_EQ(parse_json_strict(nested_arrays(max_json_depth + 1)).error(),
              "nesting deeper than 256 levels");
}

TEST(StrictJson, ManyMembersParseInReasonableTime) {
    // The ordered object searches its members on every insert; the parser does
    // not, so a large object is not quadratic.
    std::string text = "{";
    // The keys run from "0" to "199999" without repeats. Comparing each new key with all earlier
    // ones would take about 20 billion comparisons.
    for (int i = 0; i < 200'000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    text += "}";
    const auto value = parse_json_strict(text);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->size(), 200'000u);
    EXPECT_EQ((*value)["199999"], 0);
}

TEST(JsonWriter, RefusesNumbersThatAreNotFinite) {
    struct Case {
        const char* name;
        Json value;
        // The expected error is the path to the value, then the reason. Positions count from zero,
        // so /p/0/1 is the second number of the first pair.
        const char* where;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"infinity", Json::object({{"zoom", inf}}), "/zoom: not a finite number"},
        {"NaN in a pair", Json::object({{"p", Json::array({Json::array({1.0, std::nan("")})})}}),
         "/p/0/1: not a finite number"},
        {"a float32 infinity",
         Json::object({{"z", json_float32(-std::numeric_limits<float>::infinity())}}),
         "/z: not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = format_json_pretty(c.value);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), c.where);
    }
    // The largest finite double is still accepted, and 0.0 keeps its fraction, so it reads back as
    // a floating-point number and not as an integer.
    EXPECT_EQ(format_json_pretty(Json::array({std::numeric_limits<double>::max(), 0.0})),
              "[\n  1.7976931348623157e+308,\n  0.0\n]");
}

}  // namespace
}  // namespace korvalin::json_text_test
