/*
 * Checks the search for where the vessel was at a typed local date and time. The fixture records a
 * single point in a temporary track library; a test then sets the text fields, calls
 * lookup_history and reads the status message, the mark and the map view.
 */
#include "app/history_actions.h"

#include <chrono>

#include <gtest/gtest.h>

#include "app/nav_app.h"
#include "platform/env_scope.h"
#include "test_support.h"
#include "tracks/track_library.h"

namespace korvalin::history_actions_test {
namespace {

using namespace std::chrono;
using testing::EnvScope;
using testing::TempDir;

// 13 May 2026, 10:25 UTC: 13:25 in Moscow.
const UtcTime recorded = sys_days{2026y / 5 / 13} + 10h + 25min;
const GeoPoint place{56.3268, 44.0065};

class HistoryActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        // Skipping returns from SetUp at once, and the test body is then not run.
        GTEST_SKIP() << "sets the time zone through TZ, which Windows ignores";
#endif
        auto library = TrackLibrary::open(dir_.path() / "tracks", recorded);
        ASSERT_TRUE(library) << library.error();
        app.tracks = std::move(*library);
        ASSERT_TRUE(app.tracks.start_recording());
        ASSERT_TRUE(app.tracks.append_point({recorded, place, 5.0f, 90.0f}));
        app.tracks.stop_recording();
        // The setup puts nothing in this folder, so a hit has to come from the recorded track.
        app.auto_track_dir = dir_.path() / "tracks-csv";
        app.history_date_text = "2026-05-13";
    }

    // Declared before `app`, so the folder is removed only after the app and its track library are
    // destroyed.
    TempDir dir_;
    EnvScope zone_{"TZ", "Europe/Moscow"};
    NavApp app;
};

TEST_F(HistoryActionsTest, AHitIsMarkedAndTheMapFreePannedOntoIt) {
    app.history_time_text = " 13:25 ";
    lookup_history(app);
    EXPECT_EQ(app.status_message, history_shown_message);
    ASSERT_TRUE(app.history_hit);
    EXPECT_EQ(*app.history_hit, (HistoryHit{place, recorded}));
    EXPECT_EQ(app.map_view.map_center, place);
    EXPECT_EQ(app.map_view.follow_mode, FollowMode::FreePan);

    // Panned away, "Центрировать" brings the map back.
    app.map_view.map_center = {55.0, 40.0};
    centre_on_history_hit(app);
    EXPECT_EQ(app.map_view.map_center, place);
}

TEST_F(HistoryActionsTest, AnotherDayClearsTheMarkAndATextThatDoesNotReadKeepsIt) {
    app.history_time_text = "13:25:00";
    lookup_history(app);
    ASSERT_TRUE(app.history_hit);

    app.history_time_text = "1325";
    lookup_history(app);
    EXPECT_EQ(app.status_message,
              "Ошибка поиска истории: Время должно быть в формате HH:MM или HH:MM:SS");
    EXPECT_TRUE(app.history_hit);

    app.history_date_text = "2026-05-15";
    // A readable time again, so the empty result is due to the date, two days after the only
    // point.
    app.history_time_text = "13:25";
    lookup_history(app);
    EXPECT_EQ(app.status_message, history_empty_message);
    EXPECT_FALSE(app.history_hit);
}

}  // namespace
}  // namespace korvalin::history_actions_test
