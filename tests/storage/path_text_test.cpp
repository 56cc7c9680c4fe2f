#include "storage/path_text.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace korvalin::path_text_test {
namespace {

namespace fs = std::filesystem;

TEST(PathText, CheckedConversionGivesUtf8OrAnError) {
    struct Case {
        const char* name;
        fs::path path;
        std::optional<std::string> utf8;  // nullopt: an error
    };
    const Case cases[] = {
        {"Cyrillic and blanks", utf8_to_path("/srv/Карты/Лист 1.dxf"), "/srv/Карты/Лист 1.dxf"},
        {"four-byte character", utf8_to_path("/srv/\xF0\x9F\x9A\xA2.dxf"),
         "/srv/\xF0\x9F\x9A\xA2.dxf"},
        {"empty", fs::path(), ""},
#ifdef _WIN32
        // A Windows name is UTF-16 units, which may hold a lone surrogate.
        {"a lone surrogate", fs::path(std::wstring(L"C:\\srv\\\xD800.dxf")), std::nullopt},
#else
        // A Linux name is bytes: this one is "Лист" in Windows-1251.
        {"bytes that are not UTF-8", fs::path("/srv/\xCB\xE8\xF1\xF2.dxf"), std::nullopt},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = path_to_utf8_checked(c.path);
        if (c.utf8) {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(*text, *c.utf8);
            EXPECT_EQ(utf8_to_path(*text), c.path);
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), "путь не переводится в UTF-8");
        }
    }
}

}  // namespace
}  // namespace korvalin::path_text_test
