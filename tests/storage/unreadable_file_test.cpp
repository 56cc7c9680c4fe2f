#include "storage/unreadable_file.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/env_scope.h"
#include "test_support.h"

namespace korvalin::unreadable_file_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::EnvScope;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(UnreadableFile, MovedAsideUnderTheLocalTimeThenNumbered) {
    KORVALIN_ZONE_SCOPE(zone, "UTC-3");  // POSIX sign: three hours east of UTC
    TempDir dir;
    const fs::path index = dir.path() / "index.json";
    const UtcTime now = sys_days{2026y / 5 / 13} + 21h + 4min + 5s;
    for (const char* bytes : {"first", "second", "third"}) {
        write_text(index, bytes);
        set_aside_unreadable_file(index, now);
        EXPECT_FALSE(fs::exists(index));
    }
    EXPECT_EQ(read_text(dir.path() / "index.unreadable-2026-05-14_00-04-05.json"), "first");
    EXPECT_EQ(read_text(dir.path() / "index.unreadable-2026-05-14_00-04-05-2.json"), "second");
    EXPECT_EQ(read_text(dir.path() / "index.unreadable-2026-05-14_00-04-05-3.json"), "third");
}

TEST(UnreadableFile, NothingHappensToAMissingFileOrAFolder) {
    TempDir dir;
    set_aside_unreadable_file(dir.path() / "index.json", system_clock::now());
    fs::create_directory(dir.path() / "app-state.json");
    set_aside_unreadable_file(dir.path() / "app-state.json", system_clock::now());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_directory(dir.path() / "app-state.json"));
}

}  // namespace
}  // namespace korvalin::unreadable_file_test
