// The baked interface faces.

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"

namespace korvalin::testing {
namespace {

TEST_F(UiTest, EveryTextSizeIsBakedExactly) {
    struct Case {
        float size_pt;
        bool strong;
    };
    const Case cases[] = {{13.0f, false}, {15.0f, false}, {15.5f, false}, {23.0f, false},
                          {13.0f, true},  {15.0f, true},  {16.5f, true},  {19.0f, true},
                          {22.0f, true},  {24.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size_pt << (c.strong ? " strong" : ""));
        EXPECT_FLOAT_EQ(ui_font(c.size_pt, c.strong)->FontSize, c.size_pt);
    }
    EXPECT_FLOAT_EQ(mono_font()->FontSize, 14.0f);
    EXPECT_NE(ui_font(15.5f, false), ui_font(15.5f, true));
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
