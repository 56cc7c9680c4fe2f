#include "storage/file_io.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(AtomicWrite, TemporaryNameReplacesTheExtension) {
    struct Case {
        fs::path target, temp;
    };
    const Case cases[] = {
        {"settings/app-state.json", "settings/app-state.tmp"},
        {"tracks/index.json", "tracks/index.tmp"},
        {"korvalin-data-path.json", "korvalin-data-path.tmp"},
        {"folder/no-extension", "folder/no-extension.tmp"},
        {"archive.tar.gz", "archive.tar.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(atomic_temp_path(c.target), c.temp);
    }
}

TEST(AtomicWrite, CreatesParentsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "a" / "b" / "app-state.json";
    ASSERT_TRUE(write_file_atomic(target, "{\n  \"x\": 1\n}"));
    EXPECT_EQ(read_text(target), "{\n  \"x\": 1\n}");
    EXPECT_FALSE(fs::exists(dir.path() / "a" / "b" / "app-state.tmp"));
}

TEST(AtomicWrite, ReplacesAnExistingFileAndAStaleTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    write_text(target, "old content that is longer than the new one");
    write_text(dir.path() / "app-state.tmp", "left over from a crash");
    ASSERT_TRUE(write_file_atomic(target, "new"));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "app-state.tmp"));
}

TEST(AtomicWrite, FailedTemporaryWriteKeepsTheOldFile) {
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    write_text(target, "operator settings");
    fs::create_directory(dir.path() / "app-state.tmp");  // cannot be opened as a file
    const auto result = write_file_atomic(target, "new");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_EQ(read_text(target), "operator settings");
}

TEST(AtomicWrite, FailedRenameIsReported) {
    TempDir dir;
    const fs::path target = dir.path() / "index.json";
    fs::create_directories(target / "occupied");  // a non-empty folder cannot be replaced
    const auto result = write_file_atomic(target, "new");
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(AtomicWrite, UncreatableParentIsReported) {
    TempDir dir;
    write_text(dir.path() / "plain-file", "x");
    EXPECT_FALSE(write_file_atomic(dir.path() / "plain-file" / "sub" / "a.json", "new"));
}

}  // namespace
}  // namespace korvalin
