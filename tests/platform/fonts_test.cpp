#include "platform/fonts.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace korvalin::fonts_test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// The faces of the system's Fonts folder (the test run installs DejaVu into
// wine's, which ships none with Cyrillic).
TEST(FontsTest, FindsFacesInTheFontsFolder) {
    const auto files = find_ui_font_files();
    ASSERT_TRUE(files.has_value());
    for (const fs::path& f : {files->regular, files->bold, files->monospace}) {
        SCOPED_TRACE(f.string());
        EXPECT_TRUE(fs::is_regular_file(f));
        EXPECT_EQ(f.parent_path().filename(), "Fonts");
    }
}
#else
// scripts/setup installs fonts-dejavu-core, the first choice for every face.
TEST(FontsTest, FindsDejaVuFaces) {
    const auto files = find_ui_font_files();
    ASSERT_TRUE(files.has_value());
    for (const fs::path& f : {files->regular, files->bold, files->monospace}) {
        SCOPED_TRACE(f.string());
        EXPECT_TRUE(fs::is_regular_file(f));
    }
    EXPECT_EQ(files->regular.filename(), "DejaVuSans.ttf");
    EXPECT_EQ(files->bold.filename(), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(files->monospace.filename(), "DejaVuSansMono.ttf");
}
#endif  // _WIN32

}  // namespace
}  // namespace korvalin::fonts_test
