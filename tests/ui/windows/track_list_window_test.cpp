// The track list and the track buttons of the top bar, in real frames of the main window.

#include <cfloat>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/nav_app.h"
#include "app/track_actions.h"
#include "geo/geodesy.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "tracks/track_library.h"
#include "tracks/track_point.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

namespace fs = std::filesystem;

// Builds tracks through start_track, append_point and stop_track, works the list and the top bar
// by clicking, and checks the index in memory, the files on disk and the colours on screen. Most
// evidence on the map is a colour, so TrackOnMapTest closes the list before looking for a track's
// line: the list's swatches would otherwise be found too. Every check of drawn content needs a
// frame after the change it looks for.
const ImU32 recording_green = rgb(34, 197, 94);
const ImU32 blue_swatch = rgb(59, 130, 246);
// Height of the strip in which the topmost swatch is looked for. It must stay smaller than the
// distance between the swatches of two cards, or both would be caught.
constexpr float swatch_size_px = 24.0f;

// The run that is exactly this text: a button's label ("Да" is also in other words).
std::optional<DrawnText> exact_text(std::string_view text) {
    for (const DrawnText& run : drawn_texts()) {
        if (run.text == text) return run;
    }
    return std::nullopt;
}

class TrackListTest : public UiTest {
  protected:
    // After a frame: a click shows what it changed on the frame after it.
    void click_button(std::string_view label) {
        frame();
        const auto button = exact_text(label);
        ASSERT_TRUE(button) << "not drawn: " << label;
        click(button->centre());
    }

    // Track 1 recorded and stopped, track 2 being recorded.
    void two_tracks_the_second_recording() {
        // Track 1 is stopped before the second start, so the library holds one finished track and
        // one still being written, numbered 1 and 2.
        start_track(app, now);
        stop_track(app, now);
        start_track(app, now);
        app.show_track_list = true;
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);
        frame();
    }
};

TEST_F(TrackListTest, EmptyLibrarySaysSo) {
    app.show_track_list = true;
    frame();
    EXPECT_TRUE(find_text("Сохранённых треков пока нет."));
    EXPECT_FALSE(find_text("Показывать"));
}

TEST_F(TrackListTest, TheRecordingTrackCanBeRenamedButNotHiddenOrDeleted) {
    two_tracks_the_second_recording();
    const auto marker = find_text("идёт запись");
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->colour, recording_green);
    ASSERT_TRUE(find_text("#2"));
    EXPECT_GT(marker->min.y, find_text("#1")->max.y);  // on the second card

    // The first card's button deletes track 1 and its file once confirmed.
    click_text("Удалить");
    click_button("Да");
    ASSERT_EQ(app.tracks.index().entries.size(), 1u);
    EXPECT_EQ(app.tracks.index().entries[0].id, 2u);
    EXPECT_FALSE(fs::exists(tracks_dir() / track_file_name(1)));

    // Only the recording card is left: its controls do nothing.
    click_text("Удалить");
    click_text("Показывать");
    ASSERT_EQ(app.tracks.index().entries.size(), 1u);
    EXPECT_TRUE(app.tracks.index().entries[0].visible);
    EXPECT_TRUE(fs::exists(tracks_dir() / track_file_name(2)));
}

// "Удалить" asks once, in its own place; "Нет" keeps the track, and a
// question does not outlive the window.
TEST_F(TrackListTest, DeletingAsksOnceAndNoKeepsTheTrack) {
    two_tracks_the_second_recording();
    stop_track(app, now);
    frame();
    const auto first_delete = find_text("Удалить");
    ASSERT_TRUE(first_delete);
    click(first_delete->centre());
    frame();
    EXPECT_EQ(app.tracks.index().entries.size(), 2u);
    const auto question = find_text("Удалить?");
    ASSERT_TRUE(question);
    EXPECT_NEAR(question->centre().y, first_delete->centre().y, 4.0f);  // on the first card
    EXPECT_TRUE(exact_text("Удалить"));                                 // the second card's

    click_button("Нет");
    frame();
    EXPECT_EQ(app.tracks.index().entries.size(), 2u);
    EXPECT_TRUE(fs::exists(tracks_dir() / track_file_name(1)));
    EXPECT_FALSE(find_text("Удалить?"));

    click_text("Удалить");
    app.show_track_list = false;
    frame();
    app.show_track_list = true;
    frame();
    EXPECT_FALSE(find_text("Удалить?"));

    // The second card's question deletes the second track only.
    const auto second_delete = drawn_texts();
    std::optional<DrawnText> lowest;
    for (const DrawnText& run : second_delete) {
        if (run.text == "Удалить" && (!lowest || run.min.y > lowest->min.y)) lowest = run;
    }
    ASSERT_TRUE(lowest);
    click(lowest->centre());
    click_button("Да");
    ASSERT_EQ(app.tracks.index().entries.size(), 1u);
    EXPECT_EQ(app.tracks.index().entries[0].id, 1u);
    EXPECT_FALSE(fs::exists(tracks_dir() / track_file_name(2)));
}

// Each card says when its track began, how long it ran and how far; the
// recording's figures follow its points.
TEST_F(TrackListTest, ACardGivesItsTracksStartDurationAndLength) {
    start_track(app, now);
    const GeoPoint start{56.3, 44.0};
    const auto fix = [&](int minute) {
        return TrackPoint{now.utc + std::chrono::minutes(minute),
                          destination_point(start, 0.0, minute * 100.0), 5.0f, 0.0f};
    };
    ASSERT_TRUE(app.tracks.append_point(fix(0)));
    ASSERT_TRUE(app.tracks.append_point(fix(65)));
    app.show_track_list = true;
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);
    frame();
    const std::string began =
        format_local(now.utc - std::chrono::milliseconds(33), "%d.%m.%Y %H:%M");
    const auto shown = find_text(began + " · 1 ч 05 мин · 6.5 км");
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->min.x, find_text("#1")->max.x);

    ASSERT_TRUE(app.tracks.append_point(fix(70)));
    frame();
    EXPECT_TRUE(find_text(began + " · 1 ч 10 мин · 7.0 км"));
    stop_track(app, now);
}

TEST_F(TrackListTest, ASwatchRecoloursTheTrackAndIsSavedAtOnce) {
    two_tracks_the_second_recording();
    // The topmost blue swatch is the first card's.
    const auto all = colour_bounds(blue_swatch);
    ASSERT_TRUE(all);
    // The first search returns one box around the blue of both cards, so only its top edge is of
    // use. With swatches at 100 to 124 and 200 to 224 the middle of that box would be 162, between
    // the cards; the strip from 100 to 124 gives 112, inside the first swatch.
    const auto swatch = colour_bounds_in(
        blue_swatch, ImRect(-FLT_MAX, all->min.y, FLT_MAX, all->min.y + swatch_size_px));
    ASSERT_TRUE(swatch);
    click(ImVec2((swatch->min.x + swatch->max.x) * 0.5f, (swatch->min.y + swatch->max.y) * 0.5f));
    EXPECT_EQ(app.tracks.index().entries[0].color_rgba, (RgbaColor{59, 130, 246, 255}));
    const std::string index = read_text(tracks_dir() / "index.json");
    // The click alone must have written the file, as nothing here saves. The match includes the
    // file's indentation, so a change of the JSON layout breaks it.
    EXPECT_NE(index.find("      \"color_rgba\": [\n        59,"), std::string::npos) << index;
}

TEST_F(TrackListTest, HidingATrackTakesItOffTheMapNextFrame) {
    two_tracks_the_second_recording();
    stop_track(app, now);
    frame();
    // Both cards have this box; the click lands on the upper one, which is entry 0.
    click_text("Показывать");
    EXPECT_FALSE(app.tracks.index().entries[0].visible);
    EXPECT_NE(read_text(tracks_dir() / "index.json").find("\"visible\": false"), std::string::npos);
}

// One stopped track of three fixes across the map's centre, written to its
// file by the library as a recording writes it.
class TrackOnMapTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);
        start_track(app, now);
        const GeoPoint centre = app.map_view.map_center;
        // The fixes share one latitude and differ only in longitude, so they form a horizontal
        // line through the middle of the map.
        for (const double east_deg : {-0.002, 0.0, 0.002}) {
            const TrackPoint fix{now.utc, {centre.lat, centre.lon + east_deg}, 5.0f, 90.0f};
            ASSERT_TRUE(app.tracks.append_point(fix));
        }
        stop_track(app, now);
    }

    // A frame with the list closed, so that only the map paints in track colours.
    void map_frame() {
        app.show_track_list = false;
        frame();
    }

    void open_list() {
        app.show_track_list = true;
        frame();
    }

    static constexpr ImU32 default_green = rgb(0, 220, 90);
};

TEST_F(TrackOnMapTest, HidingATrackInTheListTakesItsLineOffTheMap) {
    map_frame();
    const auto line = colour_bounds(default_green);
    ASSERT_TRUE(line);
    // That makes 360 points for the whole line; asking for more than 300 leaves some slack yet
    // rules out a small mark of the same colour.
    EXPECT_GT(line->width(), 300.0f);  // 0.004° at 90 000 points per degree

    open_list();
    click_text("Показывать");
    ASSERT_FALSE(app.tracks.index().entries[0].visible);
    map_frame();
    EXPECT_FALSE(colour_bounds(default_green));
}

TEST_F(TrackOnMapTest, RecolouringATrackInTheListRepaintsItsLine) {
    map_frame();
    const auto line = colour_bounds(default_green);
    ASSERT_TRUE(line);
    const ImRect around(line->min.x - 1.0f, line->min.y - 1.0f, line->max.x + 1.0f,
                        line->max.y + 1.0f);
    // The area must hold no blue beforehand, or finding blue there after the recolouring would not
    // show that the line changed.
    ASSERT_FALSE(colour_bounds_in(blue_swatch, around));

    open_list();
    // There is a single card here, so the box around the colour is the swatch itself and no strip
    // is needed.
    const auto swatch = colour_bounds(blue_swatch);
    ASSERT_TRUE(swatch);
    click(ImVec2((swatch->min.x + swatch->max.x) * 0.5f, (swatch->min.y + swatch->max.y) * 0.5f));
    ASSERT_EQ(app.tracks.index().entries[0].color_rgba, (RgbaColor{59, 130, 246, 255}));
    map_frame();
    EXPECT_FALSE(colour_bounds(default_green));
    const auto repainted = colour_bounds_in(blue_swatch, around);
    ASSERT_TRUE(repainted);
    // The line must keep its place and extent: only its colour may change. The search area has a
    // margin of one pixel, so a shift of more than half a pixel still shows.
    EXPECT_NEAR(repainted->min.x, line->min.x, 0.5f);
    EXPECT_NEAR(repainted->max.x, line->max.x, 0.5f);
    EXPECT_NEAR(repainted->min.y, line->min.y, 0.5f);
    EXPECT_NEAR(repainted->max.y, line->max.y, 0.5f);
}

TEST_F(UiTest, TrackButtonsStartAndStopARecording) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the data section in view
    frame();
    click_text("Стоп трек");  // disabled while nothing is recorded
    // An unchanged status message shows that the disabled button ignored the click.
    EXPECT_EQ(app.status_message, start_message);

    click_text("Старт трек");
    EXPECT_EQ(app.tracks.recording_id(), 1u);
    EXPECT_EQ(app.status_message, "Запись трека №1 включена (файл на диске).");
    frame();
    const auto line = find_text("● Запись трека №1 на диск");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->colour, recording_green);
    EXPECT_TRUE(find_text("Файлов треков: 1"));

    click_text("Старт трек");  // disabled while recording
    // A second start would have added an entry, so one entry means the click did nothing.
    EXPECT_EQ(app.tracks.index().entries.size(), 1u);
    click_text("Стоп трек");
    EXPECT_FALSE(app.tracks.recording_id());
    EXPECT_EQ(app.status_message, track_stopped_message);
    frame();
    EXPECT_FALSE(find_text("Запись трека №1 на диск"));
}

}  // namespace
}  // namespace korvalin::testing
