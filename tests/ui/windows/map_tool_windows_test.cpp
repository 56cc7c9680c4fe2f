// The map tools' menu, naming window and inspector in real frames.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/nav_app.h"
#include "app/zone_actions.h"
#include "ui/map/map_surface.h"
#include "ui/ui_fixture.h"
#include "ui/windows/map_tool_windows.h"

namespace korvalin::testing {
namespace {

TEST_F(UiTest, ARightClickWhilePlacingAZoneOpensTheMenuAndPlacesNothing) {
    choose_square_zone(app);
    confirm_naming(app);
    on_map_click(app, {56.31, 44.01}, now);
    ASSERT_TRUE(app.unfinished_zone);

    MapInput input;
    input.secondary_click = GeoPoint{56.32, 44.03};
    input.secondary_click_screen = {700.0f, 400.0f};
    handle_map_input(app, input, now);
    EXPECT_TRUE(app.menu_open);
    EXPECT_TRUE(app.unfinished_zone);
    EXPECT_TRUE(app.zones.empty());

    frames(2);  // a window sized to its content shows from its second frame
    const auto heading = find_text("Действие на карте");
    ASSERT_TRUE(heading);
    EXPECT_NEAR(heading->min.x, 700.0f, 20.0f);
    click_text("Отменить зону");
    EXPECT_FALSE(app.menu_open);
    EXPECT_FALSE(app.unfinished_zone);
    EXPECT_EQ(app.status_message, "Создание зоны отменено.");
}

TEST_F(UiTest, ALeftClickWhileTheMenuIsOpenOnlyClosesIt) {
    app.tool = MapTool::Point;
    open_action_menu(app, {700.0f, 400.0f});
    MapInput input;
    input.primary_click = GeoPoint{56.32, 44.03};
    handle_map_input(app, input, now);
    EXPECT_FALSE(app.menu_open);
    EXPECT_TRUE(app.waypoints.empty());
}

TEST_F(UiTest, NamingWindowStartsThePointTool) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the tools section in view
    frame();
    choose_place_point(app);
    frames(3);  // sized to its content on its second frame, centred from its third
    EXPECT_TRUE(find_text("Введите название точки перед установкой на карте."));
    click_text("Начать");
    EXPECT_EQ(app.tool, MapTool::Point);
    EXPECT_EQ(app.name_input, "Точка 1");
    EXPECT_EQ(app.status_message, "Точка: щёлкните левой кнопкой по карте.");
    frame();
    EXPECT_TRUE(find_text("Текущий режим: точка"));
}

TEST_F(UiTest, InspectorShowsAndDeletesTheSelectedPoint) {
    app.waypoints.push_back({4, "Буй", "красный", {56.3268, 44.0065}});
    app.selection = {SelectionKind::Waypoint, 4};
    frame();
    EXPECT_TRUE(find_text("Тип: точка"));
    EXPECT_TRUE(find_text("Координата: "));
    EXPECT_TRUE(find_text("UTM 38N: E "));
    click_text("Удалить");
    EXPECT_TRUE(app.waypoints.empty());
    EXPECT_EQ(app.selection.kind, SelectionKind::None);
    EXPECT_EQ(app.status_message, "Объект удален.");
    frame();
    EXPECT_FALSE(find_text("Тип: точка"));
}

}  // namespace
}  // namespace korvalin::testing
