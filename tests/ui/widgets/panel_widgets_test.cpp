// Widget helpers drawn into a plain test window.

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

// Draws widgets straight into an ImGui frame instead of through update_frame, so nothing of the
// application is on screen and `now` stands still. The draw data stays readable for find_text and
// colour_bounds until the next frame begins.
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
    // Two very different heights show that the fill follows the rows, whose height is known only
    // after they have been laid out.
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
                // The item rectangle describes the last item submitted, so it is read before the
                // card adds anything of its own.
                rows_min = ImGui::GetItemRectMin();
                rows_max = ImGui::GetItemRectMax();
            });
        });
        // The fill's vertices lie half a pixel inside the card. The checks below undo that: a card
        // whose left edge is at 108 has its first vertex at 108.5, and 108.5 - 0.5 + 14 puts the
        // rows at 122.
        const auto card = colour_bounds(panel_colors(false).section_fill);
        const auto heading = find_text("Раздел");
        ASSERT_TRUE(card && heading);
        // 14-point inner margin around heading and rows; the card spans the width.
        EXPECT_NEAR(rows_min.x, card->min.x - 0.5f + 14.0f, 0.01f);
        // A lower bound only, because the box of the drawn glyphs starts somewhat below the top of
        // their text line.
        EXPECT_GE(heading->min.y, card->min.y + 14.0f);
        EXPECT_GE(rows_min.y, heading->max.y + 8.0f);
        EXPECT_NEAR(card->max.y + 0.5f, rows_max.y + 14.0f, 0.01f);
        EXPECT_NEAR(card->width() + 1.0f, avail_outside, 0.01f);
        // 28 is the 14-point margin taken off on both sides.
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
    // Indices and vertices are compared within the one draw list that holds the row's text, since
    // an index has meaning only in its own list.
    const ImDrawList* list = ImGui::GetDrawData()->CmdLists[row->list];
    int fill_painted = -1;
    int row_painted = -1;
    for (int i = 0; i < list->IdxBuffer.Size; ++i) {
        const int vertex = list->IdxBuffer[i];
        // The fill is known by its colour, the row by the exact vertex its run starts at. The `<
        // 0` guards keep the first use of each.
        if (fill_painted < 0 && list->VtxBuffer[vertex].col == panel_colors(true).section_fill) {
            fill_painted = i;
        }
        if (row_painted < 0 && vertex == row->first_vertex) row_painted = i;
    }
    // Checked before the comparison: a fill that was not found would leave -1, which is less than
    // any index found for the row, and the order check would pass for nothing.
    ASSERT_GE(fill_painted, 0);
    ASSERT_GE(row_painted, 0);
    EXPECT_LT(fill_painted, row_painted);
}

TEST_F(UiWidgetTest, ShortContentGetsTheMinimumFrame) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing.
        void (*draw)();
        ImU32 fill;
        float width;
        float height;
    };
    const Case cases[] = {
        {"toolbar button", [] { toolbar_button(false, "Ок"); }, rgb(236, 242, 250), 92.0f, 36.0f},
        // Minimum 84 x 30; a 15-point line (17 pixels) and the frame padding of 7
        // above and below are taller.
        {"chip", [] { chip(false, true, "Ок"); }, rgb(191, 219, 254), 84.0f, 31.0f},
        // A value of size 13 (a 15-pixel line) plus a margin of 5 above and below.
        {"stat tile", [] { stat_tile(false, "Спутники", "7"); }, rgb(241, 245, 250), 128.0f, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw_frame(c.draw);
        // The expected colours are written out in the table instead of being read from the
        // palette, so a changed fill colour ends the test at the assertion below.
        const auto fill = colour_bounds(c.fill);
        ASSERT_TRUE(fill);
        // Rounded fills end half a pixel inside on each side.
        EXPECT_NEAR(fill->width() + 1.0f, c.width, 0.01f);
        // For the chip the outermost vertices are 30 pixels apart, and 30 + 1 gives the expected
        // 31.
        EXPECT_NEAR(fill->height() + 1.0f, c.height, 0.01f);
    }
}

TEST_F(UiWidgetTest, ChoiceChipSetsItsValueWhenClicked) {
    enum class Pick { A, B };
    Pick current = Pick::A;
    // Captures by reference: every frame draws from the current choice, and a click in one frame
    // is seen by the next.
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
    // The steps of click() are spelled out because that helper draws the application's frame, not
    // these chips. The position comes from the frame before, which holds as long as the layout
    // stays the same.
    io.MousePos = second->centre();
    draw_frame(draw);
    io.MouseDown[0] = true;
    draw_frame(draw);
    io.MouseDown[0] = false;
    draw_frame(draw);
    EXPECT_EQ(current, Pick::B);
    // The choice changes while a chip is being drawn, so one more frame is needed in which both
    // chips start from the new value.
    draw_frame(draw);
    EXPECT_EQ(find_text("Второй")->colour, theme_palette(false).selection_stroke);
}

TEST_F(UiWidgetTest, SameLineIfFitsKeepsWhatFitsBesideAndWrapsTheRest) {
    // Room left after the first item: to the region's right edge (the card's
    // inner margin inside a card) and to the window's.
    struct Room {
        float region;
        float window;
    };
    struct Case {
        const char* name;
        bool in_card;
        // The width is computed during layout, since the room is known only once the first item
        // has been placed.
        float (*width)(const Room&);
        bool beside;
    };
    // The limit itself must still fit and one pixel more must wrap. The last case tells the two
    // edges apart: a width that would fit the window but runs into the card's margin has to wrap.
    const Case cases[] = {
        {"exactly the room", false, [](const Room& r) { return r.region; }, true},
        {"a pixel more", false, [](const Room& r) { return r.region + 1.0f; }, false},
        {"the room in a card", true, [](const Room& r) { return r.region; }, true},
        {"the window's room in a card", true, [](const Room& r) { return r.window; }, false},
    };
    const ImGuiStyle& style = ImGui::GetStyle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImRect first;
        ImRect second;
        float line_start = 0.0f;
        draw_frame([&] {
            // Measured before a card is opened, so this is the window's edge; the same sum inside
            // `row` gives the card's inner edge when there is one.
            const float window_right =
                ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
            const auto row = [&] {
                line_start = ImGui::GetCursorScreenPos().x;
                const float region_right = line_start + ImGui::GetContentRegionAvail().x;
                ImGui::Button("Первая");
                first = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                // The room starts after the spacing, not at the button's edge. With an edge at
                // 480, a button ending at 180 and a spacing of 8, the next item starts at 188 and
                // has 292 pixels: 292 stays beside, 293 wraps.
                const float next_x = first.Max.x + style.ItemSpacing.x;
                const float width = c.width({region_right - next_x, window_right - next_x});
                same_line_if_fits(width);
                ImGui::Dummy(ImVec2(width, 20.0f));
                second = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            };
            if (c.in_card) {
                section_card(false, "Раздел", row);
            } else {
                row();
            }
        });
        if (c.beside) {
            EXPECT_EQ(second.Min.x, first.Max.x + style.ItemSpacing.x);
            EXPECT_EQ(second.Min.y, first.Min.y);
        } else {
            EXPECT_EQ(second.Min.x, line_start);
            // ImGui starts each line on a whole pixel.
            EXPECT_EQ(second.Min.y, std::floor(first.Max.y + style.ItemSpacing.y));
        }
    }
}

TEST_F(UiWidgetTest, TextThatWrapsSitsLevelWithTheButtonBesideIt) {
    ImRect first;
    ImRect text;
    ImRect button;
    draw_frame([&] {
        plain_button("Показать");
        first = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // 1000 pixels cannot fit in a 400-pixel window, so the wrap is certain whatever the fonts
        // measure.
        same_line_if_fits(1000.0f, NextItem::Text);
        styled_text("12 линий", body_text_pt, false, panel_colors(false).subtle);
        text = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::SameLine();
        plain_button("Удалить");
        button = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    // Confirms that the text did wrap; without that the next check would say nothing about a new
    // line.
    EXPECT_GT(text.Min.y, first.Max.y);
    // Both texts start at the frame padding below the line's top.
    EXPECT_EQ(text.Min.y, button.Min.y + ImGui::GetStyle().FramePadding.y);
}

TEST_F(UiWidgetTest, TileThatWrapsStartsAtTheTopOfTheLineAndTheRowKeepsItsWidth) {
    ImRect first;
    ImRect caption;
    ImRect tile;
    ImRect row;
    draw_frame([&] {
        // The outer group makes the whole row one item, so that its rectangle can be read after
        // EndGroup. The inner one does the same for the second tile.
        ImGui::BeginGroup();
        stat_tile(false, "Координаты", "56.2965, 43.9361");
        first = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        // Without NextItem::Text, unlike the test above: the caption must start at the very top of
        // the new line, with no frame padding over it.
        same_line_if_fits(1000.0f);
        ImGui::BeginGroup();
        ImGui::TextUnformatted("Фикс");
        caption = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::Dummy(ImVec2(50.0f, 20.0f));
        ImGui::EndGroup();
        tile = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::EndGroup();
        row = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    });
    EXPECT_EQ(caption.Min.y, std::floor(first.Max.y + ImGui::GetStyle().ItemSpacing.y));
    EXPECT_EQ(tile.Min.y, caption.Min.y);
    // A hover over the row ends with its widest item.
    EXPECT_EQ(row.Max.x, std::max(first.Max.x, tile.Max.x));
}

TEST_F(UiWidgetTest, SeparatorsFillWholePixelRowsAndColumns) {
    // A one-point line centred in its space as nearly as whole pixels allow.
    struct Case {
        float scale;
        float thickness_px;
    };
    const Case cases[] = {{1.0f, 1.0f}, {1.5f, 2.0f}, {2.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Restored at the end of each pass, and also when an assertion leaves the test early, so
        // later tests run at scale 1 again.
        const ScaleGuard scale(c.scale);
        ImRect across;
        ImRect upright;
        ImU32 colour = 0;
        draw_frame([&] {
            colour = ImGui::GetColorU32(ImGuiCol_Separator);
            ImGui::TextUnformatted("Сверху");
            spaced_separator(13.0f);
            across = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::TextUnformatted("Слева");
            // No spacing, so the separator's space begins right where the text ends.
            ImGui::SameLine(0.0f, 0.0f);
            row_separator(13.0f, 30.0f);
            upright = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        });
        struct Line {
            const char* name;
            ImRect space;
            bool vertical;
        };
        for (const Line& line : {Line{"spaced", across, false}, Line{"row", upright, true}}) {
            SCOPED_TRACE(line.name);
            // Both separators have the same colour, so each is looked for only within its own
            // space.
            const auto band = colour_bounds_in(colour, line.space);
            ASSERT_TRUE(band);
            // `from` and `to` run across the line's thickness: x for the upright line, y for the
            // other.
            const float from = line.vertical ? band->min.x : band->min.y;
            const float to = line.vertical ? band->max.x : band->max.y;
            const float middle =
                line.vertical ? line.space.GetCenter().x : line.space.GetCenter().y;
            EXPECT_EQ(from, std::floor(from));
            EXPECT_EQ(to - from, c.thickness_px);
            // Whole pixels can miss the middle by up to half a pixel. In a space from 10 to 29.5
            // the middle is 19.75, while a 2-pixel line from 19 to 21 is centred on 20, which is
            // 0.25 off.
            EXPECT_LE(std::abs((from + to) * 0.5f - middle), 0.5f);
            // It spans its space the other way.
            EXPECT_EQ(line.vertical ? band->min.y : band->min.x,
                      line.vertical ? line.space.Min.y : line.space.Min.x);
            EXPECT_EQ(line.vertical ? band->max.y : band->max.x,
                      line.vertical ? line.space.Max.y : line.space.Max.x);
        }
    }
}

}  // namespace
}  // namespace korvalin::testing
