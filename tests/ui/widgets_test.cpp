// Widget helpers drawn into a plain test window.

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/theme.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace korvalin::testing {
namespace {

// Bypasses update_frame: only the widgets under test are drawn, and the lookups of the fixture
// then read the draw data this leaves behind.
class UiWidgetTest : public UiTest {
  protected:
    // One frame with `draw` inside a borderless 400 x 600 window at (100, 50).
    template <class Draw>
    void draw_frame(Draw&& draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100.0f, 50.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 600.0f));
        ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
        ImGui::Render();
    }
};

TEST_F(UiWidgetTest, SectionCardFramesRowsOfAnyHeightBehindThem) {
    for (const float rows_height : {20.0f, 200.0f}) {
        SCOPED_TRACE(rows_height);
        ImVec2 rows_min;
        ImVec2 rows_max;
        float avail_inside = 0.0f;
        float avail_outside = 0.0f;
        draw_frame([&] {
            avail_outside = ImGui::GetContentRegionAvail().x;
            section_card(false, "Раздел", [&] {
                avail_inside = ImGui::GetContentRegionAvail().x;
                ImGui::Dummy(ImVec2(50.0f, rows_height));
                // Read inside the card's callback, while the dummy is still the last item;
                // afterwards the rectangle could belong to something the card submitted.
                rows_min = ImGui::GetItemRectMin();
                rows_max = ImGui::GetItemRectMax();
            });
        });
        // Half a pixel is added back on each side of the fill before it is compared with the
        // layout, hence the 0.5 at one edge and the 1.0 on the width.
        const auto card = colour_bounds(panel_colors(false).section_fill);
        const auto heading = find_text("Раздел");
        ASSERT_TRUE(card && heading);
        // 14-point inner margin around heading and rows; the card spans the width.
        EXPECT_NEAR(rows_min.x, card->min.x - 0.5f + 14.0f, 0.01f);
        EXPECT_GE(heading->min.y, card->min.y + 14.0f);
        // At least 8 pixels separate the heading's glyphs from the first row.
        EXPECT_GE(rows_min.y, heading->max.y + 8.0f);
        EXPECT_NEAR(card->max.y + 0.5f, rows_max.y + 14.0f, 0.01f);
        EXPECT_NEAR(card->width() + 1.0f, avail_outside, 0.01f);
        EXPECT_FLOAT_EQ(avail_inside, avail_outside - 28.0f);
        EXPECT_EQ(heading->colour, panel_colors(false).title);
    }
}

TEST_F(UiWidgetTest, SectionCardIsPaintedBeforeItsRows) {
    draw_frame([] { section_card(true, "Раздел", [] { ImGui::TextUnformatted("строка"); }); });
    // Painting order is index order; vertices stay in the order they were
    // submitted, channels or not.
    const auto row = find_text("строка");
    ASSERT_TRUE(row);
    const ImDrawList* list = ImGui::GetDrawData()->CmdLists[row->list];
    int fill_painted = -1;
    int row_painted = -1;
    for (int i = 0; i < list->IdxBuffer.Size; ++i) {
        // Looks the vertex up through the index buffer, because the vertex order alone does not
        // tell what is painted first.
        const int vertex = list->IdxBuffer[i];
        if (fill_painted < 0 && list->VtxBuffer[vertex].col == panel_colors(true).section_fill) {
            fill_painted = i;
        }
        if (row_painted < 0 && vertex == row->first_vertex) row_painted = i;
    }
    // Both must have been found; a missing fill, left at -1, would otherwise count as painted
    // first.
    ASSERT_GE(fill_painted, 0);
    ASSERT_GE(row_painted, 0);
    EXPECT_LT(fill_painted, row_painted);
}

TEST_F(UiWidgetTest, ShortContentGetsTheMinimumFrame) {
    struct Case {
        const char* name;
        void (*draw)();
        ImU32 fill;
        float width;
        float height;
    };
    const Case cases[] = {
        {"toolbar button", [] { toolbar_button(false, "Ок"); }, rgb(236, 242, 250), 92.0f, 36.0f},
        {"chip", [] { chip(false, true, "Ок"); }, rgb(191, 219, 254), 84.0f, 30.0f},
        // Value of size 13 plus a margin of 5 above and below.
        {"stat tile", [] { stat_tile(false, "Спутники", "7"); }, rgb(241, 245, 250), 128.0f, 23.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a frame of its own, so the colour lookup sees one widget at a time.
        draw_frame(c.draw);
        const auto fill = colour_bounds(c.fill);
        ASSERT_TRUE(fill);
        // Rounded fills end half a pixel inside on each side.
        EXPECT_NEAR(fill->width() + 1.0f, c.width, 0.01f);
        // For the stat tile the vertices span 22 pixels, and 22 + 1 gives 23.
        EXPECT_NEAR(fill->height() + 1.0f, c.height, 0.01f);
    }
}

TEST_F(UiWidgetTest, ChoiceChipSetsItsValueWhenClicked) {
    enum class Pick { A, B };
    Pick current = Pick::A;
    // Used for every frame below, so the chips keep their places and the position found in the
    // first frame stays valid for the click.
    const auto draw = [&] {
        choice_chip(false, current, Pick::A, "Первый");
        ImGui::SameLine();
        choice_chip(false, current, Pick::B, "Второй");
    };
    draw_frame(draw);
    const auto second = find_text("Второй");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->colour, panel_colors(false).body);

    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = second->centre();
    draw_frame(draw);
    // Press and release each need their own frame, since ImGui compares the button's state with
    // that of the frame before.
    io.MouseDown[0] = true;
    draw_frame(draw);
    io.MouseDown[0] = false;
    draw_frame(draw);
    EXPECT_EQ(current, Pick::B);
    // Drawn once more so that the colours come from a frame that began with the new choice.
    draw_frame(draw);
    EXPECT_EQ(find_text("Второй")->colour, theme_palette(false).selection_stroke);
}

}  // namespace
}  // namespace korvalin::testing
