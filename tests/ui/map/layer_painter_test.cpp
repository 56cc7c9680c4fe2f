// The map layers painted into a real ImGui draw list: what is drawn, in which
// colour and order, and that the fast line path paints the same picture as
// drawing every segment with AddLine.

#include "ui/map/layer_painter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "geo/geodesy.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

constexpr GeoPoint centre{56.2965, 43.9361};
// At scale 1 this lies inside the 1440 x 900 image of Coverage. At scale 1.5 the right and bottom
// parts fall outside it, for both of the pictures compared.
constexpr ScreenRect map_rect{100.0, 50.0, 1400.0, 850.0};  // points, at content scale 1

// The default view has the light backdrop, where the warning's amber is darker.
constexpr ImU32 vessel_blue = rgb(15, 85, 200);
constexpr ImU32 vessel_amber = rgb(180, 83, 9);

// The match is exact, alpha included. Vertices on the outer edge of an anti-aliased shape have
// alpha 0 and are therefore not counted, so a result above 0 means that the colour itself was
// drawn.
int vertices_of(ImU32 colour) {
    int count = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) count += v.col == colour;
    }
    return count;
}

// Counts the vertices of all lists, whatever their colour; 0 also when no frame has been rendered.
int all_vertices() {
    const ImDrawData* data = ImGui::GetDrawData();
    return data ? data->TotalVtxCount : 0;
}

// Where in painting order a vertex of `colour` is first used; -1 when never.
int first_painted(ImU32 colour) {
    // Follows the commands and their indices rather than the vertex buffer, because triangles are
    // painted in index order. The result is a place in one list's index buffer, so two results can
    // be compared only when both colours are in the same list.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                const unsigned i = cmd.IdxOffset + k;
                if (list->VtxBuffer[list->IdxBuffer[i] + cmd.VtxOffset].col == colour) {
                    return static_cast<int>(i);
                }
            }
        }
    }
    return -1;
}

// The topmost run holding `needle`: a map text is drawn over copies of itself
// in the backdrop's colour, its halo.
std::optional<DrawnText> label(std::string_view needle) {
    // The runs given by drawn_texts hold no spaces, so the wanted text has to lose its own before
    // the search.
    std::string wanted(needle);
    std::erase(wanted, ' ');
    std::optional<DrawnText> found;
    for (const DrawnText& run : drawn_texts()) {
        // No early return: a later run lies on top, so the last match is the text itself and the
        // ones before it are its halo.
        if (run.text.find(wanted) != std::string::npos) found = run;
    }
    return found;
}

// The first run will do here, since the copies that make the halo have the backdrop's colour and
// do not match.
std::optional<DrawnText> text_in(ImU32 colour) {
    for (const DrawnText& t : drawn_texts()) {
        if (t.colour == colour) return t;
    }
    return std::nullopt;
}

// The pixels each colour paints at least half opaque: triangles sampled at
// pixel centres, vertex alpha interpolated and the atlas texel (baked line
// profiles, the white pixel) taken nearest, inside each command's clip rectangle.
// Opacity is relative to the colour's own alpha, so a half-transparent line
// paints the same pixels as an opaque one.
class Coverage {
  public:
    // Reads the draw data of the last frame, so an object has to be made after its own frame and
    // before the next one. The pixels are worked out here at once and stay valid when further
    // frames are drawn.
    Coverage() {
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas_, &atlas_width_, &atlas_height_);
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) add(*data->CmdLists[l]);
    }

    // Pixels of this picture with no pixel of the same colour within `radius`
    // pixels (horizontally and vertically) in `other`.
    int strays_from(const Coverage& other, int radius) const {
        // The count goes one way: it finds what this picture has and the other lacks. The tests
        // call it both ways, since a picture with lines missing would have no strays of its own.
        int strays = 0;
        for (const auto& [colour, mine] : pixels_) {
            // Colours are compared separately. When the other picture does not have this colour at
            // all, near stays false and each of its pixels is a stray.
            const auto found = other.pixels_.find(colour);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (!mine[y * width + x]) continue;
                    bool near = false;
                    // Radius 0 looks at the same pixel alone, radius 1 at the 3 x 3 pixels around
                    // it. The search stops at the first hit.
                    for (int dy = -radius; dy <= radius && !near && found != other.pixels_.end();
                         ++dy) {
                        for (int dx = -radius; dx <= radius && !near; ++dx) {
                            const int nx = x + dx;
                            const int ny = y + dy;
                            near = nx >= 0 && ny >= 0 && nx < width && ny < height &&
                                   found->second[ny * width + nx];
                        }
                    }
                    strays += !near;
                }
            }
        }
        return strays;
    }

    // A pixel painted in two colours counts twice. The tests use the sum to make sure that the
    // picture is not empty, as two empty pictures would agree on everything.
    std::size_t covered() const {
        std::size_t n = 0;
        for (const auto& entry : pixels_)
            n += std::count(entry.second.begin(), entry.second.end(), 1);
        return n;
    }

  private:
    // The part of the screen that is sampled, from its top left corner; whatever lies beyond is
    // left out.
    static constexpr int width = 1440;
    static constexpr int height = 900;

    // Twice the signed area of the triangle a, b, (x, y); the sign tells on which side of the line
    // from a to b the point lies. For a = (0, 0), b = (10, 0) and the point (0, 10) it is 10 * 10
    // - 0 * 0 = 100.
    static float edge(ImVec2 a, ImVec2 b, float x, float y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }

    void add(const ImDrawList& list) {
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Three indices make a triangle. Adding 2 to k, rather than taking it from the
            // unsigned ElemCount, keeps an empty command from wrapping round to a huge count.
            for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) {
                const ImDrawVert* v[3];
                for (unsigned j = 0; j < 3; ++j) {
                    v[j] = &list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + k + j] + cmd.VtxOffset];
                }
                fill(*v[0], *v[1], *v[2], cmd.ClipRect);
            }
        }
    }

    float texel_alpha(float u, float v) const {
        // A coordinate of exactly 1.0 would give a column one past the last, so the result is held
        // inside the atlas.
        const int x = std::clamp(static_cast<int>(u * atlas_width_), 0, atlas_width_ - 1);
        const int y = std::clamp(static_cast<int>(v * atlas_height_), 0, atlas_height_ - 1);
        // Four bytes to a texel, with the alpha last.
        return atlas_[(y * atlas_width_ + x) * 4 + 3] / 255.0f;
    }

    void fill(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, ImVec4 clip) {
        // The area keeps its sign. Dividing by it makes the three weights positive inside the
        // triangle whichever way round its corners go.
        const float area = edge(a.pos, b.pos, c.pos.x, c.pos.y);
        // A triangle without area covers nothing and would divide by zero below.
        if (area == 0.0f) return;
        const auto alpha = [](const ImDrawVert& v) {
            return static_cast<float>(v.col >> IM_COL32_A_SHIFT);
        };
        // The strongest corner stands for the colour's own alpha. Corners on a soft edge have
        // alpha 0 and fade from there.
        const float full = std::max({alpha(a), alpha(b), alpha(c)});
        if (full == 0.0f) return;
        // The key has full alpha, so soft edges go to the same image as the shape they belong to,
        // and a half-transparent colour is kept apart from others by its hue alone. The first
        // corner's hue is taken for the whole triangle.
        std::vector<char>& image = pixels_[a.col | IM_COL32_A_MASK];
        // The image is made when a colour first appears; a later triangle adds to it and clears
        // nothing.
        if (image.empty()) image.assign(width * height, 0);
        const float min_x = std::min({a.pos.x, b.pos.x, c.pos.x});
        const float min_y = std::min({a.pos.y, b.pos.y, c.pos.y});
        const float max_x = std::max({a.pos.x, b.pos.x, c.pos.x});
        const float max_y = std::max({a.pos.y, b.pos.y, c.pos.y});
        // The pixels to try are those in the triangle's bounding box, the clip rectangle and the
        // image at once. This also keeps the index into the image within range.
        const int x0 = static_cast<int>(std::max({std::floor(min_x), std::floor(clip.x), 0.0f}));
        const int y0 = static_cast<int>(std::max({std::floor(min_y), std::floor(clip.y), 0.0f}));
        const int x1 =
            static_cast<int>(std::min({std::ceil(max_x), std::ceil(clip.z), float{width}}));
        const int y1 =
            static_cast<int>(std::min({std::ceil(max_y), std::ceil(clip.w), float{height}}));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const float px = x + 0.5f;
                const float py = y + 0.5f;
                // The share of each corner at the pixel's centre; the three add up to 1. With
                // corners (0, 0), (10, 0), (0, 10) and pixel (2, 3), whose centre is (2.5, 3.5),
                // they are 0.40, 0.25 and 0.35.
                const float wa = edge(b.pos, c.pos, px, py) / area;
                const float wb = edge(c.pos, a.pos, px, py) / area;
                const float wc = edge(a.pos, b.pos, px, py) / area;
                // A negative share means the centre is outside. A centre right on an edge counts
                // for both triangles that meet there, which changes nothing, as a pixel is only
                // set to 1.
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
                const float u = wa * a.uv.x + wb * b.uv.x + wc * c.uv.x;
                const float v = wa * a.uv.y + wb * b.uv.y + wc * c.uv.y;
                // With the shares 0.40, 0.25 and 0.35, corner alphas 128, 128 and 0 and an opaque
                // texel, this is 83.2 / 128 = 0.65, so the pixel counts as painted.
                const float opacity =
                    (wa * alpha(a) + wb * alpha(b) + wc * alpha(c)) / full * texel_alpha(u, v);
                if (opacity >= 0.5f) image[y * width + x] = 1;
            }
        }
    }

    // Points into ImGui's font atlas, which owns the memory; it is read only while the constructor
    // runs.
    unsigned char* atlas_ = nullptr;
    int atlas_width_ = 0;
    int atlas_height_ = 0;
    // One image per colour, row by row, with 1 for a painted pixel.
    std::map<ImU32, std::vector<char>> pixels_;
};

// Random walks of 2 .. 20 m steps over 4 x 3 km around the centre, in four
// colours and three widths.
DxfDrawing random_chart(unsigned seed, int count) {
    // The generator starts from the given seed at each call, so a failing chart can be drawn
    // again.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // A degree of longitude shrinks with the cosine of the latitude: at 56.3 degrees it is about
    // 61.8 km against 111.3 km for latitude. Without this the chart would be squeezed from east to
    // west.
    const double m_per_deg_lat = 111320.0;
    const double m_per_deg_lon = m_per_deg_lat * std::cos(centre.lat * std::numbers::pi / 180.0);
    // The last colour is half transparent, so the comparison covers blended lines as well.
    const RgbaColor colours[] = {
        {230, 30, 30, 255}, {30, 160, 30, 255}, {30, 30, 230, 255}, {200, 160, 0, 128}};
    const float widths[] = {1.0f, 2.0f, 1.43f};
    DxfDrawing drawing;
    for (int i = 0; i < count; ++i) {
        std::vector<GeoPoint> line;
        double north = (unit(random) - 0.5) * 3000.0;
        double east = (unit(random) - 0.5) * 4000.0;
        double heading = unit(random) * 2.0 * std::numbers::pi;
        // 51 positions make 50 steps, at most 1 km of line.
        for (int k = 0; k < 51; ++k) {
            line.push_back({centre.lat + north / m_per_deg_lat, centre.lon + east / m_per_deg_lon});
            // A turn of at most 0.4 radians either way gives smooth bends, like those of a depth
            // contour, rather than a tangle of sharp corners.
            heading += (unit(random) - 0.5) * 0.8;
            const double step = 2.0 + unit(random) * 18.0;
            north += std::cos(heading) * step;
            east += std::sin(heading) * step;
        }
        // Four colours and three widths have no common divisor, so twelve lines in a row show each
        // pair of them once.
        add_polyline(drawing, "0", line, colours[i % 4], widths[i % 3]);
    }
    return drawing;
}

class LayerPainterTest : public UiTest {
  protected:
    // Big charts need more than 65536 vertices per list, as the OpenGL backend allows.
    void SetUp() override {
        UiTest::SetUp();
        // With this flag ImGui starts a command with a VtxOffset of its own when 16-bit indices
        // run out. That is why first_painted and Coverage add the offset to each index.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }

    void TearDown() override {
        // Some tests change the scale, and the next one expects to start from 1.
        set_ui_scale(1.0f);
        UiTest::TearDown();
    }

    // One whole frame with these layers. Its draw data stays readable through the helpers above
    // until the next frame.
    void paint(const MapLayers& layers) {
        draw_frame([&](ImDrawList& dl) { draw_layers(dl, view, map_rect, layers); });
    }

    // The way the painter avoids: every segment through AddLine.
    void paint_every_segment(const DxfDrawing& drawing) {
        draw_frame([&](ImDrawList& dl) {
            const float scale = ui_scale();
            // project gives points while AddLine takes pixels, hence the scale. The fast path has
            // to end up at the same pixels.
            const auto pixel = [&](GeoPoint p) {
                const ScreenPoint s = project(view, map_rect, p);
                return ImVec2(s.x * scale, s.y * scale);
            };
            // The same clip as the map's. Without it, segments outside the map would be painted
            // here and count as strays.
            dl.PushClipRect(
                ImVec2(pt(static_cast<float>(map_rect.left)), pt(static_cast<float>(map_rect.top))),
                ImVec2(pt(static_cast<float>(map_rect.right)),
                       pt(static_cast<float>(map_rect.bottom))),
                true);
            for (const DxfPolyline& line : drawing.polylines) {
                const ImU32 colour =
                    IM_COL32(line.color.r, line.color.g, line.color.b, line.color.a);
                const std::span<const GeoPoint> points = polyline_points(drawing, line);
                for (std::size_t i = 1; i < points.size(); ++i) {
                    // Each segment is a line by itself, without joints to its neighbours, and
                    // costs its own vertices even when it is shorter than a pixel.
                    dl.AddLine(pixel(points[i - 1]), pixel(points[i]), colour, pt(line.width));
                }
            }
            dl.PopClipRect();
        });
    }

    // In points, which are pixels at scale 1, the scale of the tests that compare this with drawn
    // vertices.
    ImVec2 at(GeoPoint p) const {
        const ScreenPoint s = project(view, map_rect, p);
        return ImVec2(s.x, s.y);
    }

    // The defaults of MapView with the centre moved to the test area; tests that need another zoom
    // set it themselves.
    MapView view = [] {
        MapView v;
        v.map_center = centre;
        return v;
    }();
};

TEST_F(LayerPainterTest, FastLinesPaintTheSamePictureAsEverySegment) {
    // 300 lines of 50 steps: 15,000 segments for the slow way to draw.
    const DxfDrawing chart = random_chart(3, 300);
    const PreparedDrawing prepared = prepare_drawing(chart);
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
    MapLayers layers;
    layers.drawings = visible;
    // Where no step is under half a pixel the pictures must be the same pixels.
    // Merging moves a line by up to half a pixel, so a painted pixel may move
    // by one; where whole polylines shrink to a few pixels, sub-pixel segments
    // drawn one by one are slivers that pixel centres hit or miss, and a pixel
    // may move by two.
    struct Case {
        const char* name;
        GeoPoint centre;
        float zoom;
        float scale;
        int tolerance_px;
    };
    const Case cases[] = {
        {"zoomed in", centre, 120000.0f, 1.0f, 0},
        {"half off the map", {56.305, 43.96}, 30000.0f, 1.0f, 0},
        {"whole chart", centre, 12000.0f, 1.0f, 1},
        {"whole chart on a 150 % screen", centre, 8000.0f, 1.5f, 1},
        {"shrunk to a few pixels", centre, 250.0f, 1.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_ui_scale(c.scale);
        view.map_center = c.centre;
        view.zoom = c.zoom;
        paint(layers);
        // Taken before the second frame is painted, which replaces the draw data that this reads.
        const Coverage fast;
        const int fast_vertices = all_vertices();
        paint_every_segment(chart);
        const Coverage every;
        const int every_vertices = all_vertices();

        // Keeps the comparison from passing on two blank pictures.
        ASSERT_GT(every.covered(), 100u);
        EXPECT_EQ(fast.strays_from(every, c.tolerance_px), 0);
        EXPECT_EQ(every.strays_from(fast, c.tolerance_px), 0);
        // Equal pixels alone would not show that anything was saved; fewer vertices do.
        EXPECT_LT(fast_vertices, every_vertices);
    }
}

TEST_F(LayerPainterTest, APolylineFarOffTheMapEmitsNothing) {
    const ImU32 far_colour = rgb(1, 2, 3);
    const ImU32 near_colour = rgb(4, 5, 6);
    DxfDrawing chart;
    // One degree of longitude is about 62 km here, far beyond the map's edge.
    const GeoPoint far_line[] = {{centre.lat, centre.lon + 1.0},
                                 {centre.lat + 0.01, centre.lon + 1.01}};
    add_polyline(chart, "0", far_line, {1, 2, 3, 255}, 1.0f);
    // The near line shows that the chart was painted at all; without it an empty frame would pass
    // as well.
    const GeoPoint near_line[] = {{centre.lat - 0.01, centre.lon - 0.01},
                                  {centre.lat + 0.01, centre.lon + 0.01}};
    add_polyline(chart, "0", near_line, {4, 5, 6, 255}, 1.0f);
    const PreparedDrawing prepared = prepare_drawing(chart);
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
    MapLayers layers;
    layers.drawings = visible;
    paint(layers);
    EXPECT_EQ(vertices_of(far_colour), 0);
    EXPECT_GT(vertices_of(near_colour), 0);
}

TEST_F(LayerPainterTest, LayersArePaintedInOrder) {
    // The layers are given colours that differ from one another where the test can choose them,
    // because the colour is what tells them apart in the finished list.
    RegionOverlay overlay;
    overlay.lines = {{"",
                      {{centre.lat, centre.lon - 0.01}, {centre.lat, centre.lon + 0.01}},
                      OverlayLineKind::Border}};
    DxfDrawing chart;
    // Ends at the same place as the overlay's line but starts a little further north, so the two
    // cross the map close together.
    const GeoPoint chart_line[] = {{centre.lat + 0.001, centre.lon - 0.01},
                                   {centre.lat, centre.lon + 0.01}};
    add_polyline(chart, "0", chart_line, {1, 2, 3, 255}, 1.0f);
    const PreparedDrawing prepared = prepare_drawing(chart);
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
    const GeoPoint a{centre.lat + 0.001, centre.lon - 0.002};
    const GeoPoint b{centre.lat - 0.001, centre.lon + 0.002};
    const Zone zones[] = {
        {1, "Зона", {a, {a.lat, b.lon}, b, {b.lat, a.lon}, a}, false, {4, 5, 6, 255}, false}};
    // One position is enough for a zone still being drawn, while a finished one needs two.
    const Zone unfinished{2, "", {a}, true, default_hatch_color, false};
    const Waypoint waypoints[] = {{3, "Точка", "", centre}};
    const TrackPolyline tracks[] = {{"", {a, b}, {7, 8, 9, 255}}};
    GpsState gps;
    // Set together with a reliable verdict, as the vessel is not drawn without both.
    gps.position = b;
    const GpsHealth health{"", "", true, HealthLevel::Ok};
    const VesselModel model = default_vessel_model();

    MapLayers layers;
    layers.overlay_enabled = true;
    layers.overlay = &overlay;
    layers.drawings = visible;
    layers.zones = zones;
    layers.unfinished_zone = &unfinished;
    layers.waypoints = waypoints;
    layers.ruler_start = a;
    layers.ruler_end = b;
    layers.tracks = tracks;
    layers.history_marker = centre;
    layers.gps = &gps;
    layers.health = &health;
    layers.vessel = &model;
    paint(layers);

    const ImU32 bottom_to_top[] = {rgb(165, 165, 165), rgb(1, 2, 3),       rgb(4, 5, 6),
                                   rgb(255, 235, 130), rgb(255, 100, 100), rgb(120, 255, 180),
                                   rgb(7, 8, 9),       rgb(255, 128, 0),   vessel_blue};
    // first_painted gives -1 for a colour that was not drawn, and -1 is not greater than this
    // start. A missing layer therefore fails as surely as one out of order.
    int previous = -1;
    for (const ImU32 colour : bottom_to_top) {
        SCOPED_TRACE(colour);
        const int painted = first_painted(colour);
        // Compares where each colour first appears, so a layer may go on painting after the next
        // one has begun.
        EXPECT_GT(painted, previous);
        previous = painted;
    }
}

TEST_F(LayerPainterTest, OverlayIsDrawnOnlyWhenEnabled) {
    RegionOverlay overlay;
    overlay.lines = {
        {"",
         {{centre.lat, centre.lon - 0.01}, {centre.lat, centre.lon + 0.01}},
         OverlayLineKind::Border},
        {"",
         {{centre.lat - 0.01, centre.lon}, {centre.lat + 0.01, centre.lon}},
         OverlayLineKind::Water},
    };
    overlay.cities = {{"Бор", {centre.lat - 0.001, centre.lon + 0.001}}};
    // The same overlay is given both times; the switch alone decides whether it is drawn.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        MapLayers layers;
        layers.overlay_enabled = enabled;
        layers.overlay = &overlay;
        paint(layers);
        // Grey is the border and blue the water, so the switch is checked for both kinds of line
        // and, below, for the city's name.
        EXPECT_EQ(vertices_of(rgb(165, 165, 165)) > 0, enabled);
        EXPECT_EQ(vertices_of(rgb(70, 150, 240)) > 0, enabled);
        const auto city = label("Бор");
        EXPECT_EQ(city.has_value(), enabled);
        if (city) {
            // Left-bottom corner at p + (6, -6); slate, as the light grey of the
            // dark backdrop does not show on the light one.
            const ImVec2 p = at(overlay.cities[0].position);
            EXPECT_EQ(city->colour, rgb(71, 85, 105));
            EXPECT_NEAR(city->min.x, p.x + 6.0f, 2.0f);
            EXPECT_LE(city->max.y, p.y - 6.0f + 0.5f);
            EXPECT_GT(city->max.y, p.y - 6.0f - 5.0f);
        }
    }
}

TEST_F(LayerPainterTest, ZonesNeedTwoPositionsAndHatchingNeedsMore) {
    const GeoPoint a{centre.lat + 0.001, centre.lon - 0.002};
    const GeoPoint b{centre.lat - 0.001, centre.lon + 0.002};
    // The first position is repeated at the end, so the ring has five positions for four corners.
    const std::vector<GeoPoint> ring = {a, {a.lat, b.lon}, b, {b.lat, a.lon}, a};
    struct Case {
        const char* name;
        std::vector<GeoPoint> points;
        bool hatched;
        RgbaColor colour;
        bool outline;
        ImU32 hatch;  // 0: none expected
    };
    // The hatch has an alpha of 150 whatever the zone's own. The zone's alpha darkens its hue
    // instead: at 128 the red of 200 becomes 200 * 128 / 255, about 100, and the 40 becomes 20.
    const Case cases[] = {
        {"square", ring, true, {200, 40, 40, 255}, true, rgb(200, 40, 40, 150)},
        {"square without hatching", ring, false, {200, 40, 40, 255}, true, 0},
        {"half-transparent square", ring, true, {200, 40, 40, 128}, true, rgb(100, 20, 20, 150)},
        {"two positions", {a, b}, true, {200, 40, 40, 255}, true, 0},
        {"one position", {a}, true, {200, 40, 40, 255}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Zone zones[] = {{1, "Запретная", c.points, c.hatched, c.colour, false}};
        MapLayers layers;
        layers.zones = zones;
        paint(layers);
        // Unlike the hatch, the outline keeps the zone's alpha, so the two can be told apart by
        // their packed colour.
        const ImU32 outline = rgb(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
        EXPECT_EQ(vertices_of(outline) > 0, c.outline);
        // The name comes and goes with the outline: a zone of one position shows neither.
        EXPECT_EQ(find_text("Запретная").has_value(), c.outline);
        if (c.hatch != 0) {
            EXPECT_GT(vertices_of(c.hatch), 0);
        } else {
            // The cases that expect no hatch share one colour, so this is the hatch they would
            // have shown.
            EXPECT_EQ(vertices_of(rgb(200, 40, 40, 150)), 0);
        }
    }
}

// A ring of `count` positions round `middle` (pixels), `radius_px` from it;
// every odd position `spike_px` further out.
std::vector<GeoPoint> painter_ring(const MapView& view, ImVec2 middle, int count, float radius_px,
                                   float spike_px) {
    // The shape is laid out on the screen and turned back into positions, so its size in pixels is
    // known whatever the zoom. It has to be drawn with the same view it was made with.
    std::vector<GeoPoint> ring;
    for (int i = 0; i < count; ++i) {
        // The angle stops one step short of the full turn, so the last position does not repeat
        // the first. Spikes alternate across the closing point only when the count is even.
        const double angle = 2.0 * std::numbers::pi * i / count;
        const double r = radius_px + (i % 2 == 1 ? spike_px : 0.0f);
        const ScreenPoint p{static_cast<float>(middle.x + r * std::cos(angle)),
                            static_cast<float>(middle.y + r * std::sin(angle))};
        ring.push_back(unproject(view, map_rect, p));
    }
    return ring;
}

// Long outlines are stroked in pieces; where they meet, and where the ring
// closes, the corners must be joined as a ring stroked whole joins them.
TEST_F(LayerPainterTest, AnOutlineInPiecesPaintsTheSamePixelsAsTheWholeRing) {
    // The middle of map_rect. With a radius of 380 and spikes of 3 the ring stays 17 points inside
    // the top and bottom edges, so the clip cuts nothing off.
    const ImVec2 middle(750.0f, 450.0f);
    struct Case {
        const char* name;
        int count;
        float spike_px;  // sharp corners at every position where the pieces may meet
        bool selected;
        bool first_repeated;
    };
    // The third case starts with 601 positions and overwrites the last with the first. That leaves
    // 600 different ones, so the spikes still alternate where the ring closes.
    const Case cases[] = {
        {"star", 600, 3.0f, false, false},
        {"selected star", 600, 3.0f, true, false},
        {"star with its first position repeated", 601, 3.0f, false, true},
    };
    const RgbaColor colour{200, 40, 40, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GeoPoint> ring = painter_ring(view, middle, c.count, 380.0f, c.spike_px);
        if (c.first_repeated) ring.back() = ring.front();
        const Zone zones[] = {{1, "", ring, false, colour, c.selected}};
        MapLayers layers;
        layers.zones = zones;
        paint(layers);
        const Coverage pieces;

        draw_frame([&](ImDrawList& dl) {
            // The reference is the whole ring in one call, which joins the corners all the way
            // round.
            std::vector<ImVec2> whole;
            for (const GeoPoint& p : ring) whole.push_back(at(p));
            // The closed flag already leads from the last position to the first. A repeated one
            // would add a segment without length and spoil the joint.
            if (c.first_repeated) whole.pop_back();
            dl.PushClipRect(ImVec2(100.0f, 50.0f), ImVec2(1400.0f, 850.0f), true);
            // A selected zone has an outline twice as wide, 3 points against 1.5, and the joints
            // grow with it.
            dl.AddPolyline(whole.data(), static_cast<int>(whole.size()),
                           rgb(colour.r, colour.g, colour.b), ImDrawFlags_Closed,
                           c.selected ? 3.0f : 1.5f);
            dl.PopClipRect();
        });
        const Coverage whole;
        ASSERT_GT(whole.covered(), 1000u);
        // No tolerance: a gap or a blunt corner at a single joint is enough to fail.
        EXPECT_EQ(whole.strays_from(pieces, 0), 0);
        EXPECT_EQ(pieces.strays_from(whole, 0), 0);
    }
}

// AddPolyline takes buffers on the stack by the point count: a zone this long
// stroked whole overflowed it at the first frame.
TEST_F(LayerPainterTest, AZoneOfAQuarterMillionPositionsIsDrawnWithoutCrashing) {
    const ImVec2 middle(750.0f, 450.0f);
    const RgbaColor colour{30, 90, 200, 255};
    // The circle is about 1885 pixels round, so more than a hundred positions fall on each pixel
    // and the painter has to cope with steps far shorter than one.
    const Zone zones[] = {
        {1, "", painter_ring(view, middle, 220000, 300.0f, 0.0f), false, colour, false}};
    MapLayers layers;
    layers.zones = zones;
    paint(layers);
    const Coverage long_ring;

    // The same circle of fewer positions, stroked whole.
    draw_frame([&](ImDrawList& dl) {
        std::vector<ImVec2> circle;
        // 2200 positions lie about 0.86 pixels apart, close enough to look like the same circle
        // and few enough to stroke in one call.
        for (const GeoPoint& p : painter_ring(view, middle, 2200, 300.0f, 0.0f)) {
            circle.push_back(at(p));
        }
        dl.AddPolyline(circle.data(), static_cast<int>(circle.size()), rgb(30, 90, 200),
                       ImDrawFlags_Closed, 1.5f);
    });
    const Coverage circle;
    ASSERT_GT(circle.covered(), 1000u);
    // One pixel is allowed, since the two circles have different corners and are not the same
    // shape to the last fraction.
    EXPECT_EQ(long_ring.strays_from(circle, 1), 0);
    EXPECT_EQ(circle.strays_from(long_ring, 1), 0);
}

TEST_F(LayerPainterTest, WaypointCommentShowsOnlyWhenItHasText) {
    struct Case {
        const char* comment;
        const char* shown;  // nullptr: no comment drawn
    };
    // The third comment is a no-break space in UTF-8 and a tab, which also count as blank. In the
    // last one the blanks at the ends are trimmed; the one inside is missing because drawn_texts
    // leaves spaces out.
    const Case cases[] = {
        {"", nullptr}, {"  ", nullptr}, {"\xC2\xA0\t", nullptr}, {"  у причала ", "упричала"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        const Waypoint waypoints[] = {{1, "Буй 4", c.comment, centre}};
        MapLayers layers;
        layers.waypoints = waypoints;
        paint(layers);
        const auto name = label("Буй 4");
        ASSERT_TRUE(name);
        // The name is drawn whether or not there is a comment, in black, while the comment has a
        // grey of its own by which it is found below.
        EXPECT_EQ(name->colour, rgb(0, 0, 0));
        const ImVec2 p = at(centre);
        EXPECT_NEAR(name->min.x, p.x + 10.0f, 2.0f);
        EXPECT_NEAR(name->centre().y, p.y, 3.0f);  // left-middle anchor
        const auto comment = text_in(rgb(96, 96, 96));
        EXPECT_EQ(comment.has_value(), c.shown != nullptr);
        if (comment && c.shown) {
            EXPECT_EQ(comment->text, c.shown);
            // The comment's line begins at least 15 points below the waypoint, clear of the name
            // beside it.
            EXPECT_GE(comment->min.y, p.y + 15.0f);
        }
    }
}

TEST_F(LayerPainterTest, DxfTextSizeIsItsHeightWithinEightToTwentyEight) {
    // Paints a chart holding just this text and finds it again by a colour that nothing else has.
    const auto drawn_at = [&](float height, const std::string& text) {
        DxfDrawing chart;
        chart.texts = {{text, centre, {9, 99, 199, 255}, height}};
        const PreparedDrawing prepared = prepare_drawing(chart);
        const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
        MapLayers layers;
        layers.drawings = visible;
        paint(layers);
        const auto found = text_in(rgb(9, 99, 199));
        // An ASSERT cannot be used in a lambda that returns a value. The check therefore goes on
        // with an empty text, which fails the comparisons that follow.
        EXPECT_TRUE(found);
        return found.value_or(DrawnText{});
    };
    const ImVec2 p = at(centre);
    const DrawnText tiny = drawn_at(2.0f, "Шлюз");
    const DrawnText eight = drawn_at(8.0f, "Шлюз");
    const DrawnText huge = drawn_at(100.0f, "Шлюз");
    const DrawnText largest = drawn_at(28.0f, "Шлюз");
    // Below the range a text looks as it does at 8, above it as at 28. The boxes have to agree
    // exactly, as both come from the same size.
    for (const auto& [got, want] : {std::pair{tiny, eight}, std::pair{huge, largest}}) {
        EXPECT_EQ(got.min.x, want.min.x);
        EXPECT_EQ(got.min.y, want.min.y);
        EXPECT_EQ(got.max.x, want.max.x);
        EXPECT_EQ(got.max.y, want.max.y);
    }
    // 28 is 3.5 times 8, so the sizes inside the range really follow the height and are not all
    // alike.
    EXPECT_GT(largest.max.y - largest.min.y, 3.0f * (eight.max.y - eight.min.y));
    // Left edge at p.x, the middle of the line at p.y.
    EXPECT_NEAR(largest.min.x, p.x, 4.0f);
    EXPECT_NEAR(largest.centre().y, p.y, 5.0f);

    // Two lines are centred together.
    const DrawnText two = drawn_at(20.0f, "Шлюз\nШлюз");
    // Two lines of height 20 take more than 30 together, so the line break was kept.
    EXPECT_GT(two.max.y - two.min.y, 30.0f);
    EXPECT_NEAR(two.centre().y, p.y, 5.0f);
}

TEST_F(LayerPainterTest, DxfTextsOffTheMapAreLeftOutUnlessTheyReachIn) {
    // Texts start at their anchor and run right: one anchored left of the map
    // may still reach into it.
    const GeoPoint left_of_map = unproject(view, map_rect, {80.0f, 400.0f});
    // 2100 points left of the edge, further than this name is long at size 20.
    const GeoPoint far_left = unproject(view, map_rect, {-2000.0f, 400.0f});
    // 30 points above the map's top at 50. The text is centred on its anchor in height, so half of
    // its 20 points does not bridge the gap.
    const GeoPoint above_map = unproject(view, map_rect, {600.0f, 20.0f});
    DxfDrawing chart;
    // Each text has a colour of its own, because the first two have the same words and could not
    // be told apart by them.
    chart.texts = {
        {"Длинное название протоки", left_of_map, {1, 100, 1, 255}, 20.0f},
        {"Длинное название протоки", far_left, {2, 100, 2, 255}, 20.0f},
        {"Над картой", above_map, {3, 100, 3, 255}, 20.0f},
    };
    const PreparedDrawing prepared = prepare_drawing(chart);
    const SharedDrawing visible[] = {std::make_shared<const PreparedDrawing>(prepared)};
    MapLayers layers;
    layers.drawings = visible;
    paint(layers);
    EXPECT_TRUE(text_in(rgb(1, 100, 1)));
    EXPECT_FALSE(text_in(rgb(2, 100, 2)));
    EXPECT_FALSE(text_in(rgb(3, 100, 3)));
}

TEST_F(LayerPainterTest, TrackLabelNeedsANameOtherThanBlanks) {
    const GeoPoint start{centre.lat + 0.001, centre.lon - 0.002};
    const RgbaColor colour{0, 120, 50, 255};  // dark enough for a text on the light backdrop
    struct Case {
        const char* name;
        const char* label;  // nullptr: none
    };
    const Case cases[] = {{"", nullptr}, {"   ", nullptr}, {" Трек 1 ", "Трек1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackPolyline tracks[] = {{c.name, {start, centre}, colour}};
        MapLayers layers;
        layers.tracks = tracks;
        paint(layers);
        // The line is drawn with or without a name; the blank name takes away the label alone.
        EXPECT_GT(vertices_of(rgb(0, 120, 50)), 0);
        // The label has the colour of its track, so the same colour finds both the line's vertices
        // and the text.
        const auto label = text_in(rgb(0, 120, 50));
        EXPECT_EQ(label.has_value(), c.label != nullptr);
        if (label && c.label) {
            // Left-bottom corner at p(first) + (8, -8).
            const ImVec2 p = at(start);
            EXPECT_EQ(label->text, c.label);
            EXPECT_NEAR(label->min.x, p.x + 8.0f, 2.0f);
            EXPECT_LE(label->max.y, p.y - 8.0f + 0.5f);
        }
    }
}

TEST_F(LayerPainterTest, VesselShowsOnlyWhenReliableInTheColourOfTheVerdict) {
    struct Case {
        const char* name;
        bool has_position;
        bool reliable;
        HealthLevel level;
        ImU32 shown;  // 0: no vessel
    };
    // The first case has a good verdict but no position, the second a position but no reliable
    // verdict. Each alone is enough to hide the vessel.
    const Case cases[] = {
        {"no position", false, true, HealthLevel::Ok, 0},
        {"unreliable", true, false, HealthLevel::Critical, 0},
        {"ok", true, true, HealthLevel::Ok, vessel_blue},
        {"warning", true, true, HealthLevel::Warning, vessel_amber},
    };
    const VesselModel model = default_vessel_model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpsState gps;
        if (c.has_position) gps.position = centre;
        const GpsHealth health{"", "", c.reliable, c.level};
        MapLayers layers;
        layers.gps = &gps;
        layers.health = &health;
        layers.vessel = &model;
        paint(layers);
        // Both colours are checked in each case, so a vessel in the wrong colour fails as well as
        // a missing one.
        EXPECT_EQ(vertices_of(vessel_blue) > 0, c.shown == vessel_blue);
        EXPECT_EQ(vertices_of(vessel_amber) > 0, c.shown == vessel_amber);
    }
}

// Without a trusted fix the map shows the estimate and the refused position in
// colours of their own, never the vessel's.
TEST_F(LayerPainterTest, EstimateAndRefusedPositionNeverLookLikeTheVessel) {
    constexpr ImU32 estimate_grey = rgb(100, 116, 139);
    constexpr ImU32 refused_magenta = rgb(192, 38, 211);
    GpsState gps;
    // The receiver still gives a position, but the verdict below is not reliable. The vessel has
    // to stay hidden even so.
    gps.position = centre;
    const GpsHealth stale{"GPS устарел", "", false, HealthLevel::Critical};
    const VesselModel model = default_vessel_model();
    MapLayers layers;
    layers.gps = &gps;
    layers.health = &stale;
    layers.vessel = &model;
    // The estimate lies 500 m east of the last position, so its circle has a centre of its own and
    // cannot be mistaken for one around the vessel.
    layers.reckoning = Reckoning{destination_point(centre, 90.0, 500.0), 90.0, 300.0, 500.0,
                                 std::chrono::seconds{120}};
    layers.refused_position = destination_point(centre, 45.0, 2800.0);
    paint(layers);
    EXPECT_GT(vertices_of(estimate_grey), 0);
    EXPECT_GT(vertices_of(refused_magenta), 0);
    EXPECT_EQ(vertices_of(vessel_blue), 0);
    EXPECT_EQ(vertices_of(vessel_amber), 0);
    // The circle is the uncertainty's 300 m at the map's scale, around the estimate.
    const ImVec2 c = at(layers.reckoning->position);
    // A point 300 m north of the estimate gives the radius in pixels through the same projection,
    // without a scale worked out by hand.
    const ImVec2 north = at(destination_point(layers.reckoning->position, 0.0, 300.0));
    const float radius = std::hypot(north.x - c.x, north.y - c.y);
    float farthest = 0.0f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            // The soft outer edge has alpha 0 and does not match, so the farthest vertex found
            // lies on the circle's stroke. The 2 pixels allowed below leave room for its width.
            if (v.col != estimate_grey) continue;
            farthest = std::max(farthest, std::hypot(v.pos.x - c.x, v.pos.y - c.y));
        }
    }
    EXPECT_NEAR(farthest, radius, 2.0f);

    // With both taken away the colours have to vanish, which shows that they came from these two
    // layers.
    layers.reckoning.reset();
    layers.refused_position.reset();
    paint(layers);
    EXPECT_EQ(vertices_of(estimate_grey), 0);
    EXPECT_EQ(vertices_of(refused_magenta), 0);
}

TEST_F(LayerPainterTest, VesselModelTurnsWithTheCourseAndFallsBackToADot) {
    GpsState gps;
    gps.position = centre;
    const GpsHealth health{"", "", true, HealthLevel::Ok};
    const ImVec2 c = at(centre);
    struct Case {
        const char* name;
        VesselModel model;
        std::optional<float> course;
        bool points_right;  // else up
    };
    // Without a course the arrow points up, as it does for a course of 0 degrees; 90 degrees turns
    // it to the right.
    const Case cases[] = {
        {"arrow, no course", default_vessel_model(), std::nullopt, false},
        {"arrow heading east", default_vessel_model(), 90.0f, true},
        {"arrow heading north", default_vessel_model(), 0.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        gps.course_deg = k.course;
        MapLayers layers;
        layers.gps = &gps;
        layers.health = &health;
        layers.vessel = &k.model;
        paint(layers);
        const auto bounds = colour_bounds(vessel_blue);
        ASSERT_TRUE(bounds);
        // The bow is 18 points from the centre, the sides at most 12; mitred
        // corners and the stroke add a few.
        const float right = bounds->max.x - c.x;
        const float up = c.y - bounds->min.y;
        // The long side has to reach further than 17 points and the other stay below 16, so an
        // arrow that was not turned fails on both counts.
        EXPECT_GT(k.points_right ? right : up, 17.0f);
        EXPECT_LT(k.points_right ? up : right, 16.0f);
    }

    // Without a drawn shape: a dot of radius 8 in a ring of radius 11, white on
    // the dark backdrop and slate on the light one.
    const VesselModel dot{{{0.0f, -30.0f}}, true};
    MapLayers layers;
    layers.gps = &gps;
    layers.health = &health;
    layers.vessel = &dot;
    paint(layers);
    const auto bounds = colour_bounds(vessel_blue);
    ASSERT_TRUE(bounds);
    // Twice the radius of 8.
    EXPECT_NEAR(bounds->width(), 16.0f, 1.5f);
    const auto ring = colour_bounds(rgb(51, 65, 85));
    ASSERT_TRUE(ring);
    // Twice the radius of 11, and the width of the ring's stroke on top.
    EXPECT_NEAR(ring->width(), 24.0f, 2.5f);
}

TEST_F(LayerPainterTest, RulerShowsItsTextAboveTheMiddle) {
    const GeoPoint start{centre.lat, centre.lon - 0.003};
    const GeoPoint end{centre.lat, centre.lon + 0.003};
    MapLayers layers;
    // With a start and no end yet the ruler is a small dot, without a line or a text.
    layers.ruler_start = start;
    paint(layers);
    const auto dot = colour_bounds(rgb(120, 255, 180));
    ASSERT_TRUE(dot);
    EXPECT_LT(dot->width(), 9.0f);
    // Dark green on the light backdrop (white on the dark one).
    constexpr ImU32 ruler_text = rgb(6, 95, 70);
    EXPECT_FALSE(text_in(ruler_text));

    layers.ruler_end = end;
    paint(layers);
    const auto line = colour_bounds(rgb(120, 255, 180));
    ASSERT_TRUE(line);
    // The bounds begin 4 points left of the start, as the dot there is wider than the line and
    // sticks out by its radius.
    EXPECT_NEAR(line->min.x, at(start).x - 4.0f, 1.0f);
    EXPECT_GT(line->max.x, at(end).x);
    const auto text = text_in(ruler_text);
    ASSERT_TRUE(text);
    // Both ends have the same latitude, so the line is level and its middle is the mean of the two
    // x values.
    const float middle_x = (at(start).x + at(end).x) / 2.0f;
    EXPECT_NEAR(text->centre().x, middle_x, 2.0f);
    EXPECT_GE(text->min.y, at(start).y - 8.0f);
    EXPECT_LT(text->max.y, at(start).y + 10.0f);
}

TEST_F(LayerPainterTest, WarningCardShowsTheVerdictInItsColours) {
    struct Case {
        const char* name;
        HealthLevel level;
        double map_width;
        ImU32 fill;  // 0: no card
        ImU32 stroke;
        ImU32 text;
        float card_width;
    };
    // The expected widths fit the map's width less 32, held between 320 and 560: a map of 1100
    // gives 560, one of 500 gives 468 and one of 300 gives 320.
    const Case cases[] = {
        {"ok", HealthLevel::Ok, 1100.0, 0, 0, 0, 0.0f},
        {"critical", HealthLevel::Critical, 1100.0, rgb(127, 29, 29), rgb(248, 113, 113),
         rgb(255, 255, 255), 560.0f},
        {"warning on a narrow map", HealthLevel::Warning, 300.0, rgb(255, 251, 235),
         rgb(245, 158, 11), rgb(146, 64, 14), 320.0f},
        {"warning", HealthLevel::Warning, 500.0, rgb(255, 251, 235), rgb(245, 158, 11),
         rgb(146, 64, 14), 468.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rectangle begins at (200, 60) and the card 24 points further in on both axes, which
        // gives the 224 and 84 checked below.
        const ScreenRect rect{200.0, 60.0, 200.0 + c.map_width, 860.0};
        const GpsHealth health{"Нет фиксации", "Приёмник на связи, но координат нет.", false,
                               c.level};
        draw_frame([&](ImDrawList&) { draw_gps_warning(rect, health); });
        if (c.fill == 0) {
            // No vertices at all: a good verdict leaves the frame empty, without even a
            // transparent card.
            EXPECT_EQ(all_vertices(), 0);
            continue;
        }
        const auto fill = colour_bounds(c.fill);
        ASSERT_TRUE(fill);
        // An anti-aliased fill ends half a pixel inside its edge.
        EXPECT_NEAR(fill->min.x, 224.0f, 1.0f);
        EXPECT_NEAR(fill->min.y, 84.0f, 1.0f);
        // The height is the same for each card, whatever its width; only the width follows the
        // map.
        EXPECT_NEAR(fill->width(), c.card_width, 1.5f);
        EXPECT_NEAR(fill->height(), 132.0f, 1.5f);
        EXPECT_GT(vertices_of(c.stroke), 0);
        const auto title = find_text("Нет фиксации");
        const auto detail = find_text("координат нет");
        ASSERT_TRUE(title && detail);
        EXPECT_EQ(title->colour, c.text);
        EXPECT_EQ(detail->colour, c.text);
        // 18 points of padding at the sides and 14 at the top. The detail stands below the title
        // and has to end before the padding on the right, on the narrow card too.
        EXPECT_GE(title->min.x, 224.0f + 18.0f);
        EXPECT_GE(title->min.y, 84.0f + 14.0f);
        EXPECT_GT(detail->min.y, title->max.y);
        EXPECT_LT(detail->max.x, 224.0f + c.card_width - 18.0f);
    }
}

}  // namespace
}  // namespace korvalin::testing
