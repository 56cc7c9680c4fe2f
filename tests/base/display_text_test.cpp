/*
 * Checks the two functions that shorten text for display, one keeping the end and one the start.
 * The limit counts characters, not UTF-8 bytes, and the ellipsis is one of them.
 */
#include "base/display_text.h"

#include <gtest/gtest.h>

namespace korvalin::display_text_test {
namespace {

TEST(DisplayTextTest, ShortenFrontKeepsTheEnd) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max_chars;
        std::string expected;
    };
    // Seven characters with a limit of 6 become an ellipsis and the last five.
    // "Документы/Корвалин" takes 35 bytes but only 18 characters, so a limit of 18 leaves it
    // whole; counting bytes would cut it.
    const Case cases[] = {
        {"shorter: unchanged", "C:/data", 36, "C:/data"},
        {"exactly the limit: unchanged", "abcdef", 6, "abcdef"},
        {"one over: ellipsis and the last five", "abcdefg", 6, "…cdefg"},
        {"40-character path: ellipsis and the last 35", "/srv/korvalin/data/volga-2024/tracks-csv",
         36, "…korvalin/data/volga-2024/tracks-csv"},
        {"Cyrillic counts characters, not bytes", "Документы/Корвалин", 18, "Документы/Корвалин"},
        {"Cyrillic cut on a character boundary", "Документы/Корвалин", 9, "…Корвалин"},
        {"four-byte characters", "a😀b😀c", 3, "…😀c"},
        {"limit one: only the ellipsis", "abc", 1, "…"},
        {"limit zero: nothing", "abc", 0, ""},
        {"empty", "", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shorten_front(c.text, c.max_chars), c.expected);
    }
}

TEST(DisplayTextTest, ShortenBackKeepsTheStart) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max_chars;
        std::string expected;
    };
    // The emoji text has six characters of one or four bytes. A limit of 4 keeps the first three
    // and adds the ellipsis, with no character split. At limit 1 only the ellipsis fits, and at 0
    // not even that.
    const Case cases[] = {
        {"24 characters: unchanged", "Лист 12 Ока Волга 2024-1", 24, "Лист 12 Ока Волга 2024-1"},
        {"25 characters: the first 23 and an ellipsis", "Лист 12 Ока Волга 2024-12", 24,
         "Лист 12 Ока Волга 2024-…"},
        {"four-byte characters stay whole", "😀a😀b😀c", 4, "😀a😀…"},
        {"limit one: only the ellipsis", "abc", 1, "…"},
        {"limit zero: nothing", "abc", 0, ""},
        {"empty", "", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shorten_back(c.text, c.max_chars), c.expected);
    }
}

}  // namespace
}  // namespace korvalin::display_text_test
