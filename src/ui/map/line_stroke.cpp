// ImDrawList::AddLine per segment, without the path it builds for each one:
// the same vertices and indices in the same order, reserved in batches and
// written straight into the buffers. ImGui 1.86 (AddPolyline) strokes a
// two-point path as a quad textured with the atlas's baked line for whole
// anti-aliased widths, or as a solid core between fading fringes for other
// anti-aliased widths above one pixel; the rest still goes through AddLine.

#include "ui/map/line_stroke.h"

#include <algorithm>
#include <cstddef>

#include <imgui.h>
#include <imgui_internal.h>

namespace korvalin {

namespace {

// Vertices and indices per segment of each path; AddLine takes at most the
// fringed path's (ImDrawList::AddPolyline).
constexpr StrokeSize textured_segment{4, 6};
constexpr StrokeSize fringed_segment{8, 18};

// Segments per PrimReserve: well under the 65536 vertices of 16-bit indices.
constexpr std::size_t segments_per_reserve = 4096;

// ImGui's own thresholds for its line paths (ImDrawList::AddPolyline).
constexpr float min_line_px = 1.0f;
constexpr float whole_width_tolerance = 0.00001f;
constexpr float min_normal_length_sq = 0.000001f;
constexpr float max_normal_scale = 100.0f;

// IM_NORMALIZE2F_OVER_ZERO and IM_FIXNORMAL2F of imgui_draw.cpp.
void normalize_over_zero(float& x, float& y) {
    const float d2 = x * x + y * y;
    if (d2 > 0.0f) {
        const float inv_len = ImRsqrt(d2);
        x *= inv_len;
        y *= inv_len;
    }
}

void fix_normal(float& x, float& y) {
    const float d2 = x * x + y * y;
    if (d2 > min_normal_length_sq) {
        float inv_len2 = 1.0f / d2;
        if (inv_len2 > max_normal_scale) inv_len2 = max_normal_scale;
        x *= inv_len2;
        y *= inv_len2;
    }
}

// One segment as AddLine gives it to AddPolyline: both ends moved by half a
// pixel, the unit normal of the segment, and the end normal as the polyline
// averages it (the same normal twice, rescaled).
struct SegmentFrame {
    ImVec2 a;
    ImVec2 b;
    float nx;
    float ny;
    float mx;
    float my;

    explicit SegmentFrame(const ScreenSegment& s)
        : a(s.a.x + 0.5f, s.a.y + 0.5f), b(s.b.x + 0.5f, s.b.y + 0.5f) {
        float dx = b.x - a.x;
        float dy = b.y - a.y;
        normalize_over_zero(dx, dy);
        nx = dy;
        ny = -dx;
        mx = (nx + nx) * 0.5f;
        my = (ny + ny) * 0.5f;
        fix_normal(mx, my);
    }
};

void put(ImDrawVert& v, float x, float y, ImVec2 uv, ImU32 colour) {
    v.pos = ImVec2(x, y);
    v.uv = uv;
    v.col = colour;
}

// Whole-pixel anti-aliased widths: a quad textured with the atlas's baked line.
void stroke_textured(ImDrawList& dl, std::span<const ScreenSegment> segments, ImU32 colour,
                     float width, int whole_width) {
    const ImVec4 uvs = dl._Data->TexUvLines[whole_width];
    const ImVec2 uv0(uvs.x, uvs.y);
    const ImVec2 uv1(uvs.z, uvs.w);
    const float half = (width * 0.5f) + 1;
    for (std::size_t done = 0; done < segments.size(); done += segments_per_reserve) {
        const std::size_t n = std::min(segments_per_reserve, segments.size() - done);
        dl.PrimReserve(static_cast<int>(n * textured_segment.indices),
                       static_cast<int>(n * textured_segment.vertices));
        ImDrawVert* v = dl._VtxWritePtr;
        ImDrawIdx* idx = dl._IdxWritePtr;
        unsigned base = dl._VtxCurrentIdx;
        for (const ScreenSegment& s : segments.subspan(done, n)) {
            const SegmentFrame f(s);
            const float ex = f.mx * half;
            const float ey = f.my * half;
            put(v[0], f.a.x + f.nx * half, f.a.y + f.ny * half, uv0, colour);
            put(v[1], f.a.x - f.nx * half, f.a.y - f.ny * half, uv1, colour);
            put(v[2], f.b.x + ex, f.b.y + ey, uv0, colour);
            put(v[3], f.b.x - ex, f.b.y - ey, uv1, colour);
            const ImDrawIdx i1 = static_cast<ImDrawIdx>(base);
            const ImDrawIdx i2 = static_cast<ImDrawIdx>(base + 2);
            idx[0] = i2;
            idx[1] = i1;
            idx[2] = static_cast<ImDrawIdx>(i1 + 1);
            idx[3] = static_cast<ImDrawIdx>(i2 + 1);
            idx[4] = static_cast<ImDrawIdx>(i1 + 1);
            idx[5] = i2;
            v += 4;
            idx += 6;
            base += 4;
        }
        dl._VtxWritePtr = v;
        dl._IdxWritePtr = idx;
        dl._VtxCurrentIdx = base;
    }
}

// Other anti-aliased widths above one pixel: a solid core between two fringes
// fading to transparent.
void stroke_with_fringe(ImDrawList& dl, std::span<const ScreenSegment> segments, ImU32 colour,
                        float width) {
    const float fringe = dl._FringeScale;
    const ImU32 clear = colour & ~IM_COL32_A_MASK;
    const ImVec2 uv = dl._Data->TexUvWhitePixel;
    const float inner = (width - fringe) * 0.5f;
    const float outer = inner + fringe;
    constexpr int order[18] = {5, 1, 2, 2, 6, 5, 5, 1, 0, 0, 4, 5, 6, 2, 3, 3, 7, 6};
    for (std::size_t done = 0; done < segments.size(); done += segments_per_reserve) {
        const std::size_t n = std::min(segments_per_reserve, segments.size() - done);
        dl.PrimReserve(static_cast<int>(n * fringed_segment.indices),
                       static_cast<int>(n * fringed_segment.vertices));
        ImDrawVert* v = dl._VtxWritePtr;
        ImDrawIdx* idx = dl._IdxWritePtr;
        unsigned base = dl._VtxCurrentIdx;
        for (const ScreenSegment& s : segments.subspan(done, n)) {
            const SegmentFrame f(s);
            put(v[0], f.a.x + f.nx * outer, f.a.y + f.ny * outer, uv, clear);
            put(v[1], f.a.x + f.nx * inner, f.a.y + f.ny * inner, uv, colour);
            put(v[2], f.a.x - f.nx * inner, f.a.y - f.ny * inner, uv, colour);
            put(v[3], f.a.x - f.nx * outer, f.a.y - f.ny * outer, uv, clear);
            const float out_x = f.mx * outer;
            const float out_y = f.my * outer;
            const float in_x = f.mx * inner;
            const float in_y = f.my * inner;
            put(v[4], f.b.x + out_x, f.b.y + out_y, uv, clear);
            put(v[5], f.b.x + in_x, f.b.y + in_y, uv, colour);
            put(v[6], f.b.x - in_x, f.b.y - in_y, uv, colour);
            put(v[7], f.b.x - out_x, f.b.y - out_y, uv, clear);
            for (int k = 0; k < 18; ++k) idx[k] = static_cast<ImDrawIdx>(base + order[k]);
            v += 8;
            idx += 18;
            base += 8;
        }
        dl._VtxWritePtr = v;
        dl._IdxWritePtr = idx;
        dl._VtxCurrentIdx = base;
    }
}

enum class StrokePath { Textured, Fringed, ThroughAddLine };

// The same choice of path as AddPolyline makes.
StrokePath stroke_path(const ImDrawList& painter, float width_px) {
    const bool anti_aliased = (painter.Flags & ImDrawListFlags_AntiAliasedLines) != 0;
    const float width = std::max(width_px, min_line_px);
    const bool textured =
        anti_aliased && (painter.Flags & ImDrawListFlags_AntiAliasedLinesUseTex) != 0 &&
        painter._FringeScale == 1.0f && width < IM_DRAWLIST_TEX_LINES_WIDTH_MAX &&
        width - static_cast<float>(static_cast<int>(width)) <= whole_width_tolerance;
    if (textured) return StrokePath::Textured;
    if (anti_aliased && width_px > painter._FringeScale) return StrokePath::Fringed;
    return StrokePath::ThroughAddLine;
}

}  // namespace

StrokeSize stroke_size(const ImDrawList& painter, std::size_t count, float width_px) {
    const StrokeSize each =
        stroke_path(painter, width_px) == StrokePath::Textured ? textured_segment : fringed_segment;
    return {each.vertices * count, each.indices * count};
}

void stroke_segments(ImDrawList& painter, std::span<const ScreenSegment> segments,
                     std::uint32_t colour, float width_px) {
    if ((colour & IM_COL32_A_MASK) == 0 || segments.empty()) return;
    const float width = std::max(width_px, min_line_px);
    const StrokePath path = stroke_path(painter, width_px);
    if (path == StrokePath::Textured) {
        stroke_textured(painter, segments, colour, width, static_cast<int>(width));
    } else if (path == StrokePath::Fringed) {
        stroke_with_fringe(painter, segments, colour, width);
    } else {
        for (const ScreenSegment& s : segments) {
            painter.AddLine(ImVec2(s.a.x, s.a.y), ImVec2(s.b.x, s.b.y), colour, width_px);
        }
    }
}

}  // namespace korvalin
