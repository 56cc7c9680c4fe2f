/*
 * Drives the tools for points, zones and the ruler as the operator does: choose a tool, confirm a
 * name, click on the map. The calls share the state held in NavApp, namely the current tool, the
 * naming in progress, the selection and the counter for new numbers. The tests check that state
 * after each step, and for points and zones also the files, which are saved at once.
 */
#include "app/zone_actions.h"

#include <chrono>

#include <gtest/gtest.h>

#include "app/nav_app.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "zones/zone_store.h"

namespace korvalin::zone_actions_test {
namespace {

using namespace std::chrono_literals;
using testing::read_text;

// One fixed moment serves every click, since nothing in these tests depends on time passing.
const FrameTime now{UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 9h,
                    SteadyTime(1000s)};

class ZoneActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
    }

    // The order matters: choosing the tool opens the naming and may fill in a default name, so the
    // typed text is set after it and before the confirmation. The click then places the point.
    void place_point(GeoPoint at, const std::string& typed) {
        choose_place_point(app);
        app.name_input = typed;
        confirm_naming(app);
        on_map_click(app, at, now);
    }

    // Keeps the default name. The first click only begins the zone; the second completes it.
    void place_zone(GeoPoint first, GeoPoint second) {
        choose_square_zone(app);
        confirm_naming(app);
        on_map_click(app, first, now);
        on_map_click(app, second, now);
    }

    NavApp app;
};

// The numbers run across both kinds: point 1, zone 2, point 3. The default name uses the same
// number, so the first zone is called "Зона 2".
TEST_F(ZoneActionsTest, PointsAndZonesShareOneCounterAndAreSavedAtOnce) {
    place_point({56.30, 44.00}, "  ");
    ASSERT_EQ(app.waypoints.size(), 1u);
    EXPECT_EQ(app.waypoints[0].name, "Точка 1");  // "  " trims to nothing: the default
    EXPECT_EQ(app.status_message, "Точка добавлена.");
    EXPECT_EQ(app.tool, MapTool::Select);

    place_zone({56.31, 44.01}, {56.32, 44.03});
    ASSERT_EQ(app.zones.size(), 1u);
    EXPECT_EQ(app.zones[0].id, 2u);
    EXPECT_EQ(app.zones[0].name, "Зона 2");
    EXPECT_EQ(app.zones[0].points.size(), 5u);
    EXPECT_TRUE(app.zones[0].selected);
    // The selection holds the number and the place in the list: zone 2 is the first zone, so its
    // index is 0.
    EXPECT_EQ(app.selection, (Selection{SelectionKind::Zone, 2, 0}));
    EXPECT_EQ(app.status_message, "Квадратная зона создана.");

    place_point({56.33, 44.04}, " Причал ");
    EXPECT_EQ(app.waypoints.back().id, 3u);
    EXPECT_EQ(app.waypoints.back().name, "Причал");
    EXPECT_EQ(app.next_id, 4u);
    EXPECT_NE(read_text(waypoints_file()).find("\"Причал\""), std::string::npos);
    EXPECT_NE(read_text(zones_file()).find("\"Зона 2\""), std::string::npos);
}

TEST_F(ZoneActionsTest, CancellingTheNamingChangesNoToolAndTheZoneCanBeCancelled) {
    choose_square_zone(app);
    EXPECT_EQ(app.name_input, "Зона 1");
    // Cancelling at this stage costs no number. Only the second attempt, confirmed and begun with
    // a click, moves the counter from 1 to 2.
    cancel_naming(app);
    EXPECT_EQ(app.naming, NamingKind::None);
    EXPECT_TRUE(app.name_input.empty());
    EXPECT_EQ(app.tool, MapTool::Select);

    choose_square_zone(app);
    confirm_naming(app);
    on_map_click(app, {56.31, 44.01}, now);
    ASSERT_TRUE(app.unfinished_zone);
    cancel_zone(app);
    EXPECT_FALSE(app.unfinished_zone);
    EXPECT_EQ(app.tool, MapTool::Select);
    EXPECT_EQ(app.status_message, "Создание зоны отменено.");
    EXPECT_TRUE(app.zones.empty());
    EXPECT_EQ(app.next_id, 2u);  // the abandoned zone used its number
}

TEST_F(ZoneActionsTest, SelectingClearsTheOldSelectionAndDeletingTheRulerHidesIt) {
    place_zone({56.31, 44.01}, {56.32, 44.03});
    // Latitude 56.0 lies south of the zone, which spans 56.31 to 56.32, so the click hits nothing
    // and must also clear the flag inside the zone.
    on_map_click(app, {56.0, 44.0}, now);  // nothing there
    EXPECT_EQ(app.selection.kind, SelectionKind::None);
    EXPECT_FALSE(app.zones[0].selected);

    choose_ruler(app);
    on_map_click(app, {56.30, 44.00}, now);
    on_map_click(app, {56.30, 44.02}, now);
    // The second click both ends the ruler and selects it, so it can be deleted without another
    // click.
    EXPECT_EQ(app.selection.kind, SelectionKind::Ruler);
    ASSERT_TRUE(app.ruler.end);
    delete_selected(app, now);
    EXPECT_FALSE(app.ruler.start);
    EXPECT_FALSE(app.ruler.end);
    EXPECT_EQ(app.selection.kind, SelectionKind::None);
    EXPECT_EQ(app.status_message, "Объект удален.");
}

// A hand-edited file gave two zones one number: the zone clicked is the one
// highlighted, and a click elsewhere takes the highlight off it.
TEST_F(ZoneActionsTest, TheZoneClickedIsHighlightedWhenItSharesItsNumber) {
    place_zone({56.31, 44.01}, {56.32, 44.03});
    place_zone({56.33, 44.01}, {56.34, 44.03});
    EXPECT_EQ(app.selection, (Selection{SelectionKind::Zone, app.zones[1].id, 1}));
    // Now both zones carry number 1, and only the index in the selection tells them apart.
    // Latitude 56.335 falls in the second zone, 56.315 in the first.
    app.zones[1].id = app.zones[0].id;

    on_map_click(app, {56.335, 44.02}, now);
    EXPECT_EQ(app.selection, (Selection{SelectionKind::Zone, app.zones[0].id, 1}));
    EXPECT_FALSE(app.zones[0].selected);
    EXPECT_TRUE(app.zones[1].selected);

    on_map_click(app, {56.315, 44.02}, now);
    EXPECT_EQ(app.selection.index, 0u);
    EXPECT_TRUE(app.zones[0].selected);
    EXPECT_FALSE(app.zones[1].selected);
}

TEST_F(ZoneActionsTest, DeletingAZoneRemovesEveryRecordWithItsNumber) {
    place_zone({56.31, 44.01}, {56.32, 44.03});
    // The copy has the same number at index 1, while the selection names index 0. Deletion goes by
    // number, so both records leave the list and the file.
    app.zones.push_back(app.zones[0]);  // a hand-edited file with a number twice
    app.selection = {SelectionKind::Zone, app.zones[0].id, 0};
    delete_selected(app, now);
    EXPECT_TRUE(app.zones.empty());
    EXPECT_EQ(read_text(zones_file()), "[]");
}

}  // namespace
}  // namespace korvalin::zone_actions_test
