// The baked interface faces.

#include <optional>
#include <span>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"

namespace korvalin::testing {
namespace {

// A face is baked with a line of whole pixels, so its em is within half a pixel
// of the size asked for.
constexpr float whole_pixel = 0.5f;

TEST_F(UiTest, EveryTextSizeIsBakedExactly) {
    struct Case {
        float size_pt;
        bool strong;
    };
    const Case cases[] = {{13.0f, false}, {15.0f, false}, {15.5f, false}, {21.0f, false},
                          {23.0f, false}, {13.0f, true},  {15.0f, true},  {16.5f, true},
                          {19.0f, true},  {22.0f, true},  {24.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size_pt << (c.strong ? " strong" : ""));
        EXPECT_NEAR(ui_font(c.size_pt, c.strong)->FontSize, text_px(c.size_pt), whole_pixel);
    }
    EXPECT_NEAR(mono_font()->FontSize, text_px(14.0f), whole_pixel);
    EXPECT_NE(ui_font(15.5f, false), ui_font(15.5f, true));
}

// A text size is the em. DejaVu Sans capitals ('H', 1493 units) stand 1493/2048
// of it; hinting puts their edges on whole pixels.
constexpr float cap_height_per_size = 1493.0f / 2048.0f;
constexpr float hinting_px = 1.0f;

TEST_F(UiTest, TextIsDrawnAtItsSizeStrongOrNot) {
    struct Case {
        const char* text;
        float size_pt;
        bool strong;
        const char* role;
    };
    // Capitals without overshoot or descent, so that a run's height is the cap height.
    const Case cases[] = {
        {"LINE", body_text_pt, false, "tile caption"}, {"FIX", small_text_pt, true, "tile value"},
        {"HELL", small_text_pt, false, "small text"},  {"TILT", 19.0f, true, "panel title"},
        {"EXIT", heading_text_pt, false, "heading"},
    };
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("text sizes", nullptr, ImGuiWindowFlags_NoDecoration);
    stat_tile(false, cases[0].text, cases[1].text);
    for (const Case& c : std::span(cases).subspan(2)) {
        styled_text(c.text, c.size_pt, c.strong, IM_COL32_WHITE);
    }
    ImGui::End();
    ImGui::Render();

    std::optional<float> small_cap_px[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const auto run = find_text(c.text);
        ASSERT_TRUE(run);
        const float cap_px = run->max.y - run->min.y;
        EXPECT_NEAR(cap_px, c.size_pt * cap_height_per_size, hinting_px);
        if (c.size_pt == small_text_pt) small_cap_px[c.strong] = cap_px;
    }
    // The bold face is no smaller than the regular one at the same size.
    EXPECT_EQ(small_cap_px[true], small_cap_px[false]);
}

TEST_F(UiTest, FacesHoldEverySymbolOfTheOperatorTexts) {
    const char32_t symbols[] = U"°—…·●◼−±«»№ЁёЖжЯя←→";
    for (ImFont* font : {ui_font(15.5f), ui_font(15.0f, true), mono_font()}) {
        SCOPED_TRACE(font->FontSize);
        for (const char32_t* c = symbols; *c; ++c) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(*c)), nullptr)
                << "U+" << std::hex << static_cast<unsigned>(*c);
        }
    }
}

}  // namespace
}  // namespace korvalin::testing
