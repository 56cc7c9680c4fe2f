#include "platform/error_text.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "text/utf8_text.h"

namespace korvalin::error_text_test {
namespace {

// What the operator reads after "Не удалось …": one line of UTF-8.
TEST(ErrorTextTest, SystemTextIsOneLineOfUtf8) {
#ifdef _WIN32
    const std::error_code errors[] = {{ERROR_FILE_NOT_FOUND, std::system_category()},
                                      {ERROR_ACCESS_DENIED, std::system_category()},
                                      {ERROR_SHARING_VIOLATION, std::system_category()}};
#else
    const std::error_code errors[] = {{ENOENT, std::system_category()},
                                      {EACCES, std::system_category()}};
#endif
    for (const std::error_code& error : errors) {
        SCOPED_TRACE(error.value());
        const std::string text = error_text(error);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(is_valid_utf8(text)) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), ' ') << text;
    }
    const auto timed_out = std::make_error_code(std::errc::timed_out);
    EXPECT_EQ(error_text(timed_out), timed_out.message());
}

#ifdef _WIN32
// The operator's Windows speaks Russian, and its system texts are Cyrillic,
// which the C++ library would give in the ANSI code page. windows_tests.sh
// runs this under LC_ALL=ru_RU.UTF-8 with KORVALIN_EXPECT_RUSSIAN set, and then
// another language is a failure, not a skip.
TEST(ErrorTextRussianTest, SystemTextIsCyrillicUtf8) {
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_RUSSIAN) {
        if (std::getenv("KORVALIN_EXPECT_RUSSIAN")) FAIL() << "the interface language is not Russian";
        GTEST_SKIP() << "needs a Russian interface language (wine: LC_ALL=ru_RU.UTF-8)";
    }
    const std::string text = error_text({ERROR_FILE_NOT_FOUND, std::system_category()});
    // Wine's wording, then Windows'.
    EXPECT_TRUE(text == "Файл не найден." || text == "Не удается найти указанный файл.") << text;
}
#endif

}  // namespace
}  // namespace korvalin::error_text_test
