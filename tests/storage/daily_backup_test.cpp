#include "storage/daily_backup.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "storage/data_root.h"
#include "test_support.h"

namespace korvalin::daily_backup_test {
namespace {

#ifdef _WIN32
HANDLE held_file = INVALID_HANDLE_VALUE;  // opened without sharing: nobody else can read it
#endif

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr const char* day1 = "2026-05-13";
constexpr const char* day2 = "2026-05-14";

// A data root with a file in every folder, one of them nested.
struct DataRoot {
    TempDir dir;
    fs::path root = dir.path() / "Korvalin";
    fs::path backups = root / "backups";

    DataRoot() {
        EXPECT_TRUE(ensure_data_dirs_under(root));
        write_text(root / "settings" / "app-state.json", "settings 1");
        write_text(root / "geometry" / "zones.json", "zones");
        write_text(root / "tracks" / "track-00001.ndjson", "track");
        write_text(root / "tracks" / "old" / "track-00000.ndjson", "older track");
        write_text(root / "tracks-csv" / "2026-05-13.csv", "csv");
        write_text(root / "cache" / "tile", "cache");
    }

    fs::path backup(const char* date) const { return backups / (std::string("backup-") + date); }
    std::string state() const { return read_text(backups / "last-backup.json"); }
};

std::string state_text(const char* date) {
    return std::string("{\n  \"last_backup_date\": \"") + date + "\"\n}";
}

TEST(DailyBackup, FirstRunCopiesTheDataFolders) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    const fs::path b = d.backup(day1);
    EXPECT_EQ(read_text(b / "settings" / "app-state.json"), "settings 1");
    EXPECT_EQ(read_text(b / "geometry" / "zones.json"), "zones");
    EXPECT_EQ(read_text(b / "tracks" / "track-00001.ndjson"), "track");
    EXPECT_EQ(read_text(b / "tracks" / "old" / "track-00000.ndjson"), "older track");
    EXPECT_EQ(read_text(b / "tracks-csv" / "2026-05-13.csv"), "csv");
    EXPECT_FALSE(fs::exists(b / "cache"));
    EXPECT_FALSE(fs::exists(b / "backups"));
    EXPECT_EQ(d.state(), state_text(day1));
    EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
}

TEST(DailyBackup, OncePerDayAndOnlyTheNewestKept) {
    DataRoot d;
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    write_text(d.root / "settings" / "app-state.json", "settings 2");

    ASSERT_TRUE(daily_backup_under(d.root, day1));
    EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");

    fs::remove_all(d.root / "tracks-csv");  // a missing folder is skipped
    ASSERT_TRUE(daily_backup_under(d.root, day2));
    EXPECT_FALSE(fs::exists(d.backup(day1)));
    EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 2");
    EXPECT_FALSE(fs::exists(d.backup(day2) / "tracks-csv"));
    EXPECT_EQ(d.state(), state_text(day2));
}

TEST(DailyBackup, OnlyBackupFoldersAreRemoved) {
    DataRoot d;
    struct Case {
        const char* name;
        bool folder;  // else a file
        bool kept;
    };
    const Case cases[] = {
        {"backup", true, true},   {"old-backup-1", true, true}, {"backup-x", true, false},
        {"backup-", true, false}, {"backup-y", false, true},    {"notes.txt", false, true},
    };
    for (const Case& c : cases) {
        if (c.folder) {
            write_text(d.backups / c.name / "inside", "x");
        } else {
            write_text(d.backups / c.name, "x");
        }
    }
    const bool link = testing::symlinks_supported();
    fs::create_directory(d.dir.path() / "kept-by-link");
    if (link) fs::create_directory_symlink(d.dir.path() / "kept-by-link", d.backups / "backup-link");
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(d.backups / c.name), c.kept);
    }
    EXPECT_EQ(fs::is_symlink(d.backups / "backup-link"), link);
    EXPECT_TRUE(fs::exists(d.dir.path() / "kept-by-link"));
    EXPECT_TRUE(fs::exists(d.backup(day1)));
}

TEST(DailyBackup, StateFileSaysWhetherTodayIsDone) {
    struct Case {
        const char* name;
        std::string text;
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
        DataRoot d;
        write_text(d.backups / "last-backup.json", c.text);
        ASSERT_TRUE(daily_backup_under(d.root, day1));
        EXPECT_EQ(fs::exists(d.backup(day1)), c.backed_up);
        EXPECT_EQ(d.state(), c.backed_up ? state_text(day1) : c.text);
    }
}

TEST(DailyBackup, FailedCopyKeepsThePreviousBackup) {
    struct Case {
        const char* name;
        void (*make_unreadable)(const fs::path&);
        void (*release)() = nullptr;
        bool link = false;
    };
    const Case cases[] = {
#ifdef _WIN32
        {"a file another program holds open",
         [](const fs::path& p) {
             write_text(p, "track 2");
             held_file = CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(held_file, INVALID_HANDLE_VALUE);
         },
         [] { CloseHandle(held_file); }},
#else
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
#endif
        {"dangling link",
         [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }, nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link && !testing::symlinks_supported()) continue;
        DataRoot d;
        ASSERT_TRUE(daily_backup_under(d.root, day1));
        write_text(d.root / "settings" / "app-state.json", "settings 2");
        const fs::path unreadable = d.root / "tracks" / "track-00002.ndjson";
        c.make_unreadable(unreadable);

        const auto result = daily_backup_under(d.root, day2);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(unreadable.string()), std::string::npos) << result.error();
        EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");
        EXPECT_EQ(read_text(d.backup(day1) / "tracks" / "track-00001.ndjson"), "track");
        EXPECT_FALSE(fs::exists(d.backup(day2)));
        EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
        EXPECT_EQ(d.state(), state_text(day1));

        if (c.release) c.release();
        fs::remove(unreadable);  // tried again at the next start
        ASSERT_TRUE(daily_backup_under(d.root, day2));
        EXPECT_FALSE(fs::exists(d.backup(day1)));
        EXPECT_EQ(read_text(d.backup(day2) / "settings" / "app-state.json"), "settings 2");
    }
}

TEST(DailyBackup, LeftoverOfAnInterruptedRunIsCleared) {
    DataRoot d;
    write_text(d.backups / backup_in_progress_name / "settings" / "stale.json", "stale");
    ASSERT_TRUE(daily_backup_under(d.root, day1));
    EXPECT_FALSE(fs::exists(d.backups / backup_in_progress_name));
    EXPECT_FALSE(fs::exists(d.backup(day1) / "settings" / "stale.json"));
    EXPECT_EQ(read_text(d.backup(day1) / "settings" / "app-state.json"), "settings 1");
}

// A kill inside the save of the date leaves its temporary file; the next start
// clears it, also on a day whose backup is already done.
TEST(DailyBackup, LeftoverOfAnInterruptedDateSaveIsCleared) {
    for (const char* today : {day1, day2}) {
        SCOPED_TRACE(today);
        DataRoot d;
        write_text(d.backups / "last-backup.json", *format_backup_state({day1}));
        write_text(d.backups / "last-backup.tmp", "{\n  \"last_backup_da");
        ASSERT_TRUE(daily_backup_under(d.root, today));
        EXPECT_FALSE(fs::exists(d.backups / "last-backup.tmp"));
        EXPECT_EQ(read_backup_state(d.backups / "last-backup.json")->last_backup_date, today);
    }
}

TEST(DailyBackup, DailyBackupUsesTheDataRoot) {
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    write_text(settings_dir() / "app-state.json", "settings");
    ASSERT_TRUE(daily_backup());
    const auto state = read_backup_state(backups_dir() / "last-backup.json");
    ASSERT_TRUE(state);
    EXPECT_EQ(read_text(backups_dir() / ("backup-" + state->last_backup_date) / "settings" /
                        "app-state.json"),
              "settings");
    testing::clear_data_root();
}

}  // namespace
}  // namespace korvalin::daily_backup_test
