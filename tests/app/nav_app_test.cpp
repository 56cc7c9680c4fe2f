#include "app/nav_app.h"

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <limits>
#include <map>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/path_text.h"
#include "test_support.h"
#include "tracks/daily_csv.h"

namespace korvalin::nav_app_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::write_text;

#ifndef _WIN32
// Counts the files written in the settings folder (each atomic save writes its
// temporary file once), as the kernel reports them. Renames are watched too:
// the kernel merges an event into an identical one just before it, and a save's
// rename always comes between two writes of the temporary file.
class FolderWrites {
  public:
    explicit FolderWrites(const fs::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO)) {}
    ~FolderWrites() { close(fd_); }
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }

    // Files written since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_CLOSE_WRITE) ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

  private:
    int fd_;
    int watch_;
};
#endif  // _WIN32

class NavAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
    }

    static fs::path settings_file() { return settings_dir() / "app-state.json"; }

    static FrameTime at(std::chrono::milliseconds since_start) {
        return {UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + since_start,
                SteadyTime(1000s + since_start)};
    }

    static NavApp create(std::chrono::milliseconds since_start = 0ms) {
        auto app = NavApp::create(at(since_start), testing::no_serial_ports);
        EXPECT_TRUE(app) << app.error();
        return std::move(*app);
    }

    static std::vector<fs::path> set_aside_files() {
        std::vector<fs::path> found;
        const std::regex name(R"(app-state\.unreadable-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.json)");
        for (const auto& entry : fs::directory_iterator(settings_dir())) {
            if (std::regex_match(entry.path().filename().string(), name)) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

#ifndef _WIN32
    // One idle hour of frames at 30 per second; returns the files written.
    static int idle_hour(NavApp& app, std::chrono::milliseconds start, FolderWrites& writes) {
        for (auto t = start; t < start + 3600s; t += 33ms) {
            if (autosave_due(app, at(t))) save_all(app, at(t));
        }
        return writes.take();
    }
#endif  // _WIN32
};

TEST_F(NavAppTest, StartsWithItsStartValuesWithoutASettingsFile) {
    const NavApp app = create();
    EXPECT_EQ(app.status_message, "Готово. Данные сохраняются в выбранную папку.");
    EXPECT_EQ(app.selected_port, "COM1");
    EXPECT_FALSE(app.serial_events);  // auto-connect is on, but there is nothing to open
    EXPECT_TRUE(app.data_log.lines.empty());
    EXPECT_EQ(app.baud_rate, 4800u);
    EXPECT_EQ(app.map_view.map_center, (GeoPoint{56.2965, 43.9361}));
    EXPECT_EQ(app.map_view.zoom, 90000.0f);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::VesselCentered);
    EXPECT_FALSE(app.map_view.schematic_overlay_enabled);
    EXPECT_EQ(app.map_view.map_backdrop, MapBackdrop::Light);
    EXPECT_EQ(app.vessel_model, default_vessel_model());
    EXPECT_EQ(app.auto_track_dir, tracks_csv_dir());
    EXPECT_TRUE(app.auto_connect_enabled);
    EXPECT_TRUE(app.auto_track_enabled);
    EXPECT_FALSE(app.autostart_enabled);
    EXPECT_EQ(app.ui_theme, UiTheme::Light);
    EXPECT_EQ(app.next_id, 1u);
    EXPECT_EQ(app.last_save, at(0ms).steady);
    EXPECT_TRUE(set_aside_files().empty());
}

// A kill inside an atomic save leaves the half-written temporary file beside
// its target; the next start removes those of the files it keeps, and only those.
TEST_F(NavAppTest, StartRemovesTheTemporaryFilesOfSavesCutShort) {
    const fs::path day_csv = daily_csv_path(tracks_csv_dir(), at(0ms).utc);
    const fs::path leftovers[] = {settings_dir() / "app-state.tmp",
                                  geometry_dir() / "waypoints.tmp", geometry_dir() / "zones.tmp",
                                  tracks_dir() / "index.tmp", atomic_temp_path(day_csv)};
    for (const fs::path& leftover : leftovers) write_text(leftover, "[\n  {\n    \"id\": 1");
    const fs::path strangers[] = {settings_dir() / "notes.tmp",
                                  tracks_csv_dir() / "2020-01-01.tmp"};
    for (const fs::path& stranger : strangers) write_text(stranger, "not ours");

    const NavApp app = create();
    for (const fs::path& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
    for (const fs::path& stranger : strangers) EXPECT_EQ(read_text(stranger), "not ours");
    EXPECT_TRUE(set_aside_files().empty());
}

TEST_F(NavAppTest, SavedSettingsComeBackAtTheNextStart) {
    NavApp app = create();
    app.selected_port = "/dev/ttyUSB1";
    app.baud_rate = 38400;
    app.map_view.map_center = {55.75, 37.61};
    app.map_view.zoom = 250.5f;
    app.map_view.follow_mode = FollowMode::FreePan;
    app.map_view.schematic_overlay_enabled = true;
    app.vessel_model = {{{1.5f, -2.0f}, {3.0f, 4.0f}}, false};
    app.auto_track_dir = "/home/оператор/csv";
    app.auto_connect_enabled = false;
    app.auto_track_enabled = false;
    app.autostart_enabled = true;
    app.ui_theme = UiTheme::Dark;
    app.next_id = 77;
    app.on_close(at(500ms));
    const std::string first = read_text(settings_file());
    EXPECT_NE(first.find("\"map_backdrop\": \"Dark\""), std::string::npos);

    const NavApp again = create();
    EXPECT_EQ(settings_of(again), settings_of(app));
    save_all(const_cast<NavApp&>(again), at(1s));
    EXPECT_EQ(read_text(settings_file()), first);  // byte for byte
}

TEST_F(NavAppTest, ASavedNetworkSourceComesBackInItsField) {
    NavApp app = create();
    app.selected_port = "udp://:10110";
    app.auto_connect_enabled = false;
    app.on_close(at(500ms));
    const NavApp again = create();
    EXPECT_EQ(again.selected_port, "udp://:10110");
    EXPECT_EQ(again.network_source_input, "udp://:10110");
    EXPECT_FALSE(again.serial_events);
}

TEST_F(NavAppTest, NullDailyCsvFolderKeepsTheDefaultAndIsWrittenAsText) {
    write_text(settings_file(), R"({"selected_port": "COM2", "baud_rate": 4800,
        "map_center": {"lat": 56, "lon": 44}, "zoom": 90000, "follow_mode": "VesselCentered",
        "schematic_overlay_enabled": false, "map_backdrop": "Light", "auto_track_dir": null,
        "next_id": 0})");
    NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM2");
    EXPECT_EQ(app.auto_track_dir, tracks_csv_dir());
    EXPECT_EQ(app.next_id, 1u);
    save_all(app, at(1s));
    const auto saved = parse_app_settings(read_text(settings_file()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->auto_track_dir, tracks_csv_dir().string());
}

TEST_F(NavAppTest, OldDesignThemeIsFixedInTheFileAtOnce) {
    write_text(settings_file(), R"({"selected_port": "COM2", "baud_rate": 4800,
        "map_center": {"lat": 56, "lon": 44}, "zoom": 90000, "follow_mode": "FreePan",
        "schematic_overlay_enabled": false, "ui_theme": "Design"})");
    const NavApp app = create();
    EXPECT_EQ(app.ui_theme, UiTheme::Light);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);
    const std::string rewritten = read_text(settings_file());
    EXPECT_NE(rewritten.find("\"ui_theme\": \"Light\""), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("\"map_backdrop\": \"Light\""), std::string::npos) << rewritten;
}

TEST_F(NavAppTest, OldStyleFileIsReplacedNotWrittenInto) {
    // A dark-theme user's file: the start-up pass rewrites its backdrop. Written
    // into in place, a crash could leave it empty; replaced, a second name of
    // the old file keeps the old bytes.
    const std::string dark = R"({"selected_port": "COM2", "baud_rate": 4800,
        "map_center": {"lat": 56, "lon": 44}, "zoom": 90000, "follow_mode": "FreePan",
        "schematic_overlay_enabled": false, "map_backdrop": "Dark", "ui_theme": "Dark"})";
    write_text(settings_file(), dark);
    fs::create_hard_link(settings_file(), settings_dir() / "second-name.json");
    const NavApp app = create();
    EXPECT_EQ(app.ui_theme, UiTheme::Dark);
    EXPECT_NE(read_text(settings_file()).find("\"map_backdrop\": \"Light\""), std::string::npos);
    EXPECT_EQ(read_text(settings_dir() / "second-name.json"), dark);
    EXPECT_FALSE(fs::exists(settings_dir() / "app-state.tmp"));
}

TEST_F(NavAppTest, SetAsideFileHoldsTheOperatorsOwnBytes) {
    // Each file also carries what the start-up pass would rewrite (a dark
    // backdrop), so a pass that wrote before judging would change the copy.
    const std::string head = R"({"selected_port": "COM2", "map_center": {"lat": 56, "lon": 44},
        "follow_mode": "FreePan", "schematic_overlay_enabled": false, "map_backdrop": "Dark",)";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"baud rate beyond 64 bits",
         head + R"( "baud_rate": 18446744073709551616, "zoom": 90000})"},
        {"zoom beyond a float", head + R"( "baud_rate": 4800, "zoom": 1e39})"},
        {"vessel point beyond a float",
         head + R"( "baud_rate": 4800, "zoom": 9, "vessel_model": {"points": [[0, -1e39]],
            "closed": true}})"},
        // Once a stack overflow at every start, with nothing set aside.
        {"an array 100 000 deep", head + R"( "baud_rate": 4800, "zoom": 9, "x": )" +
                                      std::string(100'000, '[') + std::string(100'000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
        write_text(settings_file(), c.text);
        NavApp app = create();
        EXPECT_EQ(app.selected_port, "COM1");
        const auto aside = set_aside_files();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(read_text(aside[0]), c.text);
        save_all(app, at(2s));
        EXPECT_TRUE(parse_app_settings(read_text(settings_file())));
    }
}

TEST_F(NavAppTest, OversizedSettingsFileIsSetAsideUnread) {
    // Sparse: reading it would take all memory; setting it aside is a rename.
    write_text(settings_file(), "{");
    fs::resize_file(settings_file(), testing::max_resized_file_bytes);
    NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM1");
    const auto aside = set_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), testing::max_resized_file_bytes);
    fs::remove(aside[0]);
}

TEST_F(NavAppTest, NumberItsReaderWouldRefuseIsNeverSaved) {
    NavApp app = create();
    save_all(app, at(2s));
    const std::string good = read_text(settings_file());
    app.map_view.zoom = std::numeric_limits<float>::infinity();
    save_all(app, at(4s));
    EXPECT_TRUE(app.status_message.starts_with("Ошибка сохранения данных: ")) << app.status_message;
    EXPECT_EQ(read_text(settings_file()), good);
}

TEST_F(NavAppTest, UnreadableFileIsSetAsideBeforeStartValuesReplaceIt) {
    // One typo in a hand edit: the colon after selected_port is missing.
    const std::string damaged = R"({"selected_port" "COM7", "baud_rate": 9600})";
    write_text(settings_file(), damaged);
    NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM1");
    const auto aside = set_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_text(aside[0]), damaged);

    save_all(app, at(2s));
    EXPECT_TRUE(parse_app_settings(read_text(settings_file())));
    EXPECT_EQ(read_text(aside[0]), damaged);
}

TEST_F(NavAppTest, FileMissingARequiredMemberIsIgnoredAsAWhole) {
    write_text(settings_file(), R"({"selected_port": "COM9", "baud_rate": 9600,
        "map_center": {"lat": 56, "lon": 44}, "follow_mode": "FreePan",
        "schematic_overlay_enabled": true, "map_backdrop": "Light"})");
    const NavApp app = create();
    EXPECT_EQ(app.selected_port, "COM1");
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::VesselCentered);
    EXPECT_EQ(set_aside_files().size(), 1u);
}

TEST_F(NavAppTest, FailedSaveIsReportedAndStillRestartsTheClock) {
    NavApp app = create();
    fs::remove_all(settings_dir());
    write_text(settings_dir(), "a file where the settings folder should be");
    save_all(app, at(5s));
    EXPECT_TRUE(app.status_message.starts_with("Ошибка сохранения данных: ")) << app.status_message;
    EXPECT_GT(app.status_message.size(), std::string("Ошибка сохранения данных: ").size());
    EXPECT_EQ(app.last_save, at(5s).steady);
}

TEST_F(NavAppTest, AutosaveIsDueAfterTwoWholeSeconds) {
    const NavApp app = create(0ms);
    EXPECT_FALSE(autosave_due(app, at(0ms)));
    EXPECT_FALSE(autosave_due(app, at(1999ms)));
    EXPECT_TRUE(autosave_due(app, at(2000ms)));
    EXPECT_TRUE(autosave_due(app, at(60s)));
}

TEST_F(NavAppTest, IdleHourWritesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: counts the writes through inotify";
#else
    FolderWrites writes(settings_dir());
    ASSERT_TRUE(writes.watching());
    NavApp app = create();
    // Without a settings file: the first autosave writes one, the rest of the hour nothing.
    EXPECT_EQ(idle_hour(app, 0ms, writes), 1);
    EXPECT_TRUE(app.status_message.starts_with("Готово")) << app.status_message;

    // The next start reads what it will save: nothing at all.
    app.on_close(at(3600s));
    NavApp again = create(3601s);
    EXPECT_EQ(writes.take(), 0);
    EXPECT_EQ(idle_hour(again, 3601s, writes), 0);

    // A change is saved by the next autosave, once.
    again.map_view.zoom = 1234.5f;
    EXPECT_EQ(idle_hour(again, 7202s, writes), 1);
    EXPECT_EQ(parse_app_settings(read_text(settings_file()))->zoom, 1234.5f);

    // A file removed from outside is written again, as before.
    fs::remove(settings_file());
    EXPECT_EQ(idle_hour(again, 10803s, writes), 1);
    EXPECT_TRUE(parse_app_settings(read_text(settings_file())));
#endif
}

TEST_F(NavAppTest, CloseSavesEvenRightAfterAnAutosave) {
    NavApp app = create();
    save_all(app, at(2s));
    app.ui_theme = UiTheme::Dark;
    app.on_close(at(2100ms));
    EXPECT_EQ(parse_app_settings(read_text(settings_file()))->ui_theme, UiTheme::Dark);
}

// Older versions kept waypoints and zones in the settings file: they move to
// the geometry files once, and the next start reads them from there.
TEST_F(NavAppTest, OlderSettingsWaypointsAndZonesMoveToTheirFilesOnce) {
    write_text(settings_file(), R"({
  "selected_port": "COM3", "baud_rate": 4800, "map_center": {"lat": 56.3, "lon": 44.0},
  "zoom": 90000.0, "follow_mode": "FreePan", "schematic_overlay_enabled": false,
  "next_id": 3,
  "waypoints": [{"id": 1, "name": "Буй", "comment": "", "point": {"lat": 56.31, "lon": 44.01}}],
  "zones": [{"id": 2, "name": "Плёс", "points": [], "hatched": false, "selected": false}]
})");
    const NavApp app = create();
    ASSERT_EQ(app.waypoints.size(), 1u);
    EXPECT_EQ(app.waypoints[0].name, "Буй");
    ASSERT_EQ(app.zones.size(), 1u);
    EXPECT_EQ(app.zones[0].hatch_color, default_hatch_color);
    const std::string settings = read_text(settings_file());
    EXPECT_EQ(settings.find("\"waypoints\""), std::string::npos) << settings;
    EXPECT_EQ(settings.find("\"zones\""), std::string::npos) << settings;

    const NavApp again = create();
    EXPECT_EQ(again.waypoints, app.waypoints);
    EXPECT_EQ(again.zones, app.zones);
}

// A waypoints member in an older settings file, and the form it is kept in.
constexpr const char* legacy_waypoints_settings = R"({
  "selected_port": "COM3", "baud_rate": 4800, "map_center": {"lat": 56.3, "lon": 44.0},
  "zoom": 90000.0, "follow_mode": "FreePan", "schematic_overlay_enabled": false, "next_id": 8,
  "waypoints": [{"id": 1, "name": "Буй", "comment": "", "point": {"lat": 56.31, "lon": 44.01}}]
})";
constexpr const char* legacy_waypoints_kept = R"([
  {
    "id": 1,
    "name": "Буй",
    "comment": "",
    "point": {
      "lat": 56.31,
      "lon": 44.01
    }
  }
])";
constexpr const char* newer_waypoints =
    R"([{"id": 7, "name": "Новая", "comment": "", "point": {"lat": 56.4, "lon": 44.2}}])";

// Name -> bytes of every file in the folder.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = read_text(entry.path());
    }
    return files;
}

// The geometry files are newer than any settings file holding a member: an
// old settings file (restored by the operator, or one that cannot be
// rewritten and so brings its member back at every start) never replaces
// them; its member is kept beside them once.
TEST_F(NavAppTest, OlderSettingsMemberNeverReplacesAGeometryFile) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Files before;  // in the geometry folder
        Files after;
        const char* loaded;  // the waypoint's name the program shows
        bool settings_locked = false;
        int starts = 1;
    };
    const Case cases[] = {
        {"no geometry file yet", {}, {{"waypoints.json", legacy_waypoints_kept}}, "Буй"},
        {"a newer geometry file",
         {{"waypoints.json", newer_waypoints}},
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings.json", legacy_waypoints_kept}},
         "Новая"},
        {"the geometry file holds these very bytes",
         {{"waypoints.json", legacy_waypoints_kept}},
         {{"waypoints.json", legacy_waypoints_kept}},
         "Буй"},
        {"a copy kept by an earlier start",
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings.json", legacy_waypoints_kept}},
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings.json", legacy_waypoints_kept}},
         "Новая"},
        {"the copy's name taken by other bytes",
         {{"waypoints.json", newer_waypoints}, {"waypoints.from-settings.json", "[]"}},
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings.json", "[]"},
          {"waypoints.from-settings-2.json", legacy_waypoints_kept}},
         "Новая"},
        {"a later copy of the family holds these bytes",
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings-3.json", legacy_waypoints_kept}},
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings-3.json", legacy_waypoints_kept}},
         "Новая"},
        {"a settings file that cannot be rewritten, two starts",
         {{"waypoints.json", newer_waypoints}},
         {{"waypoints.json", newer_waypoints},
          {"waypoints.from-settings.json", legacy_waypoints_kept}},
         "Новая",
         true,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
        write_text(settings_file(), legacy_waypoints_settings);
        for (const auto& [name, bytes] : c.before) write_text(geometry_dir() / name, bytes);
        // A folder in the way of the save's temporary file: no rewrite, even for root.
        if (c.settings_locked) write_text(settings_dir() / "app-state.tmp" / "held", "");

        for (int start = 0; start < c.starts; ++start) {
            const NavApp app = create();
            ASSERT_EQ(app.waypoints.size(), 1u);
            EXPECT_EQ(app.waypoints[0].name, c.loaded);
        }
        EXPECT_EQ(folder_files(geometry_dir()), c.after);
        const std::string settings = read_text(settings_file());
        if (c.settings_locked) {
            EXPECT_EQ(settings, legacy_waypoints_settings);
        } else {
            EXPECT_EQ(settings.find("\"waypoints\""), std::string::npos) << settings;
        }
    }
}

// A link whose target is gone is still the operator's: it stays a link.
TEST_F(NavAppTest, OlderSettingsMemberLeavesADanglingGeometryLink) {
    if (!testing::symlinks_supported()) GTEST_SKIP() << "no symbolic links here";
    write_text(settings_file(), legacy_waypoints_settings);
    const fs::path nowhere = geometry_dir() / "moved-away.json";
    fs::create_symlink(nowhere, waypoints_file());
    create();
    EXPECT_TRUE(fs::is_symlink(waypoints_file()));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(read_text(geometry_dir() / "waypoints.from-settings.json"), legacy_waypoints_kept);
}

// Written in order; the first failure stops the save and is shown.
// Once a 67 MB waypoints.json became "[]" at the first autosave, while the
// message line said "Готово".
TEST_F(NavAppTest, StoredFilesTooLargeToReadAreSetAsideAndNamed) {
    const fs::path index = tracks_dir() / "index.json";
    const fs::path files[] = {settings_file(), waypoints_file(), zones_file(), index};
    for (const fs::path& file : files) {
        write_text(file, "[");
        fs::resize_file(file, max_stored_file_bytes + 1);  // sparse
    }
    write_text(tracks_dir() / track_file_name(1), "");
    NavApp app = create();
    EXPECT_EQ(app.tracks.index().entries.size(), 1u);  // taken back from the folder
    save_all(app, at(2s));
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(file.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(file.stem().string() + ".unreadable-")) aside.push_back(entry);
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::file_size(aside[0]), max_stored_file_bytes + 1);
        const std::string notice = fmt::format("Файл {} не прочитан (", path_to_utf8(file));
        EXPECT_NE(app.status_message.find(notice), std::string::npos) << app.status_message;
        EXPECT_NE(app.status_message.find(path_to_utf8(aside[0].filename())), std::string::npos);
        EXPECT_LT(fs::file_size(file), 4096u);  // saved anew beside it
    }
}

// 800 000 waypoints load from a compact file and format at 1.7 times its size:
// written, the next start would refuse them.
TEST_F(NavAppTest, AListTooLargeForItsReaderIsNotWrittenButTheOtherFilesAre) {
    NavApp app = create();
    save_all(app, at(0ms));
    const std::string waypoints_before = read_text(waypoints_file());
    app.waypoints.push_back({1, std::string(max_stored_file_bytes, 'x'), "", {56.3, 44.0}});
    app.zones.push_back(
        {2, "Плёс", {{56.3, 44.0}, {56.4, 44.1}}, true, default_hatch_color, false});
    app.selected_port = "COM9";
    for (const auto t : {2s, 4s}) {  // the second time from the remembered refusal
        save_all(app, at(t));
        EXPECT_TRUE(app.status_message.starts_with("Ошибка сохранения данных: " +
                                                   path_to_utf8(waypoints_file())))
            << app.status_message.substr(0, 200);
        EXPECT_EQ(read_text(waypoints_file()), waypoints_before);
        EXPECT_NE(read_text(zones_file()).find("Плёс"), std::string::npos);
        EXPECT_NE(read_text(settings_file()).find("COM9"), std::string::npos);
    }
    app.waypoints.back().name = "Буй";
    save_all(app, at(6s));
    EXPECT_NE(read_text(waypoints_file()).find("Буй"), std::string::npos);
}

TEST_F(NavAppTest, SaveStopsAtTheFirstFailedGeometryFile) {
    NavApp app = create();
    save_all(app, at(0ms));
    const std::string settings_before = read_text(settings_file());
    fs::remove(zones_file());
    fs::create_directory(zones_file());  // zones.json cannot be replaced
    app.selected_port = "COM9";
    app.waypoints.push_back({1, "Буй", "", {56.31, 44.01}});
    save_all(app, at(5s));
    EXPECT_TRUE(app.status_message.starts_with("Ошибка сохранения данных: ")) << app.status_message;
    EXPECT_NE(read_text(waypoints_file()).find("Буй"), std::string::npos);
    EXPECT_EQ(read_text(settings_file()), settings_before);
}

}  // namespace
}  // namespace korvalin::nav_app_test
