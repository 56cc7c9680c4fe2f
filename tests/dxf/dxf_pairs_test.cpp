/*
 * Checks the lowest layer of DXF reading: PairStream, which turns text arriving in pieces into
 * pairs of an integer code and a value, and the number parsers parse_f64 and parse_f32. The same
 * text is fed in pieces of several sizes, and the pairs must come out the same wherever the cuts
 * fall. After next returns false, source_error and not_utf8 tell a failed source and bad encoding
 * from a plain end.
 */
#include "dxf/dxf_pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalin::dxf_pairs_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A pair's value lasts only until the next pair: kept as strings.
using OwnedPairs = std::vector<std::pair<std::int32_t, std::string>>;

// Brings the expected pairs into the same owning form as all_pairs returns, so that the two lists
// compare with ==.
OwnedPairs owned(const std::vector<DxfPair>& pairs) {
    OwnedPairs out;
    for (const DxfPair& pair : pairs) out.emplace_back(pair.code, pair.value);
    return out;
}

// Runs a new stream to its end and copies each value before the following next call makes it
// stale. With check_utf8 off, bytes that are not UTF-8 pass through.
OwnedPairs all_pairs(std::string_view text, std::size_t piece, bool check_utf8 = true) {
    OwnedPairs pairs;
    PairStream stream(text_source(text, piece), check_utf8);
    for (DxfPair pair; stream.next(pair);) pairs.emplace_back(pair.code, pair.value);
    return pairs;
}

// Pieces of one byte split every line and every character; the others fall
// wherever they fall.
constexpr std::size_t piece_sizes[] = {1, 2, 3, 7, 1 << 20};

TEST(DxfPairsTest, SplitsTrimsAndSkipsBadCodes) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<DxfPair> pairs;
    };
    // A bad code takes its value line with it, so the lines after it still pair up correctly: in
    // "x, lost, ..., 8, kept" just the last pair survives. 2147483648 is one past the 32-bit
    // maximum and is dropped the same way, not wrapped. An empty value line still makes a pair,
    // but a code with no line after it does not. The byte-order mark is a literal of its own
    // because a hex escape would swallow a following 0 or a.
    const Case cases[] = {
        {"plain", "0\nSECTION\n2\nENTITIES\n", {{0, "SECTION"}, {2, "ENTITIES"}}},
        {"CR LF and padding", "  0\r\nLINE \r\n  8\r\n\tWater\r\n", {{0, "LINE"}, {8, "Water"}}},
        {"signs", "+8\na\n-1\nb\n", {{8, "a"}, {-1, "b"}}},
        {"32-bit limits",
         "2147483647\na\n-2147483648\nb\n2147483648\nc\n",
         {{std::numeric_limits<std::int32_t>::max(), "a"},
          {std::numeric_limits<std::int32_t>::min(), "b"}}},
        {"codes that are not integers skip their pair",
         "x\nlost\n\nlost\n+\nlost\n+-1\nlost\n1 0\nlost\n1.0\nlost\n8\nkept\n",
         {{8, "kept"}}},
        {"Unicode blanks are trimmed", "8\n\xC2\xA0Берег\xE3\x80\x80\n", {{8, "Берег"}}},
        {"inner blanks stay", "1\n a  b \n", {{1, "a  b"}}},
        {"empty value", "1\n\n8\nL\n", {{1, ""}, {8, "L"}}},
        {"no final line break", "8\nL", {{8, "L"}}},
        {"a last code line without value", "8\nL\n0\n", {{8, "L"}}},
        {"a last code line without value or line break", "8\nL\n0", {{8, "L"}}},
        {"empty text", "", {}},
        {"a byte-order mark before the first code",
         "\xEF\xBB\xBF"
         "0\nEOF\n",
         {{0, "EOF"}}},
        {"a byte-order mark later is text",
         "1\n\xEF\xBB\xBF"
         "a\n",
         {{1,
           "\xEF\xBB\xBF"
           "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece : piece_sizes) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(all_pairs(c.text, piece), owned(c.pairs));
        }
    }
}

TEST(DxfPairsTest, TheStreamEndsAtTheFirstLineThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string_view text;
        OwnedPairs pairs;  // those before the line
    };
    const Case cases[] = {
        {"a stray byte", "8\nA\n8\n\xFF\n8\nB\n", {{8, "A"}}},
        {"a cut character in the last line", "8\nA\n1\n\xD0", {{8, "A"}}},
        {"an overlong form", "8\n\xC0\xAF\n", {}},
    };
    // What comes out must be a prefix of the expected pairs, and how long a prefix depends on the
    // piece size. With one large piece the bad line can be seen before the earlier pairs are
    // handed out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece : piece_sizes) {
            SCOPED_TRACE(piece);
            PairStream stream(text_source(c.text, piece), true);
            OwnedPairs pairs;
            for (DxfPair pair; stream.next(pair);) pairs.emplace_back(pair.code, pair.value);
            EXPECT_TRUE(stream.not_utf8());
            // Pieces may stop the stream before the pairs that precede the line.
            EXPECT_LE(pairs.size(), c.pairs.size());
            EXPECT_TRUE(std::equal(pairs.begin(), pairs.end(), c.pairs.begin()));
        }
        // Unchecked, the bytes come out as they are.
        EXPECT_GE(all_pairs(c.text, 3, false).size(), c.pairs.size());
    }
}

TEST(DxfPairsTest, ASourceFailureEndsTheStreamWithItsText) {
    int calls = 0;
    PairStream stream(
        [&](std::string& out) -> std::expected<bool, std::string> {
            // The first call delivers one full pair and a lone code. To find that code's value the
            // stream has to call again, and this second call fails, so the lone 8 never becomes a
            // pair.
            if (calls++ > 0) return std::unexpected(std::string("ошибка чтения"));
            out += "8\nA\n8\n";
            return true;
        },
        true);
    DxfPair pair;
    ASSERT_TRUE(stream.next(pair));
    EXPECT_EQ(pair, (DxfPair{8, "A"}));
    EXPECT_FALSE(stream.next(pair));
    EXPECT_EQ(stream.source_error(), "ошибка чтения");
    EXPECT_FALSE(stream.not_utf8());
}

TEST(DxfPairsTest, NumbersParseAsRustDoes) {
    struct Case {
        std::string_view text;
        std::optional<double> value;
    };
    // Overflow gives an infinity and underflow gives zero, so both are still numbers; nullopt is
    // left for text that is no number at all. The whole text must match: a leading blank, a
    // decimal comma or a second point is refused.
    const Case cases[] = {
        {"1", 1.0},
        {"+1.5", 1.5},
        {"-0.25", -0.25},
        {"412345.678", 412345.678},
        {"6245678.901", 6245678.901},
        {"0.1", 0.1},
        {"5.", 5.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"-1.5e+2", -150.0},
        {"123456789012345678", 123456789012345678.0},  // beyond 15 digits
        {"0.30000000000000004", 0.30000000000000004},
        {"inf", inf},
        {"-Infinity", -inf},
        {"+INF", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"0x10", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"1,5", std::nullopt},
        {" 1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(1)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_f64(c.text), c.value);
    }
    // NaN is unequal to itself and cannot stand in the table above. The fallback 0.0 makes a
    // refused text fail the check too.
    EXPECT_TRUE(std::isnan(parse_f64("NaN").value_or(0.0)));
    EXPECT_TRUE(std::isnan(parse_f64("-nan").value_or(0.0)));
    EXPECT_EQ(parse_f32("0.1"), 0.1f);
    // 1e39 fits a double but is above the largest float, about 3.4e38.
    EXPECT_EQ(parse_f32("1e39"), std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace korvalin::dxf_pairs_test
