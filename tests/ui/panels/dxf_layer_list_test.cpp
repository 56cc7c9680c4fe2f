// The DXF layer rows of the control panel, driven through real frames and clicks.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/app_settings.h"
#include "app/dxf_actions.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin {

// Readable failure messages for lists of stored layers.
inline void PrintTo(const DxfLayerSettings& layer, std::ostream* out) {
    *out << "{" << layer.path << ", " << (layer.visible ? "visible" : "hidden") << "}";
}

namespace testing {
namespace {

// The tests look for a layer on the map by its colour alone, so this one must differ from whatever
// else the frame draws, and a second layer needs another colour.
constexpr RgbaColor line_colour{200, 30, 160, 255};
constexpr GeoPoint map_start{56.2965, 43.9361};  // where the map opens

// A short line through the map's start centre, so it is on screen.
DxfDrawing drawing_named(std::string name, int lines = 1, RgbaColor colour = line_colour) {
    DxfDrawing drawing;
    drawing.name = std::move(name);
    for (int i = 0; i < lines; ++i) {
        // Each further line lies 0.0002° north of the last, so that they don't overlap: three
        // lines run at 56.2965, 56.2967 and 56.2969, each 0.002° of longitude long and centred on
        // the start.
        const double lat = map_start.lat + 0.0002 * i;
        const GeoPoint ends[] = {{lat, map_start.lon - 0.001}, {lat, map_start.lon + 0.001}};
        add_polyline(drawing, "берег", ends, colour, 2.0f);
    }
    return drawing;
}

// Adds to the common fixture a display tall enough for the layer rows and a way to read back the
// settings on disk, so that a test can compare what was saved with what the app holds in memory.
class DxfLayersUiTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // the data section in view
    }

    static AppSettings saved_settings() {
        const auto saved = parse_app_settings(read_text(settings_dir() / app_state_file_name));
        // EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value. A
        // file that can't be parsed fails the test here, and the caller goes on with default
        // settings.
        EXPECT_TRUE(saved) << saved.error();
        return saved.value_or(AppSettings{});
    }
};

TEST_F(DxfLayersUiTest, RowsShowNameLineCountAndTheirColours) {
    // The drawing is handed over ready made, with three lines to give the "3 линий" that the row
    // must show.
    append_layer(app, "/charts/a.dxf", drawing_named("Лист 12 Ока Волга 2024-1", 3), true);
    struct Case {
        std::string text;
        ImU32 light;
        ImU32 dark;
    };
    const Case cases[] = {
        {"DXF-слои", rgb(15, 23, 42), rgb(235, 240, 250)},
        {"3 линий", rgb(80, 90, 110), rgb(160, 175, 200)},
    };
    for (const UiTheme theme : {UiTheme::Light, UiTheme::Dark}) {
        app.ui_theme = theme;
        frame();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            const auto drawn = find_text(c.text);
            ASSERT_TRUE(drawn);
            EXPECT_EQ(drawn->colour, theme == UiTheme::Dark ? c.dark : c.light);
        }
        EXPECT_TRUE(find_text("Удалить"));
    }
}

TEST_F(DxfLayersUiTest, LongNamesAreShortenedAndShownWholeOnHover) {
    // The limit is 24 characters, not bytes: this name has exactly 24, though its 12 Cyrillic
    // letters make it 36 bytes in UTF-8, and it is shown whole. The next has 25 and keeps its
    // first 23 followed by "…", which is 24 again.
    const std::string name_24 = "Лист 12 Ока Волга 2024-1";
    const std::string name_25 = "Лист 13 Ока Волга 2024-12";
    append_layer(app, "/charts/a.dxf", drawing_named(name_24), true);
    append_layer(app, "/charts/b.dxf", drawing_named(name_25), true);
    frame();

    const auto whole = find_text(name_24);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->text, "Лист12ОкаВолга2024-1");  // drawn runs have no spaces
    const auto shortened = find_text("Лист 13 Ока Волга 2024-…");
    ASSERT_TRUE(shortened);
    // The full name must be absent before the hover; otherwise finding it afterwards would prove
    // nothing about the tooltip.
    EXPECT_FALSE(find_text(name_25));

    hover(shortened->centre());
    frame();
    EXPECT_TRUE(find_text(name_25));
}

TEST_F(DxfLayersUiTest, RemovingTheOnlyLayerSavesAtOnce) {
    append_layer(app, "/charts/a.dxf", drawing_named("a"), true);
    frame();
    ASSERT_TRUE(find_text("DXF-слои"));
    // The line has to be on the map before the removal, or its absence at the end would pass for
    // the wrong reason.
    ASSERT_TRUE(colour_bounds(rgb(line_colour.r, line_colour.g, line_colour.b)));

    const auto button = find_text("Удалить");
    ASSERT_TRUE(button);
    hover(button->centre());
    // Press and release are done by hand instead of with click(), since the test needs the time of
    // the very frame in which the button acts, and an ImGui button acts on release.
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    // Taken before the release frame runs, because that frame's own time is what last_save must
    // equal; a save put off to a later frame would carry a later time.
    const SteadyTime released_at = now.steady;
    frame();

    EXPECT_TRUE(app.dxf_layers.empty());
    EXPECT_EQ(app.last_save, released_at);
    const AppSettings saved = saved_settings();
    EXPECT_TRUE(saved.dxf_layers.empty());
    EXPECT_EQ(saved.dxf_path, std::nullopt);

    // The button was still being drawn in the frame that handled its release, so the row's absence
    // is checked one frame later.
    frame();
    EXPECT_FALSE(find_text("DXF-слои"));
    EXPECT_FALSE(find_text("Удалить"));
    EXPECT_FALSE(colour_bounds(rgb(line_colour.r, line_colour.g, line_colour.b)));
}

TEST_F(DxfLayersUiTest, UntickingHidesTheLayerAtOnceAndSaves) {
    append_layer(app, "/charts/a.dxf", drawing_named("Лист-А"), true);
    // A colour of its own lets the checks below tell which of the two drawings is on the map.
    append_layer(app, "/charts/b.dxf", drawing_named("Лист-Б", 1, {20, 180, 60, 255}), true);
    frame();
    const ImU32 first = rgb(line_colour.r, line_colour.g, line_colour.b);
    const ImU32 second = rgb(20, 180, 60);
    ASSERT_TRUE(colour_bounds(first));
    ASSERT_TRUE(colour_bounds(second));

    // The release that toggles the box is the frame that draws the map without it.
    const auto label = find_text("Лист-А");
    ASSERT_TRUE(label);
    hover(label->centre());
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    const SteadyTime released_at = now.steady;
    frame();
    EXPECT_FALSE(app.dxf_layers[0].visible);
    EXPECT_FALSE(colour_bounds(first));
    EXPECT_TRUE(colour_bounds(second));
    EXPECT_EQ(app.last_save, released_at);
    // A hidden layer is stored with its flag off, not left out, and the order of the list is kept.
    EXPECT_EQ(saved_settings().dxf_layers,
              (std::vector<DxfLayerSettings>{{"/charts/a.dxf", false}, {"/charts/b.dxf", true}}));

    // The row stays, and ticking again brings the drawing back.
    click_text("Лист-А");
    EXPECT_TRUE(app.dxf_layers[0].visible);
    EXPECT_TRUE(colour_bounds(first));
}

// A chart being read has its row with its file name and progress; its
// "Удалить" takes the row away and saves at once, and what the read brings
// later is dropped.
TEST_F(DxfLayersUiTest, ALoadingRowShowsItsProgressAndCanBeRemoved) {
    append_layer(app, "/charts/a.dxf", drawing_named("Лист-А"), true);
    // No worker runs here: the test keeps its own pointer to the load and plays the worker by
    // changing the phase and the percentage between frames.
    auto load = std::make_shared<ChartLoad>();
    load->file = "/charts/Лист-Б.dxf";
    load->phase = ChartLoadPhase::Reading;
    app.dxf_loader.batches.push_back({});
    // One chart waiting in the batch, to agree with the single pending entry added next.
    app.dxf_loader.batches.back().waiting = 1;
    app.dxf_loader.pending.push_back({"/charts/Лист-Б.dxf", "Лист-Б.dxf", true, 0, load});
    app.dxf_loader.running = load;  // as a worker still reading it leaves it
    frame();
    EXPECT_TRUE(find_text("Лист-А"));
    EXPECT_TRUE(find_text("Лист-Б.dxf"));
    EXPECT_TRUE(find_text("Загрузка: чтение 0 %"));
    load->percent_read = 45;
    frame();
    EXPECT_TRUE(find_text("Загрузка: чтение 45 %"));

    // percent_read is still 45, but the text for this phase shows no percentage.
    load->phase = ChartLoadPhase::Preparing;
    frame();
    EXPECT_TRUE(find_text("Загрузка: подготовка…"));
    // Both rows have a button with the same text, so all runs are collected and filtered; the
    // count is checked before the two are indexed.
    std::vector<DrawnText> buttons = drawn_texts();
    std::erase_if(buttons, [](const DrawnText& text) { return text.text != "Удалить"; });
    ASSERT_EQ(buttons.size(), 2u);
    // The loading row is below the loaded one.
    hover((buttons[0].min.y > buttons[1].min.y ? buttons[0] : buttons[1]).centre());
    ImGui::GetIO().MouseDown[0] = true;
    frame();
    ImGui::GetIO().MouseDown[0] = false;
    const SteadyTime released_at = now.steady;
    frame();

    EXPECT_TRUE(app.dxf_loader.pending.empty());
    EXPECT_EQ(app.last_save, released_at);
    // Only the loaded chart remains in the file: removing the loading row also keeps its path out
    // of the saved list.
    EXPECT_EQ(saved_settings().dxf_layers,
              (std::vector<DxfLayerSettings>{{"/charts/a.dxf", true}}));
    frame();
    EXPECT_FALSE(find_text("Лист-Б.dxf"));

    // The read now finishes after its row is gone. The result is a complete, valid chart, so only
    // the earlier removal can be the reason for dropping it.
    load->result = LoadedChart{
        "Лист-Б", 1, 0,
        std::make_shared<const PreparedDrawing>(prepare_drawing(drawing_named("Лист-Б")))};
    load->phase = ChartLoadPhase::Done;
    frame();
    // The loader must also come to rest: a dropped chart may not leave the app reporting that it
    // is still loading.
    EXPECT_FALSE(dxf_loading(app));
    ASSERT_EQ(app.dxf_layers.size(), 1u);
    // find_text also matches part of a run, so this rules out both a layer named "Лист-Б" and a
    // leftover "Лист-Б.dxf" row.
    EXPECT_FALSE(find_text("Лист-Б"));
}

}  // namespace
}  // namespace testing
}  // namespace korvalin
