/*
 * Sets unreadable files aside in a temporary folder and checks where their bytes end up, then
 * checks the wording of the notice. The first two tests go through the file system. The last fills
 * in UnreadableFile by hand, so it compares text alone and needs no such files on disk. Its aside
 * field is what links both halves: it holds either the new path or the reason there is none.
 */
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
    // 21:04:05 UTC on 13 May is 00:04:05 on 14 May in this zone, so a name built from UTC would
    // carry the wrong day.
    const UtcTime now = sys_days{2026y / 5 / 13} + 21h + 4min + 5s;
    // The same instant in each pass makes the names collide: the first copy has no number, the
    // next ones get -2 and -3, and no earlier copy is overwritten.
    for (const char* bytes : {"first", "second", "third"}) {
        write_text(index, bytes);
        EXPECT_TRUE(set_aside_unreadable_file(index, "bad", now).aside.has_value());
        EXPECT_FALSE(fs::exists(index));
    }
    EXPECT_EQ(read_text(dir.path() / "index.unreadable-2026-05-14_00-04-05.json"), "first");
    EXPECT_EQ(read_text(dir.path() / "index.unreadable-2026-05-14_00-04-05-2.json"), "second");
    EXPECT_EQ(read_text(dir.path() / "index.unreadable-2026-05-14_00-04-05-3.json"), "third");
}

TEST(UnreadableFile, NothingHappensToAMissingFileOrAFolder) {
    TempDir dir;
    EXPECT_FALSE(
        set_aside_unreadable_file(dir.path() / "index.json", "", system_clock::now()).aside);
    fs::create_directory(dir.path() / "app-state.json");
    EXPECT_FALSE(
        set_aside_unreadable_file(dir.path() / "app-state.json", "", system_clock::now()).aside);
    // The one entry left is the folder itself, so the call for the missing index.json created
    // nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_directory(dir.path() / "app-state.json"));
}

TEST(UnreadableFile, TheNoticeNamesTheFileTheReasonAndWhereItWent) {
    const UnreadableFile moved{
        "/data/geometry/zones.json", "файл больше 67108864 байт",
        fs::path("/data/geometry/zones.unreadable-2026-05-14_00-04-05.json")};
    EXPECT_EQ(unreadable_file_notice(moved),
              "Файл /data/geometry/zones.json не прочитан (файл больше 67108864 байт) и отложен "
              "как zones.unreadable-2026-05-14_00-04-05.json.");
    // An error in aside selects the other sentence, with the error text in the second brackets.
    const UnreadableFile stayed{"/data/settings/app-state.json", "bad json",
                                std::unexpected(std::string("Read-only file system"))};
    EXPECT_EQ(unreadable_file_notice(stayed),
              "Файл /data/settings/app-state.json не прочитан (bad json); отложить его не удалось "
              "(Read-only file system), до перезапуска он не перезаписывается.");
}

}  // namespace
}  // namespace korvalin::unreadable_file_test
