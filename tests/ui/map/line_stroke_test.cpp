// The map's batched line strokes against ImDrawList::AddLine in a real draw list.

#include "ui/map/line_stroke.h"

#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

// Each case draws the same segments twice into one draw list, first with AddLine and then with
// stroke_segments, and compares the two stretches of buffer. Counts must agree first, then
// vertices field by field with exact float equality, then indices relative to where each stretch
// began.
class LineStrokeTest : public UiTest {};

// stroke_size is checked on the same cases: the frame's buffers are reserved
// from it, and one short of what is written makes them grow again.
TEST_F(LineStrokeTest, StrokeSegmentsWritesWhatAddLineWrites) {
    // Besides a plain slanted line, these cover a vertical one, one of zero length, one that runs
    // to a negative coordinate and one about 0.22 pixels long.
    const std::vector<ScreenSegment> segments = {
        {{10.0f, 20.0f}, {200.5f, 33.25f}}, {{300.0f, 300.0f}, {300.0f, 100.0f}},
        {{50.0f, 50.0f}, {50.0f, 50.0f}},   {{0.3f, 700.7f}, {1200.1f, -5.9f}},
        {{7.0f, 8.0f}, {7.2f, 8.1f}},
    };
    constexpr ImDrawListFlags smooth = ImDrawListFlags_AntiAliasedLines;
    constexpr ImDrawListFlags textured = ImDrawListFlags_AntiAliasedLinesUseTex;
    struct Case {
        const char* name;
        float width;
        ImDrawListFlags flags;
    };
    const Case cases[] = {
        {"one pixel", 1.0f, smooth | textured},    {"thinner", 0.75f, smooth | textured},
        {"three pixels", 3.0f, smooth | textured}, {"1.5 pixels", 1.5f, smooth | textured},
        {"2.5 pixels", 2.5f, smooth | textured},   {"untextured", 2.0f, smooth},
        {"untextured one pixel", 1.0f, smooth},    {"aliased", 2.0f, 0},
    };
    const ImU32 colour = rgb(12, 34, 56, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draw_frame([&](ImDrawList& dl) {
            // Both anti-aliasing flags are cleared before the case's own are set, so "aliased"
            // really runs with neither; the list's other flags stay as they were.
            dl.Flags = (dl.Flags & ~(smooth | textured)) | c.flags;
            const int v0 = dl.VtxBuffer.Size;
            const int i0 = dl.IdxBuffer.Size;
            // Indices count from the list's running vertex number, so each stretch needs its own
            // base before its indices can be compared.
            const unsigned base0 = dl._VtxCurrentIdx;
            for (const ScreenSegment& s : segments) {
                dl.AddLine(ImVec2(s.a.x, s.a.y), ImVec2(s.b.x, s.b.y), colour, c.width);
            }
            const int v1 = dl.VtxBuffer.Size;
            const int i1 = dl.IdxBuffer.Size;
            const unsigned base1 = dl._VtxCurrentIdx;
            stroke_segments(dl, segments, colour, c.width);
            const StrokeSize size = stroke_size(dl, segments.size(), c.width);
            EXPECT_GE(size.vertices, static_cast<std::size_t>(v1 - v0));
            EXPECT_GE(size.indices, static_cast<std::size_t>(i1 - i0));
            // These must be fatal: the loops below read v1 + k and i1 + k, which would pass the
            // buffers' ends if fewer were written.
            ASSERT_EQ(dl.VtxBuffer.Size - v1, v1 - v0);
            ASSERT_EQ(dl.IdxBuffer.Size - i1, i1 - i0);
            for (int k = 0; k < v1 - v0; ++k) {
                const ImDrawVert& want = dl.VtxBuffer[v0 + k];
                const ImDrawVert& got = dl.VtxBuffer[v1 + k];
                EXPECT_EQ(got.pos.x, want.pos.x) << k;
                EXPECT_EQ(got.pos.y, want.pos.y) << k;
                EXPECT_EQ(got.uv.x, want.uv.x) << k;
                EXPECT_EQ(got.uv.y, want.uv.y) << k;
                EXPECT_EQ(got.col, want.col) << k;
            }
            for (int k = 0; k < i1 - i0; ++k) {
                EXPECT_EQ(dl.IdxBuffer[i1 + k] - base1, dl.IdxBuffer[i0 + k] - base0) << k;
            }
        });
    }
}

}  // namespace
}  // namespace korvalin::testing
