/*
 * Drives the loading, restoring, removing and saving of DXF chart layers through a NavApp, using
 * drawings written to a temporary folder. A request puts rows in the loader's pending list, a
 * background worker reads the drawings, and frame_step_before_drawing turns finished rows into
 * entries of dxf_layers. Tests therefore have to run frames between asking for a chart and looking
 * at its layer. They then compare the layers, the map view, the status message and the settings
 * file. The application's clock is whatever the test passes in, while waiting for the worker takes
 * real time.
 */
#include "app/dxf_actions.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/frame_step.h"
#include "app/nav_app.h"
#include "geo/geodesy.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "test_support.h"

namespace korvalin {

// Readable failure messages for lists of stored layers.
inline void PrintTo(const DxfLayerSettings& layer, std::ostream* out) {
    *out << "{" << layer.path << ", " << (layer.visible ? "visible" : "hidden") << "}";
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr const char* count_message = "Загружено DXF-файлов: {}. Видимость включается галочками.";
// Since each pause lasts at least 1 ms, a load that never ends fails the test after no less than
// 120 s instead of hanging it.
constexpr int max_load_frames = 120000;  // a bound, not a time: each frame pauses 1 ms
constexpr const char* nothing_new_message = "Новые DXF не выбраны или уже загружены.";

// A drawing in degrees with one line from `a` to `b`.
std::string line_dxf(GeoPoint a, GeoPoint b) {
    // DXF puts X before Y, so longitude goes first, the reverse of GeoPoint's order. Groups 10/20
    // hold the start and 11/21 the end: for a = {56.0, 44.0}, group 10 gets 44 and group 20 gets
    // 56.
    return fmt::format(
        "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nберег\n 62\n1\n"
        " 10\n{}\n 20\n{}\n 11\n{}\n 21\n{}\n  0\nENDSEC\n  0\nEOF\n",
        a.lon, a.lat, b.lon, b.lat);
}

// A drawing in local metres, 2000 x 1500, placed on the map centre when read.
std::string local_dxf() {
    // Values such as 2000 and 1500 cannot be degrees and say nothing about where the drawing
    // belongs, so its place depends on the map centre at the time of reading.
    return "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n0\n 20\n0\n 11\n2000\n 21\n1500\n"
           "  0\nENDSEC\n  0\nEOF\n";
}

// "Берег" in Windows-1251: a file that exists but cannot be read.
const std::string cp1251_dxf =
    "  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  1\n\xC1\xE5\xF0\xE5\xE3\n";

// "Лист.dxf" in Windows-1251: a readable drawing whose name has no UTF-8 form,
// so the settings could not keep it.
const std::string cp1251_name = "\xCB\xE8\xF1\xF2.dxf";

// One polyline in degrees of `vertices` points along a parallel: a chart
// large enough to be read over many frames.
std::string long_polyline_dxf(std::size_t vertices) {
    // Group 90 announces the vertex count ahead of the points, so it has to match the number of
    // turns the loop below makes.
    std::string text =
        fmt::format("  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n 90\n{}\n", vertices);
    for (std::size_t i = 0; i < vertices; ++i) {
        // Seven decimals keep neighbours apart at a step of 1e-6 degrees: vertex 1 is written as
        // 43.0000010. With 400000 vertices the longitudes end at 43.399999.
        text += fmt::format(" 10\n{:.7f}\n 20\n56.1\n", 43.0 + 1e-6 * static_cast<double>(i));
    }
    return text + "  0\nENDSEC\n  0\nEOF\n";
}

// Each vertex takes four lines and 24 bytes of text, so the drawing is about 1.6 million lines and
// 9.6 MB.
constexpr std::size_t long_chart_vertices = 400000;

// A plain mean of degrees, which is enough for these small drawings far from the 180° meridian:
// {56.30, 43.90} and {56.32, 43.95} give {56.31, 43.925}.
GeoPoint middle(GeoPoint a, GeoPoint b) {
    return {(a.lat + b.lat) / 2.0, (a.lon + b.lon) / 2.0};
}

// Holds the temporary folder and the helpers for settings, drawings and frames. Use create() when
// the stored layers must be settled before the test acts, and create_loading() when the test is
// about the time before that.
class DxfLayersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without this, settings saved by an earlier test would be restored by create() and add
        // layers the test never asked for.
        testing::clear_data_root();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folders.
        ASSERT_TRUE(ensure_data_dirs());
    }

    static fs::path settings_file() { return settings_dir() / app_state_file_name; }

    // Both clocks move by the same offset from fixed starts, midnight UTC on 13 May 2026 and 1000
    // s on the steady clock. at(700ms) is thus 00:00:00.700 and 1000.7 s, and save times can be
    // compared exactly.
    static FrameTime at(std::chrono::milliseconds since_start) {
        return {UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + since_start,
                SteadyTime(1000s + since_start)};
    }

    // Frames run until every chart asked for is taken.
    static void frames_until_loaded(NavApp& app, const FrameTime& now) {
        // The condition is checked before the first pause, so with nothing pending no frame is run
        // at all.
        for (int i = 0; i < max_load_frames && dxf_loading(app); ++i) {
            std::this_thread::sleep_for(1ms);
            // Every frame gets the same time, so the application's clock stands still however long
            // the worker takes.
            frame_step_before_drawing(app, now);
        }
        EXPECT_FALSE(dxf_loading(app));
    }

    // With the stored layers restored.
    static NavApp create() {
        // Any layers in the settings file are requested here, so write_settings() has to come
        // before this call to have an effect.
        NavApp app = create_loading();
        frames_until_loaded(app, at(0ms));
        return app;
    }

    // While the stored layers are still being read.
    static NavApp create_loading() {
        auto app = NavApp::create(at(0ms), testing::no_serial_ports);
        EXPECT_TRUE(app) << app.error();
        // *app is not a plain local variable, so without the explicit move the whole NavApp would
        // be copied.
        return std::move(*app);
    }

    // A settings file with the start values and these layers.
    static void write_settings(std::vector<DxfLayerSettings> layers,
                               FollowMode follow = FollowMode::VesselCentered,
                               GeoPoint centre = {56.2965, 43.9361}) {
        // dxf_path is not set here, so the layers under test come from the dxf_layers list. The
        // single dxf_path form has a test of its own with handwritten JSON.
        AppSettings s;
        s.selected_port = "COM1";
        s.baud_rate = 4800;
        s.map_center = centre;
        s.zoom = 90000.0f;
        s.follow_mode = follow;
        s.dxf_layers = std::move(layers);
        const auto text = format_app_settings(s);
        // A failed assertion leaves this helper but not the calling test, which then goes on
        // without the settings file.
        ASSERT_TRUE(text) << text.error();
        write_text(settings_file(), *text);
    }

    static AppSettings saved_settings() {
        const auto saved = parse_app_settings(read_text(settings_file()));
        EXPECT_TRUE(saved) << saved.error();
        // ASSERT needs a void function, so a file that cannot be parsed is reported above and
        // defaults are returned; the caller's comparisons still run.
        return saved.value_or(AppSettings{});
    }

    // `name` is converted explicitly because on Windows a path built from a plain narrow string is
    // read in the active code page, which would spoil Cyrillic names given in UTF-8.
    fs::path write_dxf(const std::string& name, const std::string& text) const {
        write_text(dir_.path() / utf8_to_path(name), text);
        return dir_.path() / utf8_to_path(name);
    }

    // Kept apart from the data root: a test may clear the root halfway and still load the drawings
    // it wrote here.
    TempDir dir_;
};

TEST_F(DxfLayersTest, AddsReadableFilesAndFitsTheViewToTheFirst) {
    NavApp app = create();
    const GeoPoint a0{56.30, 43.90}, a1{56.32, 43.95};
    const fs::path first = write_dxf("Лист 1.dxf", line_dxf(a0, a1));
    const fs::path broken = write_dxf("лист-1251.dxf", cp1251_dxf);
    const fs::path third = write_dxf("Лист 3.dxf", line_dxf({56.0, 44.0}, {56.1, 44.2}));
    std::vector<fs::path> chosen = {first, broken, third};
#ifndef _WIN32  // Windows names are UTF-16: every one has a UTF-8 form
#ifndef _WIN32
    const fs::path misnamed = write_dxf(cp1251_name, line_dxf({55.0, 45.0}, {55.1, 45.1}));
#endif
    // The order becomes first, broken, misnamed, third, so two failures in a row stand before a
    // good file and must not stop it from loading.
    chosen.insert(chosen.begin() + 2, misnamed);
#endif

    add_dxf_files(app, chosen, at(700ms));
    frames_until_loaded(app, at(700ms));

    ASSERT_EQ(app.dxf_layers.size(), 2u);
    EXPECT_EQ(app.dxf_layers[0].path, path_to_utf8(first));
    EXPECT_EQ(app.dxf_layers[0].name, "Лист 1");
    EXPECT_EQ(app.dxf_layers[1].path, path_to_utf8(third));
    EXPECT_TRUE(app.dxf_layers[0].visible);
    EXPECT_TRUE(app.dxf_layers[1].visible);
    EXPECT_EQ(app.dxf_layers[1].prepared->polylines.size(), 1u);

    const GeoPoint centre = middle(a0, a1);
    EXPECT_NEAR(app.map_view.map_center.lat, centre.lat, 1e-9);
    EXPECT_NEAR(app.map_view.map_center.lon, centre.lon, 1e-9);
    // Had the mode stayed on following the vessel, the next reliable fix would pull the map away
    // from the chart just fitted.
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);
    // The count message also replaces the read errors of the two files that failed in between.
    EXPECT_EQ(app.status_message, fmt::format(count_message, 2));

    // The choice is saved as part of taking the layers, without waiting for the periodic save.
    EXPECT_EQ(app.last_save, at(700ms).steady);
    const AppSettings saved = saved_settings();
    // dxf_path repeats the path of the first layer in the list.
    EXPECT_EQ(saved.dxf_path, path_to_utf8(first));
    EXPECT_EQ(saved.dxf_layers, (std::vector<DxfLayerSettings>{{path_to_utf8(first), true},
                                                               {path_to_utf8(third), true}}));
}

TEST_F(DxfLayersTest, TheSameFileTwiceInOneChoiceIsAddedOnce) {
    NavApp app = create();
    const fs::path file = write_dxf("a.dxf", line_dxf({56.0, 44.0}, {56.1, 44.1}));
    // Neither entry is a layer yet, so the repeat has to be recognised within the choice itself or
    // against the pending rows.
    add_dxf_files(app, {file, file}, at(100ms));
    frames_until_loaded(app, at(100ms));
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    EXPECT_EQ(app.status_message, fmt::format(count_message, 1));

    // Once loaded, the file only counts again when it is chosen with a new one.
    const fs::path other = write_dxf("b.dxf", line_dxf({55.0, 45.0}, {55.1, 45.1}));
    add_dxf_files(app, {file, other}, at(200ms));
    frames_until_loaded(app, at(200ms));
    ASSERT_EQ(app.dxf_layers.size(), 2u);
    EXPECT_EQ(app.dxf_layers[1].path, path_to_utf8(other));
    EXPECT_EQ(app.status_message, fmt::format(count_message, 1));
    // The view goes to the newly added b.dxf, (55.0 + 55.1) / 2 = 55.05, although a.dxf came first
    // in the choice.
    EXPECT_NEAR(app.map_view.map_center.lat, 55.05, 1e-9);
}

TEST_F(DxfLayersTest, AChoiceThatAddsNothingChangesNothingStored) {
    const fs::path loaded = write_dxf("loaded.dxf", line_dxf({56.0, 44.0}, {56.1, 44.1}));
    const fs::path broken = write_dxf("broken.dxf", cp1251_dxf);
#ifndef _WIN32
    const fs::path misnamed = write_dxf(cp1251_name, line_dxf({55.0, 45.0}, {55.1, 45.1}));
#endif
    struct Case {
        const char* name;
        std::vector<fs::path> chosen;
        std::string message;  // "" = the previous message stays
    };
    // Every case runs with loaded.dxf already a layer. The text for a missing file comes from the
    // standard library because its wording differs between platforms.
    const Case cases[] = {
        {"cancelled", {}, ""},
        {"all loaded already", {loaded, loaded}, nothing_new_message},
        {"only unreadable files", {broken}, "не удалось прочитать DXF: файл не в кодировке UTF-8"},
        {"loaded and unreadable: the read error stays",
         {loaded, broken},
         "не удалось прочитать DXF: файл не в кодировке UTF-8"},
#ifndef _WIN32
        {"a name without a UTF-8 form",
         {misnamed},
         "не удалось прочитать DXF: путь не переводится в UTF-8"},
#endif
        {"a file that is gone",
         {dir_.path() / "gone.dxf"},
         "не удалось прочитать DXF: " +
             std::make_error_code(std::errc::no_such_file_or_directory).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the settings saved by the previous case would bring loaded.dxf back in
        // create(), and the add below would find it already loaded.
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
        NavApp app = create();
        add_dxf_files(app, {loaded}, at(100ms));
        frames_until_loaded(app, at(100ms));
        const std::string saved_before = read_text(settings_file());
        const MapView view_before = app.map_view;
        // Far from the middle of loaded.dxf at {56.05, 44.05}, so an unwanted refit would show.
        app.map_view.map_center = {50.0, 40.0};
        app.status_message = "Предыдущее сообщение";

        add_dxf_files(app, c.chosen, at(900ms));
        frames_until_loaded(app, at(900ms));

        EXPECT_EQ(app.dxf_layers.size(), 1u);
        EXPECT_EQ(app.status_message, c.message.empty() ? "Предыдущее сообщение" : c.message);
        EXPECT_EQ(app.map_view.map_center, (GeoPoint{50.0, 40.0}));
        EXPECT_EQ(app.map_view.zoom, view_before.zoom);
        // Still the time of the first add: the choice made at 900 ms saved nothing.
        EXPECT_EQ(app.last_save, at(100ms).steady);
        EXPECT_EQ(read_text(settings_file()), saved_before);
    }
}

TEST_F(DxfLayersTest, StraysAreNamedInTheMessageAndTheViewStaysOnTheChart) {
    // A chart sheet in grid metres, 30 lines over 3 x 2 km, with a line at the
    // origin and one with a coordinate too large for a number.
    std::string sheet = "  0\nSECTION\n  2\nENTITIES\n";
    // Low starts at the largest possible values and high at the smallest, so the first point
    // replaces both.
    GeoPoint low{90, 180}, high{-90, -180};
    // The start is taken as text so that a number no double can hold can still be written to the
    // drawing.
    const auto add_line = [&](std::string_view x1, std::string_view y1, double x2, double y2) {
        sheet += fmt::format("  0\nLINE\n 10\n{}\n 20\n{}\n 11\n{}\n 21\n{}\n", x1, y1, x2, y2);
    };
    for (int i = 0; i < 30; ++i) {
        // Eastings run from 430000 to 432900. Northings alternate between 6240000 and 6242000, so
        // the lines leave 6241000 by 1 km to the south and north in turn.
        const double e = 430000 + 100.0 * i, n = 6240000 + 2000.0 * (i % 2);
        add_line(fmt::format("{}", e), "6241000", e, n);
        for (const GeoPoint p : {utm38n_to_wgs84(e, 6241000), utm38n_to_wgs84(e, n)}) {
            low = {std::min(low.lat, p.lat), std::min(low.lon, p.lon)};
            high = {std::max(high.lat, p.lat), std::max(high.lon, p.lon)};
        }
    }
    add_line("0", "0", 1, 1);
    // Its easting and its other end lie within the sheet; the one bad value, 1e309, exceeds the
    // largest double of about 1.8e308.
    add_line("431000", "1e309", 431000, 6241000);
    sheet += "  0\nENDSEC\n  0\nEOF\n";
    const fs::path chart = write_dxf("Лист 38-1.dxf", sheet);
    const fs::path clean = write_dxf("Лист 38-2.dxf", line_dxf({56.0, 44.0}, {56.1, 44.2}));

    NavApp app = create();
    add_dxf_files(app, {chart, clean}, at(100ms));
    frames_until_loaded(app, at(100ms));

    ASSERT_EQ(app.dxf_layers.size(), 2u);
    EXPECT_EQ(app.dxf_layers[0].line_count, 30u);
    const std::optional<GeoBounds> kept = app.dxf_layers[0].prepared->bounds;
    ASSERT_TRUE(kept);
    // These four limits show that no stray stretched the bounds; the centre check further down
    // would catch bounds that had shrunk on one side.
    EXPECT_GE(kept->low.lat, low.lat);
    EXPECT_GE(kept->low.lon, low.lon);
    EXPECT_LE(kept->high.lat, high.lat);
    EXPECT_LE(kept->high.lon, high.lon);
    EXPECT_EQ(app.status_message,
              fmt::format(count_message, 2) +
                  " В «Лист 38-1.dxf» пропущено объектов вне системы координат: 2.");
    const GeoPoint centre = middle(low, high);
    EXPECT_NEAR(app.map_view.map_center.lat, centre.lat, 1e-9);
    EXPECT_NEAR(app.map_view.map_center.lon, centre.lon, 1e-9);

    // Restored at the next start, the chart says so again.
    write_settings({{path_to_utf8(clean), true}, {path_to_utf8(chart), true}});
    NavApp restored = create();
    ASSERT_EQ(restored.dxf_layers.size(), 2u);
    EXPECT_EQ(restored.status_message,
              "В «Лист 38-1.dxf» пропущено объектов вне системы координат: 2.");
}

TEST_F(DxfLayersTest, DrawingsInLocalMetresLandOnTheMapCentre) {
    const fs::path file = write_dxf("local.dxf", local_dxf());
    const GeoPoint stored_centre{55.5, 41.5};
    // Hidden and in free pan, the layer does not refit the view, so the stored centre stays the
    // reference.
    write_settings({{path_to_utf8(file), false}}, FollowMode::FreePan, stored_centre);
    NavApp app = create();
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    const GeoBounds restored = app.dxf_layers[0].prepared->bounds.value();
    const GeoPoint restored_middle = middle(restored.low, restored.high);
    EXPECT_NEAR(restored_middle.lat, stored_centre.lat, 1e-9);
    EXPECT_NEAR(restored_middle.lon, stored_centre.lon, 1e-9);

    // Added later, the same file is read against where the map is now.
    app.dxf_layers.clear();
    app.map_view.map_center = {57.0, 45.0};
    add_dxf_files(app, {file}, at(100ms));
    frames_until_loaded(app, at(100ms));
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    const GeoBounds added = app.dxf_layers[0].prepared->bounds.value();
    EXPECT_NEAR(middle(added.low, added.high).lat, 57.0, 1e-9);
    EXPECT_NEAR(middle(added.low, added.high).lon, 45.0, 1e-9);
}

TEST_F(DxfLayersTest, RestoreFitsTheFirstVisibleLayerAndPansFreely) {
    const GeoPoint a0{56.40, 43.80}, a1{56.44, 43.90};
    const fs::path hidden = write_dxf("hidden.dxf", line_dxf({55.0, 40.0}, {55.2, 40.2}));
    const fs::path first = write_dxf("first.dxf", line_dxf(a0, a1));
    const fs::path second = write_dxf("second.dxf", line_dxf({56.0, 44.0}, {56.1, 44.2}));
    // The hidden layer stands first with its middle at {55.1, 40.1}, so fitting simply the first
    // entry would fail the centre check.
    write_settings(
        {{path_to_utf8(hidden), false}, {path_to_utf8(first), true}, {path_to_utf8(second), true}},
        FollowMode::VesselCentered);

    NavApp app = create();

    ASSERT_EQ(app.dxf_layers.size(), 3u);
    EXPECT_FALSE(app.dxf_layers[0].visible);
    EXPECT_TRUE(app.dxf_layers[1].visible);
    EXPECT_TRUE(app.dxf_layers[2].visible);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);
    const GeoPoint centre = middle(a0, a1);
    EXPECT_NEAR(app.map_view.map_center.lat, centre.lat, 1e-9);
    EXPECT_NEAR(app.map_view.map_center.lon, centre.lon, 1e-9);
    // A restore without trouble leaves the start message in place.
    EXPECT_EQ(app.status_message, start_message);
}

TEST_F(DxfLayersTest, OnlyHiddenLayersLeaveTheStoredView) {
    const fs::path file = write_dxf("a.dxf", line_dxf({55.0, 40.0}, {55.2, 40.2}));
    write_settings({{path_to_utf8(file), false}}, FollowMode::VesselCentered, {56.1, 43.5});
    NavApp app = create();
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    // Compared exactly, because the stored centre should come back untouched by any fitting
    // arithmetic.
    EXPECT_EQ(app.map_view.map_center, (GeoPoint{56.1, 43.5}));
    EXPECT_EQ(app.map_view.zoom, 90000.0f);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::VesselCentered);
}

TEST_F(DxfLayersTest, OlderFileWithOnlyDxfPathRestoresOneVisibleLayer) {
    // Relative to the data root, as older versions could store it.
    write_text(data_root() / "charts" / utf8_to_path("Ока.dxf"),
               line_dxf({56.0, 44.0}, {56.1, 44.1}));
    // Written by hand because format_app_settings is given layers in the newer list form; this
    // text has no dxf_layers key at all.
    write_text(settings_file(), R"({"selected_port": "COM1", "baud_rate": 4800,
        "map_center": {"lat": 56.2965, "lon": 43.9361}, "zoom": 90000,
        "follow_mode": "VesselCentered", "schematic_overlay_enabled": false,
        "dxf_path": "charts/Ока.dxf"})");
    NavApp app = create();

    const std::string resolved = path_to_utf8(data_root() / utf8_to_path("charts/Ока.dxf"));
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    EXPECT_EQ(app.dxf_layers[0].path, resolved);
    EXPECT_TRUE(app.dxf_layers[0].visible);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);

    // Saving turns the old form into the new one: the resolved path ends up both in dxf_path and
    // as the one visible entry of the list.
    save_all(app, at(2s));
    const AppSettings saved = saved_settings();
    EXPECT_EQ(saved.dxf_path, resolved);
    EXPECT_EQ(saved.dxf_layers, (std::vector<DxfLayerSettings>{{resolved, true}}));
}

TEST_F(DxfLayersTest, ALayerThatCannotBeRestoredIsDroppedWithAMessage) {
    const fs::path kept = write_dxf("kept.dxf", line_dxf({56.0, 44.0}, {56.1, 44.1}));
    const fs::path broken = write_dxf("broken.dxf", cp1251_dxf);
    const fs::path gone = dir_.path() / "gone.dxf";
    write_settings(
        {{path_to_utf8(gone), true}, {path_to_utf8(kept), true}, {path_to_utf8(broken), true}});
    NavApp app = create();

    ASSERT_EQ(app.dxf_layers.size(), 1u);
    EXPECT_EQ(app.dxf_layers[0].path, path_to_utf8(kept));
    // The fit goes to the first visible layer that could be read, 56.05, not to the missing file
    // listed before it.
    EXPECT_NEAR(app.map_view.map_center.lat, 56.05, 1e-9);
    // The later failure overwrites the earlier one.
    EXPECT_EQ(app.status_message, "Не удалось восстановить DXF: файл не в кодировке UTF-8");

    save_all(app, at(2s));
    // Once saved, the two failed layers are gone from the settings and will not be tried at the
    // next start.
    EXPECT_EQ(saved_settings().dxf_layers,
              (std::vector<DxfLayerSettings>{{path_to_utf8(kept), true}}));
}

TEST_F(DxfLayersTest, RemovingTheFirstLayerMakesTheNextOneDxfPath) {
    NavApp app = create();
    const fs::path a = write_dxf("a.dxf", line_dxf({56.0, 44.0}, {56.1, 44.1}));
    const fs::path b = write_dxf("b.dxf", line_dxf({56.2, 44.2}, {56.3, 44.3}));
    const fs::path c = write_dxf("c.dxf", line_dxf({56.4, 44.4}, {56.5, 44.5}));
    add_dxf_files(app, {a, b, c}, at(100ms));
    frames_until_loaded(app, at(100ms));
    // Hiding the middle layer shows whether the flag stays with b.dxf when removal shifts it from
    // index 1 to index 0.
    app.dxf_layers[1].visible = false;
    const MapView view = app.map_view;

    remove_layer(app, 0);
    EXPECT_EQ(app.map_view.map_center, view.map_center);
    EXPECT_EQ(app.map_view.zoom, view.zoom);
    StoredLayers stored = stored_layers(app);
    EXPECT_EQ(stored.dxf_path, path_to_utf8(b));
    EXPECT_EQ(stored.dxf_layers,
              (std::vector<DxfLayerSettings>{{path_to_utf8(b), false}, {path_to_utf8(c), true}}));

    // Index 1 is now c.dxf. Removing the last entry first leaves index 0 valid for b.dxf.
    remove_layer(app, 1);
    remove_layer(app, 0);
    stored = stored_layers(app);
    EXPECT_EQ(stored.dxf_path, std::nullopt);
    EXPECT_TRUE(stored.dxf_layers.empty());
}

TEST_F(DxfLayersTest, ALargeChartLoadsWhileTheFramesGoOn) {
    NavApp app = create();
    const fs::path chart = write_dxf("Большой лист.dxf", long_polyline_dxf(long_chart_vertices));
    app.status_message = "Предыдущее сообщение";

    add_dxf_files(app, {chart}, at(100ms));

    // Nothing waits for the read: the row is there, the layer and its message not yet.
    ASSERT_TRUE(dxf_loading(app));
    EXPECT_TRUE(app.dxf_layers.empty());
    ASSERT_EQ(app.dxf_loader.pending.size(), 1u);
    // A reference into the pending list, valid only until a frame takes the row; the frames below
    // must not be followed by a use of it.
    const PendingLayer& row = app.dxf_loader.pending[0];
    EXPECT_EQ(row.name, "Большой лист.dxf");
    EXPECT_EQ(row.path, path_to_utf8(chart));
    EXPECT_NE(load_progress_text(row).find("Загрузка"), std::string::npos);
    // Pending rows count as stored layers, so a save made during the read does not lose the chart.
    EXPECT_EQ(stored_layers(app).dxf_layers,
              (std::vector<DxfLayerSettings>{{path_to_utf8(chart), true}}));
    // The copied pointer keeps the load alive after its row has left the list, so its phase can
    // still be read at the end.
    const std::shared_ptr<ChartLoad> load = row.load;

    std::vector<ChartLoadPhase> seen;
    int frames = 0;
    for (; frames < max_load_frames && dxf_loading(app); ++frames) {
        // Sampled before each frame. A phase may repeat or be skipped between samples, but the
        // sorted check afterwards fails if one ever goes back.
        seen.push_back(load->phase.load());
        EXPECT_EQ(app.status_message, "Предыдущее сообщение");
        std::this_thread::sleep_for(1ms);
        frame_step_before_drawing(app, at(100ms));
    }
    EXPECT_GE(frames, 1);
    EXPECT_TRUE(std::ranges::is_sorted(seen));
    EXPECT_EQ(load->phase.load(), ChartLoadPhase::Done);

    ASSERT_EQ(app.dxf_layers.size(), 1u);
    EXPECT_TRUE(app.dxf_loader.pending.empty());
    // All vertices have to arrive in a single polyline; at() throws if there is none.
    EXPECT_EQ(app.dxf_layers[0].prepared->polylines.at(0).point_count, long_chart_vertices);
    EXPECT_EQ(app.status_message, fmt::format(count_message, 1));
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);
    EXPECT_EQ(saved_settings().dxf_layers,
              (std::vector<DxfLayerSettings>{{path_to_utf8(chart), true}}));
}

TEST_F(DxfLayersTest, AnUnreadableFileSaysSoWhenItIsTaken) {
    NavApp app = create();
    const fs::path broken = write_dxf("broken.dxf", cp1251_dxf);
    app.status_message = "Предыдущее сообщение";

    add_dxf_files(app, {broken}, at(100ms));
    EXPECT_EQ(app.status_message, "Предыдущее сообщение");
    frames_until_loaded(app, at(100ms));

    EXPECT_TRUE(app.dxf_layers.empty());
    EXPECT_EQ(app.status_message, "не удалось прочитать DXF: файл не в кодировке UTF-8");
    // SetUp emptied the data root and a failed read saves nothing, so no settings file has
    // appeared.
    EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(DxfLayersTest, ClosingWhileAChartLoadsKeepsItInTheSettingsAndDoesNotWait) {
    const fs::path chart = write_dxf("Большой лист.dxf", long_polyline_dxf(long_chart_vertices));
    const fs::path small = write_dxf("small.dxf", line_dxf({56.0, 44.0}, {56.1, 44.1}));
    write_settings({{path_to_utf8(chart), true}, {path_to_utf8(small), false}});
    // Declared outside the block so that it outlives the NavApp and can watch the worker
    // afterwards.
    std::shared_ptr<ChartLoad> load;
    {
        NavApp app = create_loading();
        ASSERT_TRUE(dxf_loading(app));
        ASSERT_EQ(app.dxf_loader.pending.size(), 2u);
        load = app.dxf_loader.pending[0].load;
        // Called without running a single frame, so neither row has become a layer when the
        // settings are written.
        app.on_close(at(3s));
    }
    // The rows still being read are saved as they were asked for.
    EXPECT_EQ(
        saved_settings().dxf_layers,
        (std::vector<DxfLayerSettings>{{path_to_utf8(chart), true}, {path_to_utf8(small), false}}));

    // The worker ends on its own and lets go of the load: its result goes with its last owner.
    for (int i = 0; i < max_load_frames && load.use_count() > 1; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(load->phase.load(), ChartLoadPhase::Done);
    // This test's pointer is the one left, so neither the closed application nor the worker still
    // holds the chart.
    EXPECT_EQ(load.use_count(), 1);
}

TEST_F(DxfLayersTest, ARowRemovedWhileLoadingNeverBecomesALayer) {
    NavApp app = create();
    const fs::path first = write_dxf("Большой лист.dxf", long_polyline_dxf(long_chart_vertices));
    const fs::path second = write_dxf("b.dxf", line_dxf({56.2, 44.2}, {56.3, 44.3}));
    add_dxf_files(app, {first, second}, at(100ms));
    ASSERT_EQ(app.dxf_loader.pending.size(), 2u);

    // Removal saves at once, and b.dxf is in that save although it is still a pending row itself.
    remove_pending_layer(app, 0, at(200ms));
    EXPECT_EQ(saved_settings().dxf_layers,
              (std::vector<DxfLayerSettings>{{path_to_utf8(second), true}}));
    frames_until_loaded(app, at(300ms));

    ASSERT_EQ(app.dxf_layers.size(), 1u);
    EXPECT_EQ(app.dxf_layers[0].path, path_to_utf8(second));
    // The removed row is left out of the count, and the view fits b.dxf, (56.2 + 56.3) / 2 =
    // 56.25, as the first chart actually added.
    EXPECT_EQ(app.status_message, fmt::format(count_message, 1));
    EXPECT_NEAR(app.map_view.map_center.lat, 56.25, 1e-9);
}

}  // namespace
}  // namespace korvalin
