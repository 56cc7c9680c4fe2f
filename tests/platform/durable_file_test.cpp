/*
 * Runs copy_file_flushed on real files in temporary folders. The first test compares contents, and
 * the others check refusals: sources that are not regular files, an occupied target, and links.
 * The result tests true on success and otherwise carries an error with a path and a text. Each
 * case gets a fresh folder, except in the first test, which clears the target itself.
 */
#include "platform/durable_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/make_link.h"
#include "test_support.h"

namespace korvalin::durable_file_test {
namespace {

namespace fs = std::filesystem;
using testing::LinkKind;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(CopyFileFlushed, CopiesEveryByte) {
    TempDir dir;
    // More than one buffer's worth, with every byte value.
    std::string bytes;
    // 7 shares no factor with 256, so i * 7 % 256 passes through all 256 values before it repeats:
    // 0, 7, 14, and after 252 comes 3.
    for (int i = 0; i < 700'000; ++i) bytes += static_cast<char>(i * 7 % 256);
    for (const std::string& text : {std::string(), bytes}) {
        SCOPED_TRACE(text.size());
        const fs::path from = dir.path() / "from.bin";
        const fs::path to = dir.path() / "to.bin";
        write_text(from, text);
        // The second round would otherwise find the first round's copy, and an existing target is
        // refused.
        fs::remove(to);
        ASSERT_TRUE(copy_file_flushed(from, to));
        EXPECT_EQ(read_text(to), text);
        EXPECT_EQ(read_text(from), text);
    }
}

// Each failure names the file it concerns and leaves no copy behind, and
// nothing that stood at the target is touched.
TEST(CopyFileFlushed, RefusesWhatItMustNotCopy) {
    struct Case {
        const char* name;
        void (*make_source)(const fs::path& source, const fs::path& elsewhere);
        bool target_exists;
        // Which path the error must carry: the target when that is occupied, the source when the
        // source is at fault.
        bool names_target;
    };
    const Case cases[] = {
        {"missing source", [](const fs::path&, const fs::path&) {}, false, false},
        {"a folder", [](const fs::path& s, const fs::path&) { fs::create_directory(s); }, false,
         false},
        {"something already at the target",
         [](const fs::path& s, const fs::path&) { write_text(s, "new"); }, true, true},
#ifndef _WIN32
        {"a named pipe, which must not hang the copy",
         [](const fs::path& s, const fs::path&) { ASSERT_EQ(mkfifo(s.c_str(), 0600), 0); }, false,
         false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path from = dir.path() / "from";
        const fs::path to = dir.path() / "to";
        c.make_source(from, dir.path() / "elsewhere");
        if (c.target_exists) write_text(to, "kept");
        const auto copied = copy_file_flushed(from, to);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().path, c.names_target ? to : from);
        EXPECT_FALSE(copied.error().text.empty());
        if (c.target_exists) {
            EXPECT_EQ(read_text(to), "kept");
        } else {
            // symlink_status does not follow links, so even a dangling link left at the target
            // would be noticed.
            EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
        }
    }
}

TEST(CopyFileFlushed, NeverFollowsALink) {
    int made = 0;
    for (const LinkKind kind : testing::all_link_kinds) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        TempDir dir;
        write_text(dir.path() / "outside" / "secret.txt", "secret");
        // A file link has to lead to a file; the other kinds lead to the folder.
        const fs::path target = kind == LinkKind::file_symlink
                                    ? dir.path() / "outside" / "secret.txt"
                                    : dir.path() / "outside";
        // Some kinds cannot be made on every system or account. Those are passed over, and the
        // test is skipped only if none could be made.
        if (!make_link(kind, target, dir.path() / "link")) continue;
        ++made;
        const auto copied = copy_file_flushed(dir.path() / "link", dir.path() / "copy");
        ASSERT_FALSE(copied);
        // The error names the link itself, not the place it leads to.
        EXPECT_EQ(copied.error().path, dir.path() / "link");
        EXPECT_FALSE(fs::exists(dir.path() / "copy"));
    }
    if (made == 0) GTEST_SKIP() << "neither symbolic links nor junctions can be made here";
}

}  // namespace
}  // namespace korvalin::durable_file_test
