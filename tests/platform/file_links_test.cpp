/*
 * Tests is_link and remove_tree against every kind of link that the machine can make. Outside
 * holds a folder and a file beyond the tree under test, which the links point to, and remove_tree
 * must leave them alone. Link kinds that cannot be made are passed over, and a test is skipped
 * only when none could be.
 */
#include "platform/file_links.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/make_link.h"
#include "test_support.h"

namespace korvalin::file_links_test {
namespace {

namespace fs = std::filesystem;
using testing::LinkKind;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A folder and a file outside the tree a test works on, for links to lead to.
struct Outside {
    // The order of these members matters: folder is built from dir, and file from folder.
    TempDir dir;
    fs::path folder = dir.path() / "outside";
    fs::path file = folder / "precious.txt";

    Outside() { write_text(file, "precious"); }
    // A file link needs a file to lead to, the other kinds a folder.
    fs::path target_for(LinkKind kind) const {
        return kind == LinkKind::file_symlink ? file : folder;
    }
};

TEST(FileLinks, PlainEntriesAndNothingAreNotLinks) {
    TempDir dir;
    write_text(dir.path() / "file", "x");
    fs::create_directory(dir.path() / "folder");
    EXPECT_FALSE(is_link(dir.path() / "file"));
    EXPECT_FALSE(is_link(dir.path() / "folder"));
    // A path with nothing at it is simply not a link.
    EXPECT_FALSE(is_link(dir.path() / "nothing"));
}

// Every kind, the host's links under wine too.
constexpr LinkKind link_kinds[] = {LinkKind::file_symlink, LinkKind::folder_symlink,
                                   LinkKind::junction, LinkKind::host_folder_symlink};

TEST(FileLinks, EveryKindOfLinkIsALink) {
    Outside outside;
    int made = 0;
    for (const LinkKind kind : link_kinds) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        TempDir dir;
        if (!make_link(kind, outside.target_for(kind), dir.path() / "link")) continue;
        ++made;
        EXPECT_TRUE(is_link(dir.path() / "link"));
#ifdef _WIN32
        // A host link is taken away by its own helper, and the dangling check below is left out
        // for it.
        if (kind == LinkKind::host_folder_symlink) {
            // Wine shows nothing where a host link leads nowhere.
            testing::remove_host_folder_symlink(dir.path() / "link");
            continue;
        }
#endif
        // The answer must come from the link itself: a check that followed it would find nothing
        // once the target is gone.
        fs::remove_all(outside.folder);  // dangling now
        EXPECT_TRUE(is_link(dir.path() / "link"));
        // Outside is shared by all rounds, so the target is put back for the next kind.
        write_text(outside.file, "precious");
    }
    if (made == 0) GTEST_SKIP() << "neither symbolic links nor junctions can be made here";
}

TEST(FileLinks, RemoveTreeTakesReadOnlyFilesAndNothingMore) {
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    write_text(tree / "a.txt", "a");
    write_text(tree / "deep" / "er" / "b.txt", "b");
    // The read-only file sits two folders down, so the removal has to cope with it in the middle
    // of its descent and not just at the top.
    ASSERT_TRUE(testing::make_read_only(tree / "deep" / "er" / "b.txt"));
    write_text(dir.path() / "beside.txt", "beside");
    ASSERT_TRUE(remove_tree(tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(read_text(dir.path() / "beside.txt"), "beside");
    EXPECT_TRUE(remove_tree(tree)) << "nothing there is success";
}

TEST(FileLinks, RemoveTreeRemovesLinksNotWhatTheyLeadTo) {
    Outside outside;
    int made = 0;
    for (const LinkKind kind : testing::all_link_kinds) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        TempDir dir;
        const fs::path tree = dir.path() / "tree";
        write_text(tree / "a.txt", "a");
        fs::create_directories(tree / "deep");
        // The link lies inside the tree. A removal that walked through it would delete
        // precious.txt, which the last check of the round reads back.
        if (!make_link(kind, outside.target_for(kind), tree / "deep" / "link")) continue;
        ++made;
        const auto removed = remove_tree(tree);
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_FALSE(fs::exists(tree));
        EXPECT_EQ(read_text(outside.file), "precious");
    }
    if (made == 0) GTEST_SKIP() << "neither symbolic links nor junctions can be made here";
}

}  // namespace
}  // namespace korvalin::file_links_test
