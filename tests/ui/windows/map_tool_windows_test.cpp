// The map tools' menu, naming window and inspector in real frames.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/nav_app.h"
#include "app/zone_actions.h"
#include "geo/geodesy.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "ui/map/map_surface.h"
#include "ui/ui_fixture.h"
#include "ui/windows/map_tool_windows.h"

namespace korvalin::testing {
namespace {

// Puts the app into a state, directly or through its own actions, draws whole frames, clicks on
// drawn text, and then reads back both the app and the texts on screen. Inspector checks that
// depend on the window go through inspector_text, which keeps only the runs in the inspector's own
// draw list and finds that window by this title. Drawn text belongs to the last rendered frame, so
// a changed state needs another frame before its text is looked for.
constexpr const char* inspector_title = "Объект на карте";

// A closed ring: the first corner is repeated at the end, so this four-cornered square counts as
// five points. Its middle, 56.31, 44.01, is where the tests click to hit it.
const std::vector<GeoPoint> square_ring{
    {56.30, 44.00}, {56.30, 44.02}, {56.32, 44.02}, {56.32, 44.00}, {56.30, 44.00}};

// The texts the inspector drew in the last frame: the map beneath it draws
// zone names too.
std::vector<DrawnText> inspector_texts() {
    std::vector<DrawnText> texts;
    const ImGuiWindow* window = ImGui::FindWindowByName(inspector_title);
    const ImDrawData* data = ImGui::GetDrawData();
    // With no such window or no rendered frame the list is empty, so a check that a text is absent
    // passes as well; pair it with one that expects a text.
    if (!window || !data) return texts;
    for (const DrawnText& run : drawn_texts()) {
        // A run's list number indexes the frame's draw lists, and each ImGui window has its own,
        // so comparing the pointers tells whose text it is.
        if (data->CmdLists[run.list] == window->DrawList) texts.push_back(run);
    }
    return texts;
}

// Returns the first inspector run that contains the needle. Spaces are taken out of the needle
// before the search, so "Тип: зона" is looked up as "Тип:зона".
std::optional<DrawnText> inspector_text(std::string_view needle) {
    std::string wanted;
    for (char c : needle) {
        if (c != ' ') wanted += c;
    }
    for (const DrawnText& run : inspector_texts()) {
        if (run.text.find(wanted) != std::string::npos) return run;
    }
    return std::nullopt;
}

// Every line is drawn, each no higher than the one before it; none of `absent` is.
void expect_inspector_lines(const std::vector<std::string>& lines,
                            const std::vector<std::string>& absent) {
    float previous_top = -1.0f;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // A missing line ends this helper through ASSERT_TRUE, so the later lines and the absent
        // ones go unchecked, while the calling test carries on.
        const auto drawn = inspector_text(line);
        ASSERT_TRUE(drawn);
        EXPECT_GE(drawn->min.y, previous_top - 1.0f);  // a field's text sits beside its caption
        previous_top = drawn->min.y;
    }
    for (const std::string& line : absent) EXPECT_FALSE(inspector_text(line)) << line;
}

TEST_F(UiTest, ARightClickWhilePlacingAZoneOpensTheMenuAndPlacesNothing) {
    choose_square_zone(app);
    confirm_naming(app);
    on_map_click(app, {56.31, 44.01}, now);
    // The zone has to be begun by now, or the checks that the right click leaves it alone would
    // pass without testing anything.
    ASSERT_TRUE(app.unfinished_zone);

    MapInput input;
    input.secondary_click = GeoPoint{56.32, 44.03};
    input.secondary_click_screen = {700.0f, 400.0f};
    handle_map_input(app, input, now);
    EXPECT_TRUE(app.menu_open);
    // The right click must not count as another corner: the begun zone stays unfinished and no
    // finished one appears.
    EXPECT_TRUE(app.unfinished_zone);
    EXPECT_TRUE(app.zones.empty());

    frames(2);  // a window sized to its content shows from its second frame
    const auto heading = find_text("Действие на карте");
    ASSERT_TRUE(heading);
    // The menu opens at the click's screen position, x = 700; the slack of 20 pixels allows for
    // the heading's inset from the window's edge.
    EXPECT_NEAR(heading->min.x, 700.0f, 20.0f);
    click_text("Отменить зону");
    EXPECT_FALSE(app.menu_open);
    EXPECT_FALSE(app.unfinished_zone);
    EXPECT_EQ(app.status_message, "Создание зоны отменено.");
}

TEST_F(UiTest, ALeftClickWhileTheMenuIsOpenOnlyClosesIt) {
    // With the point tool active a left click on the map would place a waypoint, so an empty list
    // shows that the menu took the click.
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
    app.selection = {SelectionKind::Waypoint, 4, 0};
    frame();
    EXPECT_TRUE(find_text("Тип: точка"));
    EXPECT_TRUE(find_text("Координата: "));
    EXPECT_TRUE(find_text("UTM 38N: E "));
    click_text("Удалить");
    EXPECT_TRUE(app.waypoints.empty());
    // Deleting must also drop the selection, which would otherwise still name number 4 after the
    // point has gone.
    EXPECT_EQ(app.selection.kind, SelectionKind::None);
    EXPECT_EQ(app.status_message, "Объект удален.");
    frame();
    EXPECT_FALSE(find_text("Тип: точка"));
}

TEST_F(UiTest, InspectorShowsAZoneTopToBottom) {
    // The expected texts are built with the app's own mean and formatting functions, so this test
    // checks which lines are shown and in what order, not the geodesy. The mean is optional and
    // exists here because the ring has points.
    const GeoPoint mean = *outline_mean(square_ring);
    struct Case {
        const char* name;
        std::vector<GeoPoint> outline;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    // An outline without points has no centre, so both coordinate lines must vanish, while the
    // count stays and reads 0.
    const Case cases[] = {
        {"a square",
         square_ring,
         {"Тип: зона", "Название:", "Причал", "Показывать штриховку",
          "Координата центра: " + format_dms_pair(mean.lat, mean.lon),
          format_utm_inline(wgs84_to_utm38n(mean)), "Точек: 5", "Удалить"},
         {}},
        {"no outline",
         {},
         {"Тип: зона", "Название:", "Причал", "Показывать штриховку", "Точек: 0", "Удалить"},
         {"Координата центра", "UTM 38N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.zones = {{3, "Причал", c.outline, true, default_hatch_color, true}};
        app.selection = {SelectionKind::Zone, 3, 0};
        frame();
        expect_inspector_lines(c.lines, c.absent);
    }
}

TEST_F(UiTest, InspectorShowsTheRulerTopToBottom) {
    const GeoPoint start{56.30, 44.00};
    const GeoPoint end{56.31, 44.02};
    struct Case {
        const char* name;
        Ruler ruler;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    // A ruler with only its start set has neither an end nor a length to show; both lines appear
    // once the second point is there.
    const Case cases[] = {
        {"begun",
         {start, std::nullopt},
         {"Тип: линейка", "Начало: " + format_dms_pair(start.lat, start.lon), "Удалить"},
         {"Конец:", "Значение:"}},
        {"finished",
         {start, end},
         {"Тип: линейка", "Начало: " + format_dms_pair(start.lat, start.lon),
          "Конец: " + format_dms_pair(end.lat, end.lon), "Значение: " + *ruler_text(start, end),
          "Удалить"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.ruler = c.ruler;
        app.selection = {SelectionKind::Ruler, 0, 0};
        frame();
        expect_inspector_lines(c.lines, c.absent);
    }
}

// A hand-edited file gave two zones one number: the inspector shows and edits
// the one clicked.
TEST_F(UiTest, InspectorShowsTheZoneClickedAmongZonesSharingItsNumber) {
    std::vector<GeoPoint> north = square_ring;
    // The shift moves this zone to latitudes 56.35 to 56.37, clear of the other's 56.30 to 56.32,
    // so the click at 56.31 falls inside the southern zone alone.
    for (GeoPoint& p : north) p.lat += 0.05;
    app.zones = {{6, "Северная", north, true, default_hatch_color, false},
                 {6, "Южная", square_ring, true, default_hatch_color, false}};
    // The selection is made by a real click rather than assigned, because the number 6 alone
    // cannot say which zone is meant.
    on_map_click(app, {56.31, 44.01}, now);
    frame();
    EXPECT_TRUE(inspector_text("Южная"));
    EXPECT_FALSE(inspector_text("Северная"));
    click_text("Показывать штриховку");
    // A lookup by number alone would stop at the first entry and change the northern zone; the
    // edit has to land on the second.
    EXPECT_TRUE(app.zones[0].hatched);
    EXPECT_FALSE(app.zones[1].hatched);
}

TEST_F(UiTest, ClosingTheInspectorSavesItsEditsAndClearsTheSelection) {
    app.zones = {{3, "Причал", square_ring, true, default_hatch_color, true}};
    app.selection = {SelectionKind::Zone, 3, 0};
    frame();
    click_text("Показывать штриховку");
    ASSERT_FALSE(app.zones[0].hatched);
    // The edit is in memory only at this point; closing the window is what writes it to the zones
    // file.
    EXPECT_EQ(read_text(zones_file()).find("\"hatched\": false"), std::string::npos);

    const ImGuiWindow* window = ImGui::FindWindowByName(inspector_title);
    ASSERT_NE(window, nullptr);
    const ImRect bar = window->TitleBarRect();
    // Aims at the middle of the close control, a square one font size wide at the bar's right end.
    // With a padding of 8 and a font size of 20 that is 18 pixels left of the edge.
    click(ImVec2(bar.Max.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5f,
                 (bar.Min.y + bar.Max.y) * 0.5f));
    EXPECT_EQ(app.selection.kind, SelectionKind::None);
    EXPECT_NE(read_text(zones_file()).find("\"hatched\": false"), std::string::npos);
    frame();
    EXPECT_FALSE(find_text("Тип: зона"));
}

}  // namespace
}  // namespace korvalin::testing
