/*
 * Paints the icon pixel by pixel, back to front, into a buffer that make_app_icon owns and
 * returns. Every shape ends in Canvas::put, which replaces the pixel instead of blending it, so
 * where shapes overlap the later call wins and the order of calls in make_app_icon is part of the
 * picture. The background comes first because it sets every pixel of the image. Coordinates are
 * plain pixels on the 64 by 64 grid, with y growing downwards.
 */
#include "app/app_icon.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace korvalin {

namespace {

struct Rgba {
    std::uint8_t r, g, b, a = 255;
};

struct Pixel {
    int x, y;
};

// Holds only a reference, so the image must outlive the canvas and keep its size while it is drawn
// on.
class Canvas {
public:
    explicit Canvas(RgbaImage& image) : image_(image) {}

    void put(int x, int y, Rgba c) {
        // Pixels outside the image are dropped here, so the shapes above this level need no
        // clipping of their own.
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
        std::uint8_t* p = &image_.pixels[static_cast<std::size_t>(y * image_.width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }

    // Both corners included.
    void fill_rect(int x0, int y0, int x1, int y1, Rgba c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(x, y, c);
    }

    // A filled disc by the circle equation: radius 2 sets 13 pixels, as (2, 0) gives 4 and passes
    // while (2, 1) gives 5 and does not.
    void brush(int cx, int cy, int radius, Rgba c) {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius) put(cx + dx, cy + dy, c);
    }

    // Integer Bresenham from a to b, both ends included, the brush at every step.
    void thick_line(Pixel a, Pixel b, int radius, Rgba c) {
        const int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
        // dy is kept negative, so err can hold the balance of both axes in one sum.
        const int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
        int err = dx + dy;
        int x = a.x, y = a.y;
        for (;;) {
            brush(x, y, radius, c);
            if (x == b.x && y == b.y) break;
            // Both tests use this one value, so a step may move along both axes. From (12, 21) to
            // (20, 15), dx is 8, dy -6 and err 2; e2 is 4, both tests pass, and the first step
            // goes to (13, 20).
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }

    void thick_polyline(std::initializer_list<Pixel> vertices, int radius, Rgba c) {
        // A closed outline has to repeat its first vertex at the end; a single vertex draws
        // nothing.
        for (auto it = vertices.begin(); it + 1 < vertices.end(); ++it)
            thick_line(*it, *(it + 1), radius, c);
    }

private:
    RgbaImage& image_;
};

void paint_sky_and_wave(Canvas& canvas) {
    constexpr Rgba wave{20, 155, 220, 180};
    for (int y = 0; y < app_icon_size; ++y) {
        const float t = static_cast<float>(y) / 63.0f;
        const float s = 1.0f - t;
        const Rgba sky{static_cast<std::uint8_t>(6.0f + 8.0f * s),
                       static_cast<std::uint8_t>(28.0f + 30.0f * s),
                       static_cast<std::uint8_t>(58.0f + 70.0f * s)};
        for (int x = 0; x < app_icon_size; ++x) {
            // The height depends on the row as well as the column, so the band is not exactly
            // three rows thick: in column 0 it covers rows 54 to 57.
            const float w = 47.0f + 8.0f * t +
                            2.0f * std::sin(5.0f * static_cast<float>(x) / 63.0f + 2.0f * t);
            const int crest = static_cast<int>(w);
            canvas.put(x, y, std::abs(y - crest) <= 1 ? wave : sky);
        }
    }
}

}  // namespace

RgbaImage make_app_icon() {
    RgbaImage image{app_icon_size, app_icon_size,
                    std::vector<std::uint8_t>(app_icon_size * app_icon_size * 4)};
    Canvas canvas(image);
    constexpr Rgba land{100, 210, 95};
    constexpr Rgba water{30, 180, 230};
    constexpr Rgba hull_shadow{13, 96, 150};
    constexpr Rgba white{245, 250, 255};
    constexpr Rgba signal{250, 180, 35};

    paint_sky_and_wave(canvas);
    canvas.thick_polyline({{12, 21}, {20, 15}, {31, 13}, {44, 18}, {53, 27}, {57, 37}}, 3, land);
    canvas.fill_rect(20, 39, 48, 45, water);
    canvas.thick_polyline({{20, 45}, {46, 45}, {41, 50}, {25, 50}}, 2, hull_shadow);
    canvas.fill_rect(29, 30, 40, 39, white);
    canvas.fill_rect(33, 26, 36, 31, white);
    canvas.fill_rect(43, 25, 46, 40, white);
    canvas.thick_polyline({{14, 42}, {21, 34}, {27, 38}}, 3, white);
    // A disc of radius 4 over the start of the white line, whose round end there has radius 3 and
    // is covered whole.
    for (int y = 0; y < app_icon_size; ++y)
        for (int x = 0; x < app_icon_size; ++x)
            if ((x - 14) * (x - 14) + (y - 42) * (y - 42) <= 16) canvas.put(x, y, water);

    canvas.fill_rect(48, 9, 53, 14, signal);
    canvas.fill_rect(55, 16, 60, 21, signal);
    canvas.put(53, 15, signal);
    canvas.fill_rect(52, 16, 54, 16, signal);
    canvas.fill_rect(51, 17, 55, 17, signal);
    canvas.fill_rect(52, 18, 54, 18, signal);
    canvas.put(53, 19, signal);
    canvas.thick_polyline({{48, 21}, {45, 25}, {43, 30}}, 2, signal);
    canvas.thick_polyline({{53, 28}, {57, 36}, {49, 36}, {53, 28}}, 2, signal);
    canvas.fill_rect(52, 31, 54, 34, signal);
    return image;
}

}  // namespace korvalin
