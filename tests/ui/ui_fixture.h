#pragma once
// Headless UI tests: a real ImGui context with its font atlas built in memory
// and no renderer. Frames run update_frame with scripted mouse input; tests
// look at the application record and at the text and shapes drawn.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImRect

#include "app/nav_app.h"
#include "base/frame_time.h"
#include "ui/widgets/fonts.h"

namespace korvalin::testing {

// Consecutive glyphs of one colour and face from the last rendered frame.
// Spaces draw nothing, so `text` has none.
struct DrawnText {
    std::string text;
    ImVec2 min;
    ImVec2 max;
    ImU32 colour = 0;
    int list = 0;          // index in ImDrawData::CmdLists
    int first_vertex = 0;  // painting order within that list
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

struct Bounds {
    ImVec2 min;
    ImVec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

std::vector<DrawnText> drawn_texts();

// The first drawn run containing `needle` (its spaces ignored).
std::optional<DrawnText> find_text(std::string_view needle);

// Box around every vertex of exactly this colour in the last frame. Rounded
// and anti-aliased fills end half a pixel inside their edge.
std::optional<Bounds> colour_bounds(ImU32 colour);
// The same for the vertices inside `box`, edges included.
std::optional<Bounds> colour_bounds_in(ImU32 colour, const ImRect& box);

// Pixels per point for one scope; the other tests of the process run at 1. The
// fonts stay as baked at 1, so only sizes given in points follow it.
struct ScaleGuard {
    explicit ScaleGuard(float scale) { set_ui_scale(scale); }
    ~ScaleGuard() { set_ui_scale(1.0f); }
    ScaleGuard(const ScaleGuard&) = delete;
    ScaleGuard& operator=(const ScaleGuard&) = delete;
};

class UiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // One frame with `paint` on a borderless, transparent window over the
    // display, in place of the main window: painters seen on their own.
    template <class Paint>
    static void draw_frame(Paint&& paint) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("painter", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        paint(*ImGui::GetWindowDrawList());
        ImGui::End();
        ImGui::Render();
    }

    // One frame of the main window at `now`; then now moves on by 33 ms.
    void frame();
    void frames(int count);
    // Pointer to `at`, press, release: one frame each.
    void click(ImVec2 at);
    void hover(ImVec2 at);
    // Clicks the middle of the drawn text; fails the test when it is not drawn.
    void click_text(std::string_view needle);
    // A receiver on app's link: each call sends an RMC at 5 kn, course 45°, at
    // 43°56.166' E and `lat` ("5617.790", degrees and minutes), stamped now.
    void receive_rmc(std::string_view lat);

    NavApp app;
    FrameTime now;
    std::vector<std::string> titles_sent;

  private:
    ImGuiContext* context_ = nullptr;
    std::shared_ptr<SerialChannel> receiver_;
};

}  // namespace korvalin::testing
