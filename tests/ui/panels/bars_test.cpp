// The message bar at the bottom of the main window, in real frames.

#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"

namespace korvalin::testing {
namespace {

// On a 1024-pixel screen a long message stays on its one line, cut at its end,
// and is shown whole while the pointer rests on it.
TEST_F(UiTest, ALongMessageIsCutToTheBarAndShownWholeOnHover) {
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 700.0f);
    app.status_message =
        "Автоподключение к /run/user/1000/korvalin/ports/sim-23683 @ 4800; ошибка записи журнала "
        "помех: нет места на устройстве";
    frame();
    const auto shown = find_text("Автоподключение к");
    ASSERT_TRUE(shown);
    EXPECT_LE(shown->max.x, 1024.0f);
    EXPECT_LT(shown->max.y - shown->min.y, 1.5f * ui_font(body_text_pt)->FontSize);
    EXPECT_TRUE(shown->text.ends_with("…"));
    EXPECT_FALSE(find_text("устройстве"));

    hover(shown->centre());
    frames(2);
    EXPECT_TRUE(find_text("нет места на устройстве"));

    // One that fits is shown as it is.
    app.status_message = "Готово.";
    hover(ImVec2(700.0f, 300.0f));
    EXPECT_TRUE(find_text("Готово."));
    EXPECT_FALSE(find_text("…"));
}

}  // namespace
}  // namespace korvalin::testing
