#include "platform/code_page.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "text/utf8_text.h"

namespace korvalin::code_page_test {
namespace {

std::string converted(std::string_view bytes, CodePage page) {
    auto text = code_page_to_utf8(bytes, page);
    EXPECT_TRUE(text.has_value()) << text.error();
    return text ? *text : std::string();
}

// Byte values from the code page charts of Windows-1251, Windows-1252 and 866.
TEST(CodePageTest, BytesBecomeTheirCharacters) {
    struct Case {
        const char* name;
        CodePage page;
        std::string_view bytes;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"1251 letters", CodePage::Windows1251, "\xC0\xDF\xE0\xFF\xA8\xB8", "АЯаяЁё"},
        {"1251 signs", CodePage::Windows1251, "\xB9\x88\xAB\xBB\xA0", "№€«»\u00A0"},
        {"1251 undefined byte", CodePage::Windows1251, "a\x98z", "a\u0098z"},
        {"1252 letters", CodePage::Windows1252, "\xC9\xE9\xDF\xFF", "Ééßÿ"},
        {"1252 signs", CodePage::Windows1252, "\x80\x96\xB0", "€–°"},
        {"1252 undefined bytes", CodePage::Windows1252, "\x81\x8D\x8F\x90\x9D",
         "\u0081\u008D\u008F\u0090\u009D"},
        {"866 letters", CodePage::Dos866, "\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1", "АЯапряЁё"},
        {"866 box drawing", CodePage::Dos866, "\xC4\xCE\xB0\xFF", "─╬░\u00A0"},
        {"ASCII", CodePage::Dos866, "  0\r\nLAYER\n", "  0\r\nLAYER\n"},
        {"empty", CodePage::Windows1251, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(converted(c.bytes, c.page), c.utf8);
    }
}

// Every byte is one character, so nothing is dropped or merged anywhere.
TEST(CodePageTest, EveryByteIsOneCharacter) {
    std::string all_bytes;
    for (int byte = 0; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
    for (const CodePage page : {CodePage::Windows1251, CodePage::Windows1252, CodePage::Dos866}) {
        SCOPED_TRACE(static_cast<int>(page));
        const std::string text = converted(all_bytes, page);
        EXPECT_TRUE(is_valid_utf8(text));
        std::size_t characters = 0;
        for (const char c : text) characters += is_utf8_continuation(c) ? 0 : 1;
        EXPECT_EQ(characters, 256u);
        EXPECT_EQ(text.substr(0, 128), all_bytes.substr(0, 128));
    }
}

// Larger than the pieces the converters work in, with a two-byte character
// across every boundary.
TEST(CodePageTest, LongTextConvertsWhole) {
    constexpr std::size_t size = (std::size_t{3} << 20) + 1;
    const std::string bytes(size, '\xDF');
    const std::string text = converted(bytes, CodePage::Windows1251);
    ASSERT_EQ(text.size(), 2 * size);
    std::string expected;
    expected.reserve(text.size());
    for (std::size_t i = 0; i < size; ++i) expected += "Я";
    EXPECT_TRUE(text == expected);
}

}  // namespace
}  // namespace korvalin::code_page_test
