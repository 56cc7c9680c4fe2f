/*
 * Tests that lock_file gives a file to one holder at a time and that the lock ends with its
 * holder, whether by destruction or by a kill. A failed attempt says through held_elsewhere
 * whether someone holds the lock or the file could not be used at all. The last test needs fork
 * and therefore runs on POSIX only.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_support.h"

namespace korvalin::file_lock_test {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(FileLock, OneHolderAtATime) {
    TempDir dir;
    const fs::path file = dir.path() / ".korvalin.lock";
    {
        auto first = lock_file(file);
        ASSERT_TRUE(first) << first.error().text;
        // A second attempt fails even within the same process.
        const auto second = lock_file(file);
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().held_elsewhere);
        // The moved-from object still exists until the block ends, so only the new owner may count
        // as the holder.
        FileLock moved = std::move(*first);  // still held after a move
        EXPECT_FALSE(lock_file(file));
    }
    EXPECT_TRUE(lock_file(file));  // released with its holder
    // The lock file stays on disk after the release, still empty.
    EXPECT_EQ(read_text(file), "");
}

TEST(FileLock, AnExistingFileKeepsItsBytes) {
    TempDir dir;
    const fs::path file = dir.path() / ".korvalin.lock";
    write_text(file, "left by someone");
    EXPECT_TRUE(lock_file(file));
    EXPECT_EQ(read_text(file), "left by someone");
}

TEST(FileLock, AFolderThatCannotHoldTheFileIsAnErrorNotAHolder) {
    TempDir dir;
    const auto lock = lock_file(dir.path() / "missing" / ".korvalin.lock");
    ASSERT_FALSE(lock);
    // Lets a caller tell a broken location from a lock that is in use.
    EXPECT_FALSE(lock.error().held_elsewhere);
    EXPECT_FALSE(lock.error().text.empty());
}

#ifndef _WIN32
// A program killed with SIGKILL never blocks the next start.
TEST(FileLock, AKilledHolderReleasesIt) {
    TempDir dir;
    const fs::path file = dir.path() / ".korvalin.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto held = lock_file(file);  // kept until the kill
        // The child reports through the pipe whether it got the lock, because a failed expectation
        // in it would not reach the parent's test result.
        const char answer = held ? '1' : '0';
        (void)::write(ready[1], &answer, 1);
        // The child never leaves this loop, so the destructor of held does not run and only the
        // end of the process can free the lock.
        for (;;) ::pause();
    }
    char answer = 0;
    // Blocks until the child has tried the lock; without this the parent could be first to take
    // it.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, '1');
    EXPECT_FALSE(lock_file(file));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // waitpid has returned by now, so the child is gone and its descriptors are closed.
    EXPECT_TRUE(lock_file(file));
}
#endif

}  // namespace
}  // namespace korvalin::file_lock_test
