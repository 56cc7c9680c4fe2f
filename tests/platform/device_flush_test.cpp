#include "platform/device_flush.h"

#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/open_file.h"
#include "test_support.h"

namespace korvalin::device_flush_test {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::TempDir;

// A period no test waits out: every round after the first comes from flush_now.
constexpr std::chrono::milliseconds never = std::chrono::hours(24);

std::FILE* appended(const std::filesystem::path& file, const char* text) {
    auto opened = open_regular_file(file, FileUse::Append);
    EXPECT_TRUE(opened);
    std::fputs(text, *opened);
    std::fflush(*opened);
    return *opened;
}

TEST(DeviceFlusher, TheFileMayBeClosedAtOnce) {
    TempDir dir;
    DeviceFlusher flusher(never);
    std::FILE* file = appended(dir.path() / "a.csv", "one\n");
    flusher.flush_soon("a.csv", file);
    std::fclose(file);  // the thread holds its own descriptor
    flusher.flush_now();
    EXPECT_EQ(flusher.flushes_done(), 1u);
    EXPECT_EQ(flusher.take_failures(), std::nullopt);
    EXPECT_EQ(read_text(dir.path() / "a.csv"), "one\n");
}

// A fix ten times a second must not mean ten device flushes a second.
TEST(DeviceFlusher, RequestsForAWaitingFileAreOneFlush) {
    TempDir dir;
    DeviceFlusher flusher(never);
    std::FILE* first = appended(dir.path() / "a.csv", "x\n");
    flusher.flush_soon("a.csv", first);
    flusher.flush_now();  // the first round comes at once
    std::FILE* second = appended(dir.path() / "b.csv", "x\n");
    for (int i = 0; i < 100; ++i) {
        std::fputs("y\n", first);
        std::fflush(first);
        flusher.flush_soon("a.csv", first);
        flusher.flush_soon("b.csv", second);
    }
    std::fclose(first);
    std::fclose(second);
    flusher.flush_now();
    EXPECT_EQ(flusher.flushes_done(), 3u);  // a.csv twice, b.csv once
}

TEST(DeviceFlusher, NothingWaitingMeansNoWait) {
    DeviceFlusher flusher(never);
    flusher.flush_now();
    flusher.flush_now();
    EXPECT_EQ(flusher.flushes_done(), 0u);
}

}  // namespace
}  // namespace korvalin::device_flush_test
