/*
 * Checks that a save either replaces a file whole or leaves the old one alone, and that saving and
 * reading keep to one size bound. Most tests put a fresh folder into an awkward state, call
 * write_file_atomic or write_file_atomic_if_changed, and then look at the result, the bytes at the
 * target and the temporary name. The SkippedSave tests carry one StoredFiles through their calls,
 * because what is noted there decides whether a later call writes.
 */
#include "storage/file_io.h"

#include <chrono>

#include <gtest/gtest.h>

#include "test_support.h"

namespace korvalin::file_io_test {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Only the last extension is replaced, so archive.tar.gz gives archive.tar.tmp, and a name without
// one gets .tmp added. Two targets in one folder that differ only in their last extension
// therefore share a temporary name.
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
    // Neither "a" nor "a/b" exists yet, so the save has to make both. The text has no final
    // newline and is compared exactly, so the writer may add nothing.
    ASSERT_TRUE(write_file_atomic(target, "{\n  \"x\": 1\n}"));
    EXPECT_EQ(read_text(target), "{\n  \"x\": 1\n}");
    EXPECT_FALSE(fs::exists(dir.path() / "a" / "b" / "app-state.tmp"));
}

TEST(AtomicWrite, ReplacesAnExistingFileAndAStaleTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    // The old text is the longer one on purpose: writing over it without truncating would leave
    // its tail behind "new".
    write_text(target, "old content that is longer than the new one");
    write_text(dir.path() / "app-state.tmp", "left over from a crash");
    ASSERT_TRUE(write_file_atomic(target, "new"));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "app-state.tmp"));
}

TEST(AtomicWrite, LeftoverTemporaryFileNeverBlocksNorRedirectsASave) {
    // Whatever an earlier crash or a stranger left at the temporary name.
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so each row can bring
        // its own setup step. The outside path is a file that the save must not touch.
        void (*leave)(const fs::path& temp, const fs::path& outside);
        bool link = false;
    };
    const Case cases[] = {
        {"a half-written file",
         [](const fs::path& temp, const fs::path&) { write_text(temp, "{\n  \"sel"); }},
        {"a read-only file",
         [](const fs::path& temp, const fs::path&) {
             write_text(temp, "x");
             // With the write permission gone, an ordinary user cannot simply open the leftover
             // for writing, so the save has to get past it in another way.
             fs::permissions(temp, fs::perms::owner_read);
         }},
        {"a link to another file",
         [](const fs::path& temp, const fs::path& outside) { fs::create_symlink(outside, temp); },
         true},
        {"a dangling link",
         [](const fs::path& temp, const fs::path& outside) {
             // Opening this name for writing would follow the link and create the missing file in
             // place of a temporary one.
             fs::create_symlink(outside.parent_path() / "nowhere", temp);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link && !testing::symlinks_supported()) continue;
        TempDir dir;
        const fs::path target = dir.path() / "app-state.json";
        const fs::path outside = dir.path() / "operator-notes.txt";
        write_text(target, "old");
        write_text(outside, "not ours");
        c.leave(atomic_temp_path(target), outside);
        ASSERT_TRUE(write_file_atomic(target, "new"));
        EXPECT_EQ(read_text(target), "new");
        // A rename moves a link itself and not what it points to, so a leftover link that was
        // reused would end up as the target.
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(read_text(outside), "not ours");
        // symlink_status looks at the name itself. A plain exists() follows links and would report
        // a dangling link left here as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(atomic_temp_path(target))));
    }
}

TEST(AtomicWrite, ReplacesTheFileInsteadOfWritingIntoIt) {
    // A second name for the old file (a hard link, a backup made by linking)
    // keeps the old bytes: the new ones went to a new file renamed into place.
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    write_text(target, "old");
    // Both names now lead to the same file, so bytes written into it through one would show under
    // the other.
    fs::create_hard_link(target, dir.path() / "second-name.json");
    ASSERT_TRUE(write_file_atomic(target, "new"));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(read_text(dir.path() / "second-name.json"), "old");
}

// The failure comes before the rename, so the target has not been touched when the error is
// returned.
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
    // The temporary name was free, so the new bytes could be written there. A failed replacement
    // has to clear them away again.
    EXPECT_FALSE(fs::exists(dir.path() / "index.tmp"));
}

TEST(AtomicWrite, UncreatableParentIsReported) {
    TempDir dir;
    write_text(dir.path() / "plain-file", "x");
    // A plain file stands where a folder is needed, so "sub" cannot be made. This must come back
    // as an error result, since an exception would fail the test.
    EXPECT_FALSE(write_file_atomic(dir.path() / "plain-file" / "sub" / "a.json", "new"));
}

TEST(BoundedRead, FileOverTheBoundIsRefusedWithoutBeingRead) {
    // Sparse files: the large ones would take minutes and all memory to read.
    struct Case {
        std::uintmax_t size;
        bool accepted;
    };
    // The bound is inclusive: exactly max_stored_file_bytes is read and one byte more is refused.
    // An empty file is a successful read of zero bytes.
    const Case cases[] = {
        {0, true},
        {max_stored_file_bytes, true},
        {max_stored_file_bytes + 1, false},
        {testing::max_resized_file_bytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const fs::path file = dir.path() / "app-state.json";
        write_text(file, "");
        // resize_file needs an existing file, hence the empty write before it.
        fs::resize_file(file, c.size);
        const auto read = read_file(file, max_stored_file_bytes);
        // This has to be an ASSERT: the branches below use the value or the error according to
        // c.accepted, which holds only if the two agree.
        ASSERT_EQ(read.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(read->size(), c.size);
        } else {
            EXPECT_FALSE(read.error().empty());
        }
    }
}

TEST(SkippedSave, SameBytesAreNotWrittenAgain) {
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    StoredFiles files;
    // There are three outcomes: true for written, false for skipped, and an error. Comparing with
    // true or false also checks that no error came back.
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "first"), true);
    // A second name shows whether the file was replaced (see ReplacesTheFile...).
    fs::create_hard_link(target, dir.path() / "second-name.json");
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "first"), false);
    EXPECT_TRUE(fs::equivalent(target, dir.path() / "second-name.json"));
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "second"), true);
    EXPECT_EQ(read_text(target), "second");
    EXPECT_EQ(read_text(dir.path() / "second-name.json"), "first");
}

TEST(SkippedSave, BytesJustReadCountAsKnown) {
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    write_text(target, "as read");
    StoredFiles files;
    note_stored_file(files, target, "as read");
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "as read"), false);
    // Noted with bytes the file does not hold: nothing is assumed.
    note_stored_file(files, target, "something else");
    // The file already holds these very bytes and is still written, because the decision rests on
    // the note and not on a comparison with the file's content.
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "as read"), true);
}

TEST(SkippedSave, FileChangedOrRemovedFromOutsideIsWrittenAgain) {
    struct Case {
        const char* name;
        void (*change)(const fs::path& target);
    };
    const Case cases[] = {
        {"removed", [](const fs::path& target) { fs::remove(target); }},
        {"edited", [](const fs::path& target) { write_text(target, "{}"); }},
        {"edited to the same size",
         [](const fs::path& target) {
             // "saved!" and "saved." are both six bytes long, so the size cannot give this edit
             // away.
             write_text(target, "saved!");
             // Two writes in quick succession can get the same time on a coarse clock. Moving it
             // one second on makes sure the edit can be noticed.
             fs::last_write_time(target, fs::last_write_time(target) + std::chrono::seconds(1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = dir.path() / "app-state.json";
        StoredFiles files;
        ASSERT_EQ(write_file_atomic_if_changed(files, target, "saved."), true);
        c.change(target);
        EXPECT_EQ(write_file_atomic_if_changed(files, target, "saved."), true);
        EXPECT_EQ(read_text(target), "saved.");
    }
}

TEST(SkippedSave, FailedWriteIsTriedAgain) {
    TempDir dir;
    const fs::path target = dir.path() / "app-state.json";
    StoredFiles files;
    ASSERT_EQ(write_file_atomic_if_changed(files, target, "first"), true);
    fs::create_directory(atomic_temp_path(target));
    EXPECT_FALSE(write_file_atomic_if_changed(files, target, "second"));
    fs::remove(atomic_temp_path(target));
    // The target still holds "first", yet it is written again: after a failed save the earlier
    // note no longer counts.
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "first"), true);
    EXPECT_EQ(read_text(target), "first");
}

// What the reader would refuse is never written: the next start would set the
// file aside and lose the old one with it.
TEST(SkippedSave, BytesBeyondTheReadersBoundKeepTheOldFile) {
    TempDir dir;
    const fs::path target = dir.path() / "zones.json";
    StoredFiles files;
    ASSERT_EQ(write_file_atomic_if_changed(files, target, "[]"), true);
    const auto refused =
        write_file_atomic_if_changed(files, target, std::string(max_stored_file_bytes + 1, ' '));
    ASSERT_FALSE(refused);
    // The error has to name the file, so that a refused save can be traced to its target.
    EXPECT_NE(refused.error().find("zones.json"), std::string::npos);
    EXPECT_EQ(read_text(target), "[]");
    EXPECT_FALSE(fs::exists(atomic_temp_path(target)));
}

TEST(SkippedSave, AFileKeptUnreadIsNeverWrittenOver) {
    TempDir dir;
    const fs::path target = dir.path() / "index.json";
    write_text(target, "{unreadable");
    StoredFiles files;
    files.kept_unread.insert(target);
    // The answer is false and not an error, the same as for unchanged bytes, so a caller cannot
    // tell the two apart by the result.
    EXPECT_EQ(write_file_atomic_if_changed(files, target, "{}"), false);
    EXPECT_EQ(read_text(target), "{unreadable");
}

}  // namespace
}  // namespace korvalin::file_io_test
