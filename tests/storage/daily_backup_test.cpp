/*
 * Runs the daily backup against throwaway data roots and checks what stands on disk afterwards. A
 * run gathers a copy in a working folder, moves it to its dated name, removes older dated backups
 * and records the date in last-backup.json last, so tests break the sequence at different points
 * and look at which copy survives. DataRoot supplies the data, and UnreadableFile makes a copy
 * fail partway. daily_backup_under reports a failure without recording it, while
 * backup_once_a_day_under also stores the failure, so the two differ in whether the same day is
 * tried again.
 */
#include "storage/daily_backup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/make_link.h"
#include "storage/data_root.h"
#include "test_support.h"

namespace korvalin::daily_backup_test {
namespace {

namespace fs = std::filesystem;

// A sparse file of another program: large enough to be seen, small enough
// that a copy which expanded it would not fill the disk.
constexpr std::uintmax_t sparse_image_bytes = std::uintmax_t{64} << 20;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Some tables below spell this date out in their own texts, such as the state file cases and the
// operator's notice, so a change here has to be made there too.
constexpr const char* day1 = "2026-05-13";
// Has to differ from day1: a state file naming one of them must not count as done for the other.
constexpr const char* day2 = "2026-05-14";

// A data root with a file in every folder, one of them nested.
struct DataRoot {
    // Declared first because members are initialised in order and both paths below are built from
    // it.
    TempDir dir;
    fs::path root = dir.path() / "Korvalin";
    fs::path backups = root / "backups";

    // Each file holds its own text, so a copy that landed in the wrong place shows up in a
    // comparison. The cache file is there to prove that its folder is left out. EXPECT is used
    // because the ASSERT macros return from the function, which a constructor does not allow.
    DataRoot() {
        EXPECT_TRUE(ensure_data_dirs_under(root));
        write_text(root / "settings" / "app-state.json", "settings 1");
        write_text(root / "geometry" / "zones.json", "zones");
        write_text(root / "tracks" / "track-00001.ndjson", "track");
        write_text(root / "tracks" / "old" / "track-00000.ndjson", "older track");
        write_text(root / "tracks-csv" / "2026-05-13.csv", "csv");
        write_text(root / "journal" / "incidents-2026-05-13.ndjson", "journal");
        write_text(root / "cache" / "tile", "cache");
    }

    // Builds the name only; the folder may or may not exist, and many tests use it to check that
    // it does not.
    fs::path backup(const char* date) const { return backups / (std::string("backup-") + date); }
    // The raw text rather than parsed members, so that a comparison also notices an extra member
    // such as a recorded failure.
    std::string state() const { return read_text(backups / "last-backup.json"); }
};

// The exact text of a state file that records a success and no failure. For day1 it is an opening
// brace, one line indented by two spaces with "2026-05-13", and a closing brace without a newline
// after it.
std::string state_text(const char* date) {
    return std::string("{\n  \"last_backup_date\": \"") + date + "\"\n}";
}

// A data file no copy can read while the object lives: a named pipe, or on
// Windows a file another program holds open without sharing.
class UnreadableFile {
  public:
    // The path must be free and its folder must exist, since mkfifo fails on a name already taken.
    // Give it an extension the backup copies, such as .ndjson: a pipe under another name is
    // skipped as foreign and fails nothing.
    explicit UnreadableFile(fs::path path) : path_(std::move(path)) {
#ifdef _WIN32
        write_text(path_, "held");
        // Share mode 0 refuses every other open for reading, writing or deleting until the handle
        // is closed.
        held_ = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(held_, INVALID_HANDLE_VALUE);
#else
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
#endif
    }
    // Removes the file as well, so a test that ends the object's scope can run the backup again on
    // readable data.
    ~UnreadableFile() {
#ifdef _WIN32
        // Has to come before the removal: without delete sharing the file cannot be removed while
        // this handle is open.
        CloseHandle(held_);
#endif
        fs::remove(path_);
    }
    // A copy would close the same handle and remove the same path a second time.
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

  private:
    fs::path path_;
#ifdef _WIN32
    HANDLE held_ = INVALID_HANDLE_VALUE;
#endif
};

// Covers the whole set of copied folders, including a nested one. Cache stays out, and so does
// backups, which would otherwise copy earlier backups, and the one being made, into itself.
TEST(DailyBackup, FirstRunCopiesTheDataFolders) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    const fs::path b = d.backup(day1);
    EXPECT_EQ(read_text(b / "settings" / "app-state.json"), "settings 1");
    EXPECT_EQ(read_text(b / "geometry" / "zones.json"), "zones");
    EXPECT_EQ(read_text(b / "tracks" / "track-00001.ndjson"), "track");
    EXPECT_EQ(read_text(b / "tracks" / "old" / "track-00000.ndjson"), "older track");
    EXPECT_EQ(read_text(b / "tracks-csv" / "2026-05-13.csv"), "csv");
    EXPECT_EQ(read_text(b / "journal" / "incidents-2026-05-13.ndjson"), "journal");
    EXPECT_FALSE(fs::exists(b / "cache"));
    EXPECT_FALSE(fs::exists(b / "backups"));
    EXPECT_EQ(d.state(), state_text(day1));
    // The working folder is renamed or removed by the end of a good run; one left here would mean
    // the copy never took its final name.
    EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
}

TEST(DailyBackup, OncePerDayAndOnlyTheNewestKept) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    // Changes the source after the first backup, so that the text in a backup tells which run made
    // it.
    write_text(d.root / "settings" / "app-state.json", "settings 2");

    // The second run of the day reports success without copying: the backup still says "settings
    // 1" although the data says "settings 2".
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");

    fs::remove_all(d.root / "tracks-csv");  // a missing folder is skipped
    // A new date makes a new backup and drops the previous one, so exactly one dated folder
    // remains of the two.
    ASSERT_TRUE(daily_backup_under(d.root, day2));
    EXPECT_FALSE(fs::exists(d.backup(day1)));
    EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 2");
    EXPECT_FALSE(fs::exists(d.backup(day2) / "tracks-csv"));
    EXPECT_EQ(d.state(), state_text(day2));
}

// Removal goes by the shape of the name, "backup-" and then four, two and two digits joined by
// hyphens, and by the entry being a real folder. Whatever else a user keeps beside the backups has
// to survive, including a renamed backup, a plain file with a matching name, and links.
TEST(DailyBackup, OnlyBackupFoldersAreRemoved) {
    DataRoot d;
    struct Case {
        const char* name;
        bool folder;  // else a file
        // Whether the entry must still exist after a run for day1.
        bool kept;
    };
    // "backup-1999-99-99" goes although no such day exists, because digits are matched and not the
    // calendar. "backup-2026-5-12" stays, being one digit short. None of the names may equal
    // day1's own backup, which the run creates.
    const Case cases[] = {
        {"backup-2026-05-12", true, false},
        {"backup-1999-99-99", true, false},
        {"backup", true, true},
        {"old-backup-1", true, true},
        {"backup-x", true, true},
        {"backup-", true, true},
        {"backup-mine", true, true},
        {"backup-2026-05-13-before-trip", true, true},
        {"backup-2026-05-1x", true, true},
        {"backup-2026_05_12", true, true},
        {"backup-2026-5-12", true, true},
        {"backup-2026-05-11", false, true},
        {"notes.txt", false, true},
    };
    for (const Case& c : cases) {
        if (c.folder) {
            write_text(d.backups / c.name / "inside", "x");
            // Windows refuses to delete a read-only file as it is.
            if (!c.kept) {
                // Set just on the entries that must go, so that on Windows a removal which does
                // not clear the attribute first leaves them behind and fails the check below.
                ASSERT_TRUE(testing::make_read_only(d.backups / c.name / "inside"));
            }
        } else {
            write_text(d.backups / c.name, "x");
        }
    }
    // Kept for the check after the run: where symbolic links cannot be made the entry never
    // exists, and the expected answer turns to false with it.
    const bool link = testing::symlinks_supported();
    fs::create_directory(d.dir.path() / "kept-by-link");
    write_text(d.dir.path() / "kept-by-link" / "inside", "x");
    if (link) {
        fs::create_directory_symlink(d.dir.path() / "kept-by-link",
                                     d.backups / "backup-2026-05-10");
    }
    // Holds whether the junction could be made, so the later check expects it to be there only in
    // that case.
    const bool junction =
        testing::make_link(testing::LinkKind::junction, d.dir.path() / "kept-by-link",
                           d.backups / "backup-2026-05-09");
    const auto result = daily_backup_under(d.root, day1);
    ASSERT_TRUE(result) << result.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(d.backups / c.name), c.kept);
    }
    // Both links carry names that match a dated backup, so only their being links saves them.
    // is_symlink looks at the entry itself and gives false when it is missing.
    EXPECT_EQ(fs::is_symlink(d.backups / "backup-2026-05-10"), link);
    EXPECT_EQ(fs::exists(d.backups / "backup-2026-05-09"), junction);
    // Proves that the removal did not go through a link and empty the folder behind it.
    EXPECT_EQ(read_text(d.dir.path() / "kept-by-link" / "inside"), "x");
    EXPECT_TRUE(fs::exists(d.backup(day1)));
}

// The same rule as the removal uses in effect, tested without a disk. "backup-0000-00-00" passes
// because only the shape counts; a suffix, a prefix, a missing digit or other separators make a
// name foreign, and a foreign name is never deleted.
TEST(DailyBackup, IsBackupNameTakesOnlyTheNamesItGives) {
    EXPECT_TRUE(is_backup_name("backup-2026-05-13"));
    EXPECT_TRUE(is_backup_name("backup-0000-00-00"));
    for (const char* name :
         {"backup-2026-05-13-before-trip", "backup-2026-05-1", "backup-mine", "xbackup-2026-05-13",
          "backup-2026/05/13", ".backup-in-progress", ".backup-set-aside", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_backup_name(name));
    }
}

// Only a well-formed file whose date is today's stops the run. Any doubt, be it a cut-off text, a
// missing or repeated member or a number for a date, counts as not done, since one backup too many
// costs less than one too few.
TEST(DailyBackup, StateFileSaysWhetherTodayIsDone) {
    struct Case {
        const char* name;
        std::string text;
        // True when the run must make a backup and rewrite the state file; false when it must
        // leave both alone.
        bool backed_up;
    };
    const Case cases[] = {
        {"today", state_text(day1), false},
        {"today and an unknown member",
         "{\"note\": \"x\", \"last_backup_date\": \"2026-05-13\", \"n\": [1]}", false},
        {"another day", state_text(day2), true},
        {"malformed", "{\"last_backup_date\": \"2026-05-13\"", true},
        {"date member missing", "{\"date\": \"2026-05-13\"}", true},
        {"date not a string", "{\"last_backup_date\": 20260513}", true},
        {"member given twice",
         "{\"last_backup_date\": \"x\", \"last_backup_date\": \"2026-05-13\"}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, as a backup left by one case would spoil the existence check
        // of the next.
        DataRoot d;
        write_text(d.backups / "last-backup.json", c.text);
        ASSERT_TRUE(daily_backup_under(d.root, day1));
        EXPECT_EQ(fs::exists(d.backup(day1)), c.backed_up);
        // When nothing was due, the file keeps its text exactly, unknown members included;
        // otherwise the whole text is replaced by the plain form for day1.
        EXPECT_EQ(d.state(), c.backed_up ? state_text(day1) : c.text);
    }
}

// The old backup may go only once a new one is complete, so a failure partway leaves the day1
// folder, its content and the recorded date as they were.
TEST(DailyBackup, FailedCopyKeepsThePreviousBackup) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    write_text(d.root / "settings" / "app-state.json", "settings 2");
    // Sits in a folder that also holds readable files, so the run fails with part of the copy
    // possibly made already.
    const fs::path unreadable = d.root / "tracks" / "track-00002.ndjson";
    {
        UnreadableFile file(unreadable);
        const auto result = daily_backup_under(d.root, day2);
        ASSERT_FALSE(result);
        // The message has to name the file at fault, or the operator could not find it.
        EXPECT_NE(result.error().find(unreadable.string()), std::string::npos) << result.error();
        EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");
        EXPECT_EQ(read_text(d.backup(day1) / "tracks" / "track-00001.ndjson"), "track");
        EXPECT_FALSE(fs::exists(d.backup(day2)));
        EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
        // This call does not record its failure, which is why the retry below may run on the same
        // date. backup_once_a_day_under behaves differently and waits for the next day.
        EXPECT_EQ(d.state(), state_text(day1));
    }
    // Tried again at the next start.
    ASSERT_TRUE(daily_backup_under(d.root, day2));
    EXPECT_FALSE(fs::exists(d.backup(day1)));
    EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 2");
}

// The date is recorded last: when its save fails, the new backup already
// stands and the old one is gone, and the next start of the same day makes
// another backup, which must take the name without losing the first.
TEST(DailyBackup, SameDayBackupWhoseDateWasNotRecorded) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    write_text(d.root / "settings" / "app-state.json", "settings 2");
    // A folder with a file in it takes the name of the temporary file the date is saved through. A
    // plain remove fails on a folder that is not empty, so it can neither be cleared as a leftover
    // nor be written over.
    const fs::path blocked_date_save = d.backups / "last-backup.tmp";
    write_text(blocked_date_save / "in-the-way", "x");
    const auto failed = daily_backup_under(d.root, day2);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("last-backup.json"), std::string::npos) << failed.error();
    EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 2");
    EXPECT_FALSE(fs::exists(d.backup(day1)));
    // The state still says day1 though day1's backup is gone, so the next run for day2 sees its
    // day as not done and copies again.
    EXPECT_EQ(d.state(), state_text(day1));

    fs::remove_all(blocked_date_save);
    write_text(d.root / "settings" / "app-state.json", "settings 3");
    {
        // The rerun now fails while copying. The day2 backup that already stands must remain with
        // "settings 2", so it may not be moved or removed before the new copy is complete.
        UnreadableFile file(d.root / "tracks" / "track-00002.ndjson");
        ASSERT_FALSE(daily_backup_under(d.root, day2));
        EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 2");
    }
    const auto done = daily_backup_under(d.root, day2);
    ASSERT_TRUE(done) << done.error();
    // "settings 3" shows that the third copy replaced the one of the same name instead of being
    // dropped because the name was taken.
    EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 3");
    EXPECT_FALSE(fs::exists(d.backups / backup_set_aside_name));
    EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
    EXPECT_EQ(d.state(), state_text(day2));
}

// A run cut short between moving today's earlier backup aside and moving the
// new one into place leaves the aside copy as the only complete one.
TEST(DailyBackup, BackupSetAsideLastsUntilANewOneStands) {
    struct Case {
        const char* name;
        // Whether the killed run had already moved its new backup to today's name, which leaves
        // two copies instead of one.
        bool today_in_place;
    };
    const Case cases[] = {{"cut short between the moves", false},
                          {"cut short after both moves", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataRoot d;
        // Builds by hand what a killed run leaves. No state file is written, so the day counts as
        // not done and the run goes on to copy.
        write_text(d.backups / backup_set_aside_name / "settings" / "app-state.json", "aside");
        if (c.today_in_place) write_text(d.backup(day1) / "settings" / "app-state.json", "placed");
        {
            UnreadableFile file(d.root / "tracks" / "track-00002.ndjson");
            // A failing run must not tidy up the aside copy, even when a backup of today stands
            // beside it, nor create today's folder when it was absent.
            ASSERT_FALSE(daily_backup_under(d.root, day1));
            EXPECT_EQ(read_text(d.backups / backup_set_aside_name / "settings" / "app-state.json"),
                      "aside");
            EXPECT_EQ(fs::exists(d.backup(day1)), c.today_in_place);
        }
        const auto done = daily_backup_under(d.root, day1);
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");
        // Only after the new backup has taken today's name is the aside copy dropped.
        EXPECT_FALSE(fs::exists(d.backups / backup_set_aside_name));
    }
}

#ifdef _WIN32
// A file of the old backup that another program holds open cannot be removed:
// the new backup stands, and the date stays unrecorded so that the removal is
// tried again.
TEST(DailyBackup, OldBackupThatCannotBeRemovedLeavesTheDateUnrecorded) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    const fs::path held_path = d.backup(day1) / "settings" / "app-state.json";
    // Share mode 0 also refuses deletion, so the old backup's folder cannot be removed while this
    // handle lives.
    const HANDLE held =
        CreateFileW(held_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto failed = daily_backup_under(d.root, day2);
    // Closed before the assertion, because a failing ASSERT leaves the test at once and the open
    // handle would then block the clean-up of the temporary folder.
    CloseHandle(held);
    ASSERT_FALSE(failed);
    EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 1");
    EXPECT_EQ(d.state(), state_text(day1));
    // With the date still at day1, this run is not taken for done; it backs up day2 once more and
    // can now remove the old folder.
    ASSERT_TRUE(daily_backup_under(d.root, day2));
    EXPECT_FALSE(fs::exists(d.backup(day1)));
    EXPECT_EQ(d.state(), state_text(day2));
}
#endif

// Links among the data, of any kind and at any depth, are passed over and
// reported; nothing they lead to is copied.
TEST(DailyBackup, LinksInTheDataAreSkippedAndReported) {
    // Counts the kinds that could be made. If it stays 0, the test reports itself skipped instead
    // of passing without having checked a thing.
    int made = 0;
    for (const testing::LinkKind kind : testing::all_link_kinds) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        DataRoot d;
        const fs::path outside = d.dir.path() / "outside";
        write_text(outside / "secret.txt", "secret");
        // A file link needs a file to point to; the other kinds lead to the folder.
        const fs::path target =
            kind == testing::LinkKind::file_symlink ? outside / "secret.txt" : outside;
        // One link directly in a copied folder, one deeper, and one in place of a copied folder
        // itself. The list is already in path order, which compares element by element: "tracks"
        // sorts before "tracks-csv", although as plain strings "tracks-csv" would precede
        // "tracks/old".
        const std::vector<fs::path> links = {d.root / "settings" / "link",
                                             d.root / "tracks" / "old" / "deep-link",
                                             d.root / "tracks-csv"};
        // Frees the name, since a link cannot be made where the real folder stands.
        fs::remove_all(d.root / "tracks-csv");
        if (!std::all_of(links.begin(), links.end(),
                         [&](const fs::path& link) { return make_link(kind, target, link); })) {
            continue;
        }
        ++made;
        const auto result = daily_backup_under(d.root, day1);
        ASSERT_TRUE(result) << result.error();
        std::vector<fs::path> skipped = result->skipped_links;
        // Sorted so that the test does not depend on the order in which the folders are walked.
        std::sort(skipped.begin(), skipped.end());
        EXPECT_EQ(skipped, links);
        const fs::path b = d.backup(day1);
        EXPECT_EQ(read_text(b / "tracks" / "old" / "track-00000.ndjson"), "older track");
        // symlink_status does not follow links, so a copied link is found even if its target is
        // missing; a plain exists would overlook a broken one.
        EXPECT_FALSE(fs::exists(fs::symlink_status(b / "settings" / "link")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(b / "tracks" / "old" / "deep-link")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(b / "tracks-csv")));
        EXPECT_EQ(read_text(outside / "secret.txt"), "secret");
    }
    if (made == 0) GTEST_SKIP() << "neither symbolic links nor junctions can be made here";
}

// A backups folder that leads elsewhere: nothing there is removed or written.
TEST(DailyBackup, BackupsFolderThatIsALinkIsRefused) {
    int made = 0;
    for (const testing::LinkKind kind :
         {testing::LinkKind::folder_symlink, testing::LinkKind::junction}) {
        SCOPED_TRACE(testing::link_kind_name(kind));
        DataRoot d;
        const fs::path elsewhere = d.dir.path() / "elsewhere";
        // Baits for each step of a normal run: a dated folder it would remove, a state file of
        // another day it would rewrite, and a temporary file it would clear.
        write_text(elsewhere / "backup-2026-05-12" / "keep.txt", "keep");
        write_text(elsewhere / "last-backup.json", state_text("2026-05-12"));
        write_text(elsewhere / "last-backup.tmp", "keep too");
        fs::remove_all(d.backups);
        if (!make_link(kind, elsewhere, d.backups)) continue;
        ++made;
        const auto result = daily_backup_under(d.root, day1);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(d.backups.string() + ": "), std::string::npos)
            << result.error();
        // The message is in Russian; the word sought means "link", so the operator learns why the
        // folder was refused.
        EXPECT_NE(result.error().find("ссылка"), std::string::npos) << result.error();
        EXPECT_EQ(read_text(elsewhere / "backup-2026-05-12" / "keep.txt"), "keep");
        EXPECT_EQ(read_text(elsewhere / "last-backup.json"), state_text("2026-05-12"));
        EXPECT_EQ(read_text(elsewhere / "last-backup.tmp"), "keep too");
        // Three entries were planted, and still finding three shows that no backup, working folder
        // or other file was added behind the link.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 3);
    }
    if (made == 0) GTEST_SKIP() << "neither symbolic links nor junctions can be made here";
}

TEST(DailyBackup, LeftoverOfAnInterruptedRunIsCleared) {
    DataRoot d;
    // A file that the data itself does not have, so it could reach the new backup only if the run
    // copied into the old working folder without emptying it.
    write_text(d.backups / backup_in_progress_name / "settings" / "stale.json", "stale");
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
    EXPECT_FALSE(fs::exists(d.backup(day1) / "settings" / "stale.json"));
    EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");
}

// A kill inside the save of the date leaves its temporary file; the next start
// clears it, also on a day whose backup is already done.
TEST(DailyBackup, LeftoverOfAnInterruptedDateSaveIsCleared) {
    // The state below always names day1, so the first pass is a day already done and the second a
    // day that needs a backup.
    for (const char* today : {day1, day2}) {
        SCOPED_TRACE(today);
        DataRoot d;
        write_text(d.backups / "last-backup.json", *format_backup_state({day1, std::nullopt, ""}));
        // Text cut off in the middle of a member name, as a kill during the write would leave it.
        write_text(d.backups / "last-backup.tmp", "{\n  \"last_backup_da");
        ASSERT_TRUE(daily_backup_under(d.root, today));
        EXPECT_FALSE(fs::exists(d.backups / "last-backup.tmp"));
        // Holds for both passes: day1 stays as recorded, and day2 is newly written by the run.
        EXPECT_EQ(read_backup_state(d.backups / "last-backup.json")->last_backup_date, today);
    }
}

// Only the program's own kinds of file are backed up: a disk image or a named
// pipe someone left in the data folder made every backup huge or failed.
TEST(DailyBackup, OnlyTheProgramsKindsOfFileAreBackedUp) {
    DataRoot d;
    // The extension in capitals must still count as one of the program's own, so letter case is
    // ignored.
    write_text(d.root / "tracks-csv" / "2026-05-12.CSV", "csv");
    write_text(d.root / "settings" / "notes.txt", "notes");
    write_text(d.root / "geometry" / "zones.tmp", "leftover");
    write_text(d.root / "tracks" / "disk.img", "");
    // Grows the empty file to 64 MiB, or 67,108,864 bytes, without writing them.
    fs::resize_file(d.root / "tracks" / "disk.img", sparse_image_bytes);
    std::vector<fs::path> foreign = {d.root / "settings" / "notes.txt",
                                     d.root / "geometry" / "zones.tmp",
                                     d.root / "tracks" / "disk.img"};
#ifndef _WIN32
    // A pipe without a known extension is passed over and reported. Under an .ndjson name, as in
    // UnreadableFile, it makes the backup fail instead.
    ASSERT_EQ(mkfifo((d.root / "tracks" / "pipe").c_str(), 0600), 0);
    foreign.push_back(d.root / "tracks" / "pipe");
#endif
    const auto result = daily_backup_under(d.root, day1);
    ASSERT_TRUE(result) << result.error();
    const fs::path b = d.backup(day1);
    EXPECT_EQ(read_text(b / "tracks-csv" / "2026-05-12.CSV"), "csv");
    EXPECT_EQ(read_text(b / "tracks" / "old" / "track-00000.ndjson"), "older track");
    for (const fs::path& file : foreign) {
        SCOPED_TRACE(file.string());
        // The path below the root is carried over to the backup, so tracks/disk.img is looked for
        // as tracks/disk.img inside the dated folder.
        EXPECT_FALSE(fs::exists(b / fs::relative(file, d.root)));
    }
    std::vector<fs::path> reported = result->skipped_foreign;
    std::sort(reported.begin(), reported.end());
    std::sort(foreign.begin(), foreign.end());
    EXPECT_EQ(reported, foreign);
}

// A fault in the data made the backup fail at every start, each time copying
// everything before it; now it is tried once a day, and the failure is kept
// beside the date of the last good backup, which a reader of that date alone
// still finds.
TEST(DailyBackup, FailedBackupIsTriedAgainTheNextDayNotTheSame) {
    constexpr const char* day3 = "2026-05-15";
    DataRoot d;
    CopyProgress progress;
    ASSERT_FALSE(backup_once_a_day_under(d.root, day1, progress).failure);
    const fs::path fifo = d.root / "tracks" / "track-00002.ndjson";
    {
        UnreadableFile unreadable(fifo);
        const BackupOutcome failed = backup_once_a_day_under(d.root, day2, progress);
        EXPECT_TRUE(failed.tried);
        ASSERT_TRUE(failed.failure);
        EXPECT_NE(failed.failure->find(fifo.string()), std::string::npos) << *failed.failure;
        EXPECT_EQ(failed.last_backup_date, day1);
        // Both dates live side by side: the last good one is unchanged, and the failed one with
        // its message tells the next start not to try again today.
        const auto state = read_backup_state(d.backups / "last-backup.json");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->last_backup_date, day1);
        EXPECT_EQ(state->failed_date, day2);
        EXPECT_EQ(state->failure, *failed.failure);
    }
    // The unreadable file is gone by now, so a try would succeed. That nothing is tried, and the
    // failure is still returned, shows that the answer comes from the state file.
    const BackupOutcome same_day = backup_once_a_day_under(d.root, day2, progress);
    EXPECT_FALSE(same_day.tried);
    EXPECT_TRUE(same_day.failure);
    EXPECT_EQ(same_day.last_backup_date, day1);
    EXPECT_FALSE(fs::exists(d.backup(day2)));
    EXPECT_TRUE(fs::exists(d.backup(day1)));

    const BackupOutcome next_day = backup_once_a_day_under(d.root, day3, progress);
    EXPECT_TRUE(next_day.tried);
    EXPECT_FALSE(next_day.failure);
    EXPECT_EQ(next_day.last_backup_date, day3);
    EXPECT_TRUE(fs::exists(d.backup(day3)));
    // The exact text proves that a success also removes the recorded failure, not just the old
    // date.
    EXPECT_EQ(d.state(), state_text(day3));
}

// A stop asked for by the program comes back with a failure text but is not written to the state
// file. Were it recorded, the rest of the day would go without a backup.
TEST(DailyBackup, StoppedBackupIsNoFailure) {
    DataRoot d;
    CopyProgress progress;
    progress.stop_requested = true;
    const BackupOutcome stopped = backup_once_a_day_under(d.root, day1, progress);
    EXPECT_TRUE(stopped.failure);
    EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
    EXPECT_FALSE(fs::exists(d.backups / "last-backup.json"));
    // A new object, because the first one still carries the stop request and would end this run as
    // well.
    CopyProgress next_start;
    EXPECT_FALSE(backup_once_a_day_under(d.root, day1, next_start).failure);
    EXPECT_EQ(d.state(), state_text(day1));
}

TEST(DailyBackup, OperatorIsToldOfAFailureAndOfTheLastGoodBackup) {
    struct Case {
        const char* name;
        BackupOutcome outcome;
        // Empty when there is nothing to tell. On a failure it names the last good date, or says
        // that there has been none yet.
        std::optional<std::string> notice;
        // Filled only when the failure happened at this start; one remembered from earlier in the
        // day still gives a notice but no second error line.
        std::string error_line;
    };
    const Case cases[] = {
        {"done", {{}, std::nullopt, true, day1}, std::nullopt, ""},
        {"failed at this start",
         {{}, "x: нет доступа", true, day1},
         "Резервная копия не сделана (последняя удачная — 2026-05-13, повтор завтра): x: нет "
         "доступа",
         "Korvalin backup error: x: нет доступа\n"},
        {"failed earlier today, never before",
         {{}, "x: нет доступа", false, std::nullopt},
         "Резервная копия не сделана (удачных ещё не было, повтор завтра): x: нет доступа",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backup_notice(c.outcome), c.notice);
        EXPECT_EQ(backup_error_text(c.outcome), c.error_line);
    }
}

// Goes through the process-wide root instead of a temporary one, so the folder is cleared before
// and after to keep other tests in the same process independent.
TEST(DailyBackup, DailyBackupUsesTheDataRoot) {
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    write_text(settings_dir() / "app-state.json", "settings");
    CopyProgress progress;
    EXPECT_FALSE(backup_once_a_day(progress).failure);
    // The call takes no date, so the test reads the one it recorded and builds the folder name
    // from that.
    const auto state = read_backup_state(backups_dir() / "last-backup.json");
    ASSERT_TRUE(state && state->last_backup_date);
    EXPECT_EQ(read_text(backups_dir() / ("backup-" + *state->last_backup_date) / "settings" /
                        "app-state.json"),
              "settings");
    testing::clear_data_root();
}

}  // namespace
}  // namespace korvalin::daily_backup_test
