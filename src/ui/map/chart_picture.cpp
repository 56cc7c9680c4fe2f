// One worker at a time paints the newest view asked for; a frame that finds
// it done shows its picture and, when the view has moved on meanwhile, starts
// the next. The worker owns its input: the drawings are shared with it, so
// removing a chart while it is painted frees nothing it reads.

#include "ui/map/chart_picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread_priority.h"

namespace korvalin {

namespace {

// What a picture is painted for: the map's rectangle (pixels) in that view;
// the picture reaches beyond it by the margin.
struct PictureView {
    std::vector<SharedDrawing> drawings;
    MapProjection projection;
    float pixels_per_point = 1.0f;
    ScreenRect rect_px;
};

ScreenRect with_margin(const ScreenRect& r) {
    const double x = (r.right - r.left) * chart_picture_margin;
    const double y = (r.bottom - r.top) * chart_picture_margin;
    return {r.left - x, r.top - y, r.right + x, r.bottom + y};
}

struct PictureJob {
    PictureView view;
    ChartRaster raster;
    std::atomic<bool> done{false};
};

// On the worker's thread: touches nothing but `job`.
void paint(PictureJob& job) {
    try {
        std::vector<const PreparedDrawing*> drawings;
        for (const SharedDrawing& d : job.view.drawings) drawings.push_back(d.get());
        job.raster = paint_chart_lines(drawings, job.view.projection, job.view.pixels_per_point,
                                       with_margin(job.view.rect_px));
    } catch (const std::bad_alloc&) {
        job.raster = {};  // no picture: the chart's lines stay off until the next view
    }
    job.done.store(true, std::memory_order_release);
}

// A picture on the renderer's side.
struct ShownPicture {
    PictureView view;
    int left = 0;  // its pixels on the screen of its view
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Pictures {
    ChartTextureUpload upload;
    ImTextureID texture = 0;  // reused for every picture
    std::optional<ShownPicture> shown;
    std::shared_ptr<PictureJob> running;
};

Pictures& pictures() {
    static Pictures state;
    return state;
}

void start(Pictures& p, PictureView view) {
    p.running = std::make_shared<PictureJob>();
    p.running->view = std::move(view);
    try {
        // Detached: closing the program never waits for a picture.
        std::thread([job = p.running] {
            (void)lower_this_thread_priority();  // the frame goes first
            paint(*job);
        }).detach();
    } catch (const std::system_error&) {  // no thread to be had: paint here
        paint(*p.running);
    }
}

void take_finished(Pictures& p) {
    if (!p.running || !p.running->done.load(std::memory_order_acquire)) return;
    PictureJob& job = *p.running;
    // A picture may come after the renderer has gone.
    if (!job.raster.pixels.empty() && p.upload) p.texture = p.upload(job.raster, p.texture);
    p.shown = ShownPicture{std::move(job.view), job.raster.left, job.raster.top, job.raster.width,
                           job.raster.height};
    p.running.reset();
}

// Where a pixel corner of the picture's view lies on this frame's screen.
ImVec2 relaid(const ShownPicture& shown, const MapProjection& now, float pixels_per_point,
              double x_px, double y_px) {
    const MapProjection& then = shown.view.projection;
    const double then_scale = then.world * then.factor;
    const double mx =
        (x_px / shown.view.pixels_per_point - then.center_x) / then_scale + then.center_mx;
    const double my =
        (y_px / shown.view.pixels_per_point - then.center_y) / then_scale + then.center_my;
    const ScreenPoint p = project_mercator(now, mx, my);
    return ImVec2(p.x * pixels_per_point, p.y * pixels_per_point);
}

// The whole pixels the shown picture moves by to serve this view, when it
// serves it: the same drawings at the same scale, and the map inside the
// moved picture. Rounding moves the chart by at most half a pixel, and keeps
// its lines sharp.
std::optional<ImVec2> whole_pixel_shift(const ShownPicture& shown,
                                        std::span<const SharedDrawing> drawings,
                                        const MapProjection& now, float pixels_per_point,
                                        const ScreenRect& rect_px) {
    const MapProjection& then = shown.view.projection;
    if (!std::ranges::equal(shown.view.drawings, drawings) ||
        shown.view.pixels_per_point != pixels_per_point || then.level != now.level ||
        then.world != now.world || then.factor != now.factor) {
        return std::nullopt;
    }
    const ImVec2 at = relaid(shown, now, pixels_per_point, shown.left, shown.top);
    const double dx = std::round(at.x - shown.left);
    const double dy = std::round(at.y - shown.top);
    const bool inside = rect_px.left >= shown.left + dx && rect_px.top >= shown.top + dy &&
                        rect_px.right <= shown.left + shown.width + dx &&
                        rect_px.bottom <= shown.top + shown.height + dy;
    if (!std::isfinite(dx) || !std::isfinite(dy) || !inside) return std::nullopt;
    return ImVec2(static_cast<float>(dx), static_cast<float>(dy));
}

}  // namespace

void use_chart_textures(ChartTextureUpload upload) {
    Pictures& p = pictures();
    p.upload = std::move(upload);
    p.texture = 0;  // the last renderer's
    p.shown.reset();
}

bool chart_textures_in_use() {
    return static_cast<bool>(pictures().upload);
}

bool chart_picture_pending() {
    return pictures().running != nullptr;
}

void draw_chart_picture(ImDrawList& painter, std::span<const SharedDrawing> drawings,
                        const MapProjection& projection, float pixels_per_point,
                        const ScreenRect& rect_px) {
    Pictures& p = pictures();
    take_finished(p);
    if (drawings.empty()) {
        p.shown.reset();  // nothing to show, and nothing kept alive for it
        return;
    }
    const auto shift = [&] {
        return p.shown
                   ? whole_pixel_shift(*p.shown, drawings, projection, pixels_per_point, rect_px)
                   : std::nullopt;
    };
    std::optional<ImVec2> moved = shift();
    if (!moved && !p.running) {
        start(p, {{drawings.begin(), drawings.end()}, projection, pixels_per_point, rect_px});
        take_finished(p);  // painted here when no thread was to be had
        moved = shift();
    }
    if (!p.shown || p.shown->width == 0 || p.texture == 0) return;
    const ShownPicture& s = *p.shown;
    if (moved) {
        const ImVec2 min(static_cast<float>(s.left) + moved->x,
                         static_cast<float>(s.top) + moved->y);
        painter.AddImage(
            p.texture, min,
            ImVec2(min.x + static_cast<float>(s.width), min.y + static_cast<float>(s.height)));
        return;
    }
    painter.AddImage(p.texture, relaid(s, projection, pixels_per_point, s.left, s.top),
                     relaid(s, projection, pixels_per_point, s.left + s.width, s.top + s.height));
}

}  // namespace korvalin
