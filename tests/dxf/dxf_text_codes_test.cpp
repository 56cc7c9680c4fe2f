#include "dxf/dxf_entities.h"

#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace korvalin::dxf_text_codes_test {
namespace {

// The earlier replacement, one code after the other over the whole text, kept
// as the reference for what the text must become.
std::string replace_in_turn(std::string text) {
    const auto replace_all = [&](std::string_view from, std::string_view to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    replace_all("\\P", "\n");
    replace_all("\\~", " ");
    replace_all("%%d", "°");
    replace_all("%%D", "°");
    replace_all("%%p", "±");
    replace_all("%%P", "±");
    return text;
}

TEST(DxfTextCodesTest, EveryCodeAndItsNeighbours) {
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\\P", "\n"},
        {"\\~", " "},
        {"%%d", "°"},
        {"%%D", "°"},
        {"%%p", "±"},
        {"%%P", "±"},
        {"a\\Pb\\Pc", "a\nb\nc"},
        {"\\P\\P\\P", "\n\n\n"},
        {"45%%d 30'", "45° 30'"},
        {"%%p0.5%%P1", "±0.5±1"},
        // Codes this reader does not know stay as written.
        {"\\p \\A1; \\fArial|b0; %%c %%u %%% \\U+2205",
         "\\p \\A1; \\fArial|b0; %%c %%u %%% \\U+2205"},
        // Cut short at the end.
        {"\\", "\\"},
        {"%", "%"},
        {"%%", "%%"},
        {"end\\", "end\\"},
        // A backslash before a code: the first pair that matches wins.
        {"\\\\P", "\\\n"},
        {"\\\\~", "\\ "},
        {"%%%d", "%°"},
        {"%%%%d", "%%°"},
        {"%\\P%d", "%\n%d"},
        {"%%\\Pd", "%%\nd"},
        // Multi-byte UTF-8 on both sides of a code.
        {"Глубина\\P5 м", "Глубина\n5 м"},
        {"угол 12%%dС", "угол 12°С"},
        {"日本\\~語", "日本 語"},
        {"😀%%p😀", "😀±😀"},
        {"°%%d°", "°°°"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replace_text_codes(c.text), c.expected);
        EXPECT_EQ(replace_in_turn(std::string(c.text)), c.expected);
    }
}

// Every text of up to five characters over the characters the codes are made
// of, plus a plain letter and a two-byte one, gives what the reference gives.
TEST(DxfTextCodesTest, SameAsReplacingEachCodeInTurn) {
    const std::array<std::string_view, 9> pieces = {"\\", "%", "P", "~", "d", "D", "p", "x", "°"};
    constexpr int max_length = 5;
    std::array<std::size_t, max_length> digits{};
    for (int length = 0; length <= max_length; ++length) {
        digits.fill(0);
        for (bool more = true; more;) {
            std::string text;
            for (int i = 0; i < length; ++i) text += pieces[digits[i]];
            ASSERT_EQ(replace_text_codes(text), replace_in_turn(text)) << text;
            more = false;
            for (int i = 0; i < length && !more; ++i) {
                more = ++digits[i] < pieces.size();
                if (!more) digits[i] = 0;
            }
        }
    }
}

TEST(DxfTextCodesTest, AMillionLineBreaks) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += "\\P";
    EXPECT_EQ(replace_text_codes(text), std::string(1'000'000, '\n'));
}

}  // namespace
}  // namespace korvalin::dxf_text_codes_test
