#pragma once
// Screen-space geometry of the map painter that needs no painter: which
// segments of a polyline are worth drawing, the hatching of a zone's box, the
// vessel cursor turned by its course. All sizes in screen pixels.

#include <optional>
#include <span>
#include <vector>

#include "map/map_view.h"
#include "map/vessel_model.h"

namespace korvalin {

struct ScreenSegment {
    ScreenPoint a;
    ScreenPoint b;
    friend bool operator==(const ScreenSegment&, const ScreenSegment&) = default;
};

// A point closer than this to the last kept point of a polyline adds nothing
// visible and is skipped (the polyline's last point never is).
inline constexpr float merge_distance_px = 0.5f;

// `rect` grown by `margin` on every side.
ScreenRect grown(const ScreenRect& rect, double margin);

// Where a stroke of `width_px` may still touch `rect`: the half width, the
// anti-aliasing fringe, the painter's half-pixel offset and the merge distance.
ScreenRect stroke_reach(const ScreenRect& rect, float width_px);

// Turns the consecutive screen points of one polyline into the segments worth
// drawing: a segment lying wholly beyond one side of `keep` is dropped, and a
// point within merge_distance_px of the last kept point is skipped. Usage:
// start(first), next(each inner point), finish(last); start again after
// leaving out points that cannot touch `keep`. Segments are written at the
// pointer given to write_to, which must have room for one segment per next()
// and two per finish() made until it is given again; the merge test has no
// branch, as it goes either way at random on a far-out chart.
class SegmentChain {
  public:
    explicit SegmentChain(const ScreenRect& keep)
        : left_(static_cast<float>(keep.left)),
          top_(static_cast<float>(keep.top)),
          right_(static_cast<float>(keep.right)),
          bottom_(static_cast<float>(keep.bottom)) {}

    void write_to(ScreenSegment* out) { out_ = out; }
    ScreenSegment* written_end() const { return out_; }

    void start(ScreenPoint p) {
        pen_ = p;
        pen_code_ = code(p);
        has_skipped_ = false;
    }

    void next(ScreenPoint p) {
        const bool near = near_pen(p);
        const unsigned c = code(p);
        *out_ = {pen_, p};
        out_ += !near & drawable(c);
        skipped_ = p;  // only read while has_skipped_
        has_skipped_ = near;
        pen_.x = near ? pen_.x : p.x;
        pen_.y = near ? pen_.y : p.y;
        pen_code_ = near ? pen_code_ : c;
    }

    void finish(ScreenPoint p) {
        // A tiny closed loop must not shrink to a zero-length segment, which
        // draws nothing where the loop drew a dot.
        if (has_skipped_ && p.x == pen_.x && p.y == pen_.y) line_to(skipped_);
        line_to(p);
    }

  private:
    static constexpr unsigned beyond_left = 1;
    static constexpr unsigned beyond_right = 2;
    static constexpr unsigned beyond_top = 4;
    static constexpr unsigned beyond_bottom = 8;
    static constexpr unsigned not_a_number = 16;

    unsigned code(ScreenPoint p) const {
        if (p.x != p.x || p.y != p.y) return not_a_number | 15u;
        return (p.x < left_ ? beyond_left : 0u) | (p.x > right_ ? beyond_right : 0u) |
               (p.y < top_ ? beyond_top : 0u) | (p.y > bottom_ ? beyond_bottom : 0u);
    }

    // Whether the segment from the pen to a point of this code may show.
    bool drawable(unsigned c) const {
        return (c & pen_code_) == 0 && ((c | pen_code_) & not_a_number) == 0;
    }

    bool near_pen(ScreenPoint p) const {
        const float dx = p.x - pen_.x;
        const float dy = p.y - pen_.y;
        return dx * dx + dy * dy < merge_distance_px * merge_distance_px;
    }

    void line_to(ScreenPoint p) {
        const unsigned c = code(p);
        if (drawable(c)) *out_++ = {pen_, p};
        pen_ = p;
        pen_code_ = c;
        has_skipped_ = false;
    }

    float left_;
    float top_;
    float right_;
    float bottom_;
    ScreenSegment* out_ = nullptr;
    ScreenPoint pen_;
    unsigned pen_code_ = 0;
    ScreenPoint skipped_;
    bool has_skipped_ = false;
};

// The segments worth drawing of a whole polyline (see SegmentChain), appended to `out`.
void append_visible_chain(std::span<const ScreenPoint> points, const ScreenRect& keep,
                          std::vector<ScreenSegment>& out);

inline constexpr float hatch_spacing_pt = 12.0f;  // horizontally between hatch lines

// A zone's screen bounding box: left, bottom and the size, y downwards.
struct HatchBox {
    float left = 0.0f;
    float bottom = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// The 45° hatch lines rising to the right over `box`, `spacing` apart
// horizontally, for t = -height, -height + spacing, ... while t <= width.
// Lines that cannot meet `visible` are left out, so a zone far larger than the
// screen costs only what shows.
std::vector<ScreenSegment> hatch_segments(const HatchBox& box, float spacing,
                                          const ScreenRect& visible);

// The vessel model turned clockwise by the course (up points to the course;
// no course: unturned), scaled by `scale` pixels per point and placed at `centre`.
std::vector<ScreenPoint> turn_vessel_model(std::span<const VesselPoint> model,
                                           std::optional<float> course_deg, ScreenPoint centre,
                                           float scale);

}  // namespace korvalin
