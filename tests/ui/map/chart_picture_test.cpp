// The chart's picture through the map painter, with textures kept in memory as
// the renderer would hold them: a frame never waits for a picture, the last
// one is laid where its view now lies, and a removed chart is let go.

#include "ui/map/chart_picture.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/map/layer_painter.h"
#include "ui/ui_fixture.h"

namespace korvalin::testing::chart_picture_test {
namespace {

constexpr GeoPoint centre{56.2965, 43.9361};
// 1300 by 800 points; expected_cover adds the margin around it.
constexpr ScreenRect map_rect{100.0, 50.0, 1400.0, 850.0};  // points, at content scale 1
constexpr RgbaColor line_colour{200, 30, 30, 255};
// Bounds the wait in settle(), so a picture that does not come fails the test instead of hanging
// it.
constexpr auto wait_limit = std::chrono::seconds(20);

// A textured rectangle as drawn: its texture and its corners in screen pixels.
struct Placed {
    ImTextureID texture = nullptr;
    ImVec2 min;
    ImVec2 max;
};

class ChartPictureTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Plays the renderer's part. It receives a finished raster and the texture it replaces,
        // and returns the texture now holding the raster, or null when it refuses. A refusal also
        // drops the replaced texture, so nothing of the old picture is left to draw.
        use_chart_textures([this](const ChartRaster& raster, ImTextureID replaced) {
            if (refuse) {
                textures.erase(replaced);
                return ImTextureID{};
            }
            ImTextureID id = replaced;
            // A known texture is filled again under its own id. Otherwise the counter gives a new
            // one, raised before use so that the first id is 1 and not null, which stands for no
            // texture.
            if (!textures.contains(id)) id = reinterpret_cast<ImTextureID>(++made);
            textures[id] = raster;
            return id;
        });
        view.map_center = centre;
        view.zoom = 30000.0f;
        view.follow_mode = FollowMode::FreePan;
    }

    void TearDown() override {
        // Waits out a picture still in work before the hook is taken away, since the hook captures
        // this fixture and must not run once the fixture is gone.
        settle();
        use_chart_textures({});
        UiTest::TearDown();
    }

    void paint() {
        MapLayers layers;
        layers.drawings = drawings;
        draw_frame([&](ImDrawList& dl) { draw_layers(dl, view, map_rect, layers); });
    }

    // Frames until the picture asked for is shown.
    void settle() {
        // Polls with a short sleep and paints after each one, because the state of the picture
        // moves on with the frames. The steady clock keeps the limit right if the system time is
        // changed.
        const auto deadline = std::chrono::steady_clock::now() + wait_limit;
        while (chart_picture_pending() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            paint();
        }
        ASSERT_FALSE(chart_picture_pending());
    }

    // The textured rectangle of the last frame, if one was drawn.
    static std::optional<Placed> placed() {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            const ImDrawList& list = *data->CmdLists[l];
            for (const ImDrawCmd& cmd : list.CmdBuffer) {
                // Empty commands and callbacks carry no triangles to measure.
                if (cmd.ElemCount == 0 || cmd.UserCallback) continue;
                // Lines, shapes and text are drawn with the font atlas, so the first command with
                // another texture is the picture.
                if (cmd.TextureId == ImGui::GetIO().Fonts->TexID) continue;
                // The bounds start inside out, so the first vertex sets both corners.
                Placed p{cmd.TextureId, ImVec2(1e9f, 1e9f), ImVec2(-1e9f, -1e9f)};
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    // An index counts from the command's own VtxOffset, not from the start of the
                    // vertex buffer.
                    const ImVec2 v =
                        list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]].pos;
                    p.min = ImVec2(std::min(p.min.x, v.x), std::min(p.min.y, v.y));
                    p.max = ImVec2(std::max(p.max.x, v.x), std::max(p.max.y, v.y));
                }
                return p;
            }
        }
        return std::nullopt;
    }

    // The result is in points. It equals pixels at content scale 1 and has to be multiplied by the
    // scale otherwise.
    ImVec2 on_screen(GeoPoint p) const {
        const ScreenPoint s = project(view, map_rect, p);
        return ImVec2(s.x, s.y);
    }

    // A level line through the centre, so the pixel under the centre has the line's colour at each
    // zoom used here.
    static SharedDrawing chart() {
        DxfDrawing drawing;
        const GeoPoint ends[] = {{centre.lat, centre.lon - 0.01}, {centre.lat, centre.lon + 0.01}};
        add_polyline(drawing, "0", ends, line_colour, 1.0f);
        return std::make_shared<const PreparedDrawing>(prepare_drawing(drawing));
    }

    // What the renderer would hold, by texture id, so a test can look at the pixels behind the
    // texture that placed() finds.
    std::map<ImTextureID, ChartRaster> textures;
    std::uintptr_t made = 0;
    bool refuse = false;  // as a driver out of memory
    std::vector<SharedDrawing> drawings;
    MapView view;
};

// The pixel of the picture under a screen point.
std::uint32_t pixel_under(const ChartRaster& r, ImVec2 p) {
    // The raster knows its own place on the screen in left and top, which are negative where the
    // margin runs past the screen's edge. Rounding down before the subtraction keeps coordinates
    // below zero in the right pixel, which a plain cast would not.
    const int x = static_cast<int>(std::floor(p.x)) - r.left;
    const int y = static_cast<int>(std::floor(p.y)) - r.top;
    // Zero is fully transparent, so a point outside the raster cannot be taken for the opaque
    // line.
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return 0;
    return r.pixels[static_cast<std::size_t>(y) * r.width + x];
}

// The rectangle a picture of the map covers, in whole pixels at `scale`.
Placed expected_cover(double scale) {
    // The margin is a share of the map's own size and is added on both sides. The near edges are
    // rounded down and the far ones up, so the cover is not smaller than the exact rectangle.
    const double w = (map_rect.right - map_rect.left) * scale * chart_picture_margin;
    const double h = (map_rect.bottom - map_rect.top) * scale * chart_picture_margin;
    return {nullptr,
            ImVec2(static_cast<float>(std::floor(map_rect.left * scale - w)),
                   static_cast<float>(std::floor(map_rect.top * scale - h))),
            ImVec2(static_cast<float>(std::ceil(map_rect.right * scale + w)),
                   static_cast<float>(std::ceil(map_rect.bottom * scale + h)))};
}

TEST_F(ChartPictureTest, APictureCoversTheMapAndItsMarginAndSmallPansReuseIt) {
    drawings = {chart()};
    paint();  // asks for the first picture
    settle();
    const std::optional<Placed> first = placed();
    ASSERT_TRUE(first);
    const Placed cover = expected_cover(1.0);
    EXPECT_FLOAT_EQ(first->min.x, cover.min.x);
    EXPECT_FLOAT_EQ(first->min.y, cover.min.y);
    EXPECT_FLOAT_EQ(first->max.x, cover.max.x);
    EXPECT_FLOAT_EQ(first->max.y, cover.max.y);
    EXPECT_EQ(pixel_under(textures.at(first->texture), on_screen(centre)),
              packed_rgba(line_colour));

    // Within the margin the same picture moves with the chart, by whole pixels:
    // within half a pixel of where the chart now lies.
    const ImVec2 origin = on_screen(centre);
    // The pans add up, as the view is not put back between them: the chart stands at (40, 25),
    // then (40.3, 24.8), then (-49.7, 85.4) from where it began. Each place is therefore compared
    // with the first one.
    const struct {
        double dx_pt;
        double dy_pt;
    } pans[] = {{40.0, 25.0}, {0.3, -0.2}, {-90.0, 60.6}};
    for (const auto& pan : pans) {
        SCOPED_TRACE(std::to_string(pan.dx_pt) + ", " + std::to_string(pan.dy_pt));
        pan_view(view, pan.dx_pt, pan.dy_pt);
        const ImVec2 after = on_screen(centre);
        paint();
        EXPECT_FALSE(chart_picture_pending());
        const std::optional<Placed> moved = placed();
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->texture, first->texture);
        EXPECT_EQ(moved->min.x, std::round(moved->min.x));
        EXPECT_EQ(moved->min.y, std::round(moved->min.y));
        // Half a pixel for the rounding to whole pixels, and a little for float arithmetic.
        EXPECT_NEAR(moved->min.x - first->min.x, after.x - origin.x, 0.5 + 0.01);
        EXPECT_NEAR(moved->min.y - first->min.y, after.y - origin.y, 0.5 + 0.01);
    }
}

TEST_F(ChartPictureTest, BeyondItsPictureAFrameLaysTheLastOneWhereItsViewNowLies) {
    drawings = {chart()};
    paint();
    settle();
    const std::optional<Placed> first = placed();
    ASSERT_TRUE(first);

    // Panned past the margin: the frame that asks for the new picture lays the
    // old one moved with the chart, waiting for nothing.
    const ImVec2 before = on_screen(centre);
    // The fraction matters: a picture snapped to whole pixels would be 0.4 off and fail the 0.01
    // below. While a new picture is pending, the old one is laid exactly.
    pan_view(view, 400.4, 30.0);
    const ImVec2 after = on_screen(centre);
    paint();
    EXPECT_TRUE(chart_picture_pending());
    const std::optional<Placed> moved = placed();
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->min.x - first->min.x, after.x - before.x, 0.01);
    EXPECT_NEAR(moved->min.y - first->min.y, after.y - before.y, 0.01);
    settle();
    const std::optional<Placed> repainted = placed();
    ASSERT_TRUE(repainted);
    // The cover depends on the map's rectangle and not on the view, so the new picture lies where
    // the first one did, with the chart's centre now drawn 400.4 points further right.
    EXPECT_FLOAT_EQ(repainted->min.x, first->min.x);
    EXPECT_EQ(pixel_under(textures.at(repainted->texture), after), packed_rgba(line_colour));

    // Zoomed in twice about the map's centre: the old picture twice as big.
    const float width = first->max.x - first->min.x;
    view.zoom *= 2.0f;
    paint();
    EXPECT_TRUE(chart_picture_pending());
    const std::optional<Placed> zoomed = placed();
    ASSERT_TRUE(zoomed);
    EXPECT_NEAR(zoomed->max.x - zoomed->min.x, 2.0 * width, 0.01);
    settle();
    const std::optional<Placed> sharp = placed();
    ASSERT_TRUE(sharp);
    // The new picture has the normal size again, so the chart is painted at the new zoom rather
    // than stretched.
    EXPECT_NEAR(sharp->max.x - sharp->min.x, width, 0.01);
}

TEST_F(ChartPictureTest, APictureAtAnotherContentScaleCoversTheMapInPixels) {
    // Two pixels to a point: the cover is worked out in pixels, and so is the lookup at the end,
    // which doubles what on_screen gives.
    const ScaleGuard scale(2.0f);
    drawings = {chart()};
    paint();
    settle();
    const std::optional<Placed> p = placed();
    ASSERT_TRUE(p);
    const Placed cover = expected_cover(2.0);
    EXPECT_FLOAT_EQ(p->min.x, cover.min.x);
    EXPECT_FLOAT_EQ(p->max.y, cover.max.y);
    const ChartRaster& r = textures.at(p->texture);
    EXPECT_EQ(r.width, static_cast<int>(cover.max.x - cover.min.x));
    const ImVec2 c = on_screen(centre);
    EXPECT_EQ(pixel_under(r, ImVec2(c.x * 2.0f, c.y * 2.0f)), packed_rgba(line_colour));
}

TEST_F(ChartPictureTest, APictureTheRendererRefusesDrawsNothingAndTheNextViewTriesAgain) {
    drawings = {chart()};
    refuse = true;
    paint();
    // settle() also checks that a refused picture does not stay pending.
    settle();
    EXPECT_FALSE(placed());
    EXPECT_TRUE(textures.empty());

    refuse = false;
    // Another view is needed here, since it is the change of view that asks for a picture again.
    view.zoom *= 2.0f;
    paint();
    settle();
    const std::optional<Placed> p = placed();
    ASSERT_TRUE(p);
    EXPECT_EQ(pixel_under(textures.at(p->texture), on_screen(centre)), packed_rgba(line_colour));
}

TEST_F(ChartPictureTest, ARemovedChartLeavesTheMapAndIsLetGo) {
    // Watches the chart without keeping it alive. The block below ends the local pointer, so the
    // strong reference made here lives on in drawings.
    std::weak_ptr<const PreparedDrawing> removed;
    {
        SharedDrawing drawing = chart();
        removed = drawing;
        drawings = {std::move(drawing)};
    }
    paint();
    settle();
    ASSERT_TRUE(placed());

    drawings.clear();
    paint();
    EXPECT_FALSE(placed());
    // Work on a picture may still hold the chart, so the check for its release waits until nothing
    // is pending.
    settle();
    EXPECT_TRUE(removed.expired());
}

}  // namespace
}  // namespace korvalin::testing::chart_picture_test
