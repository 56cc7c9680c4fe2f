/*
 * Feeds raw bytes to the UTF-8 helpers: validation of a whole text, the test for a continuation
 * byte, and trimming of white space. Trimming has to work on text that is not valid UTF-8 too,
 * where a bad byte counts as an ordinary character.
 */
#include "text/utf8_text.h"

#include <gtest/gtest.h>

namespace korvalin::utf8_text_test {
namespace {

TEST(Utf8Text, ValidityFollowsTheStandard) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool valid;
    };
    // The refused sequences include well-formed-looking ones: E0 80 AF would decode to "/", ED A0
    // 80 to U+D800 and F4 90 80 80 to U+110000.
    const Case cases[] = {
        {"ASCII longer than a word", "0\nSECTION\n2\nENTITIES\n", true},
        {"Cyrillic", "Берег реки", true},
        {"three and four bytes", "\xE2\x82\xAC \xF0\x9F\x9A\xA2", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"cp1251", "\xC1\xE5\xF0\xE5\xE3", false},
        {"lone continuation", "ab\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at the end", "abcdefgh\xD0", false},
        {"bad byte after a long ASCII run", "0123456789abcdef\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

TEST(Utf8Text, ContinuationBytesAreExactly0x80To0xBF) {
    // An int counter can pass 0xFF and end the loop. The cast gives negative values where char is
    // signed, which the function must handle.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(is_utf8_continuation(static_cast<char>(byte)), byte >= 0x80 && byte <= 0xBF);
    }
}

TEST(Utf8Text, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view trimmed;
    };
    // White space may take several bytes, such as C2 A0, and goes as a whole. The literal is split
    // before "abc" because those letters would continue the hexadecimal escape.
    const Case cases[] = {
        {"CR LF", "$GPGGA,1*00\r\n", "$GPGGA,1*00"},
        {"only blanks", " \t\r\n", ""},
        {"no-break and ideographic spaces", "\xC2\xA0 abc\xE3\x80\x80", "abc"},
        {"inner spaces kept", " a \xC2\xA0 b ", "a \xC2\xA0 b"},
        {"invalid byte at an end stops trimming", "\xFF abc \xFF", "\xFF abc \xFF"},
        {"zero-width space is not white space", "\xE2\x80\x8B" "abc", "\xE2\x80\x8B" "abc"},
        {"next line U+0085", "\xC2\x85x\xC2\x85", "x"},
        {"Cyrillic at both ends", "Берег", "Берег"},
        {"wide spaces around Cyrillic", "\xE3\x80\x80Берег\xC2\xA0", "Берег"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

}  // namespace
}  // namespace korvalin::utf8_text_test
