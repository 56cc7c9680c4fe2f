// Every text on the map reaches 4.5:1 and every marker 3:1 (WCAG 2.x) against
// what lies directly under it, in both themes, on the bare backdrop and over
// chart lines of any colour. The frame's triangles are rasterised in painting
// order, as a renderer blends them; for each text's glyphs and each marker's
// shapes the pixels they cover at least half are compared with what those
// pixels held before the text or marker first touched them.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "base/colour_contrast.h"
#include "geo/geodesy.h"
#include "ui/map/layer_painter.h"
#include "ui/map/map_surface.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

// Its own namespace: the UI tests compile in batches.
namespace korvalin::testing::map_contrast_test {
namespace {

// The map alone fills the 1440 x 900 display at content scale 1.
constexpr ScreenRect whole{0.0, 0.0, 1440.0, 900.0};
constexpr GeoPoint centre{56.2965, 43.9361};
// These must agree with `whole`: they give the row stride of the rasterised picture and the limits
// to which boxes and triangles are cut.
constexpr int width = 1440;
constexpr int height = 900;

// Uses ImGui's own shift constants, so it follows whichever channel order ImU32 is packed in; the
// casts drop the bits of the higher channels.
RgbaColor to_rgba(ImU32 c) {
    return {static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
}

std::string describe(RgbaColor c) {
    return fmt::format("rgb({}, {}, {})", c.r, c.g, c.b);
}

// Something on the map whose contrast is measured: a text's glyph quads (a
// vertex range of one draw list) or a marker's triangles (those with an opaque
// vertex of its colour) inside `box`.
struct Subject {
    std::string name;
    // Starts at the text limit; the marker lambda in the test replaces it with the marker one.
    double min_ratio = text_contrast_min;
    ImRect box;
    // For a marker this is also the key by which its triangles are found, so it must equal the
    // drawn vertex colour bit for bit, alpha included.
    ImU32 colour = 0;
    int list = -1;  // a text's; -1 for a marker
    int first_vertex = 0;
    // One past the last vertex, counted from the start of the whole list's vertex buffer and not
    // from a command's offset.
    int end_vertex = 0;

    struct Cell {
        float under[3] = {0.0f, 0.0f, 0.0f};  // before the subject first touched it
        float clear = 1.0f;                   // 1 - the subject's own opacity
        bool touched = false;
    };
    // One cell per pixel of the clipped box, row by row, w to a row.
    std::vector<Cell> cells;
    int x0 = 0;
    int y0 = 0;
    int w = 0;
    int h = 0;

    // Rounds the box outwards to whole pixels and cuts it to the display: x from 10.3 to 12.1
    // gives x0 = 10 and w = 3. A box wholly off the display ends up with no cells. It must run
    // before cell() is used, as it sets the origin and size that cell() relies on.
    void prepare() {
        x0 = std::clamp(static_cast<int>(std::floor(box.Min.x)), 0, width);
        y0 = std::clamp(static_cast<int>(std::floor(box.Min.y)), 0, height);
        w = std::clamp(static_cast<int>(std::ceil(box.Max.x)), 0, width) - x0;
        h = std::clamp(static_cast<int>(std::ceil(box.Max.y)), 0, height) - y0;
        cells.assign(static_cast<std::size_t>(std::max(w, 0) * std::max(h, 0)), Cell{});
    }
    // Takes display pixels and gives null outside the clipped box, which is how triangles that
    // belong to a subject but reach beyond its box are left out.
    Cell* cell(int x, int y) {
        if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h) return nullptr;
        return &cells[static_cast<std::size_t>((y - y0) * w + (x - x0))];
    }
    // A text is recognised by list and by the triangle's first vertex. For a marker one matching
    // vertex is enough, so an anti-aliased edge triangle whose outer vertices have faded to
    // another alpha still counts. The match is exact: a chart line of (255, 129, 0) is not taken
    // for a history dot of (255, 128, 0).
    bool owns(int l, const ImDrawVert* const v[3], const ImDrawVert* base) const {
        if (list >= 0) {
            const int index = static_cast<int>(v[0] - base);
            return l == list && index >= first_vertex && index < end_vertex;
        }
        return v[0]->col == colour || v[1]->col == colour || v[2]->col == colour;
    }
};

struct Measure {
    int pixels = 0;
    // Above 21, the highest ratio WCAG contrast can give, so the first pixel measured always
    // replaces it.
    double worst = 99.0;
    int worst_x = 0;
    int worst_y = 0;
    RgbaColor worst_under;
};

// The last frame's draw data blended into an RGB picture in painting order:
// vertex colours interpolated, the atlas texel taken nearest, pixel centres
// sampled inside each command's clip rectangle. Only pixels in some subject's
// box are painted.
class Rasteriser {
  public:
    // Does all the work on construction, so ImGui::Render() must have run for the frame and the
    // subjects must be complete. Their cells are prepared and their pixels marked as wanted before
    // any triangle is filled; afterwards the results lie in the subjects themselves.
    explicit Rasteriser(std::vector<Subject>& subjects) : subjects_(subjects) {
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas_, &atlas_width_, &atlas_height_);
        image_.assign(static_cast<std::size_t>(width * height * 3), 0.0f);
        wanted_.assign(static_cast<std::size_t>(width * height), 0);
        for (Subject& s : subjects_) {
            s.prepare();
            for (int y = s.y0; y < s.y0 + s.h; ++y) {
                for (int x = s.x0; x < s.x0 + s.w; ++x) wanted_[y * width + x] = 1;
            }
        }
        const ImDrawData* data = ImGui::GetDrawData();
        // Lists are taken in the order of the draw data, so later ones blend over earlier ones.
        for (int l = 0; data && l < data->CmdListsCount; ++l) add(l, *data->CmdLists[l]);
    }

  private:
    // Twice the signed area of the triangle a, b, (x, y); its sign tells on which side of the line
    // a to b the point lies. For a = (0, 0), b = (4, 0) and the point (0, 4) it is 16.
    static float edge(ImVec2 a, ImVec2 b, float x, float y) {
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    }

    // Walks the commands in order and passes each triangle to fill() with the subjects it belongs
    // to. One triangle can have several owners, since markers may share a colour, such as the
    // white rings of the waypoint and the history marker; their boxes then tell them apart.
    void add(int l, const ImDrawList& list) {
        std::vector<Subject*> owners;
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) {
                const ImDrawVert* v[3];
                for (unsigned j = 0; j < 3; ++j) {
                    // An index is relative to its command's VtxOffset, which can be non-zero
                    // because the test turns on ImGuiBackendFlags_RendererHasVtxOffset.
                    v[j] = &list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + k + j] + cmd.VtxOffset];
                }
                owners.clear();
                for (Subject& s : subjects_) {
                    if (s.owns(l, v, list.VtxBuffer.Data)) owners.push_back(&s);
                }
                fill(v, cmd.ClipRect, owners);
            }
        }
    }

    // Blends one triangle into the picture and, for each owner, notes what a pixel held before the
    // blend. Both happen in the same pass, because the value underneath is gone once the pixel is
    // written.
    void fill(const ImDrawVert* const v[3], ImVec4 clip, const std::vector<Subject*>& owners) {
        const ImDrawVert& a = *v[0];
        const ImDrawVert& b = *v[1];
        const ImDrawVert& c = *v[2];
        const float area = edge(a.pos, b.pos, c.pos.x, c.pos.y);
        // A triangle without area covers nothing, and the weights below are divided by the area.
        if (area == 0.0f) return;
        const float min_x = std::min({a.pos.x, b.pos.x, c.pos.x});
        const float min_y = std::min({a.pos.y, b.pos.y, c.pos.y});
        const float max_x = std::max({a.pos.x, b.pos.x, c.pos.x});
        const float max_y = std::max({a.pos.y, b.pos.y, c.pos.y});
        // The pixel range is the triangle's bounding box cut to the clip rectangle and the
        // display. Where they don't overlap, the end is not above the start and the loops do
        // nothing.
        const int x0 = static_cast<int>(std::max({std::floor(min_x), std::floor(clip.x), 0.0f}));
        const int y0 = static_cast<int>(std::max({std::floor(min_y), std::floor(clip.y), 0.0f}));
        const int x1 =
            static_cast<int>(std::min({std::ceil(max_x), std::ceil(clip.z), float{width}}));
        const int y1 =
            static_cast<int>(std::min({std::ceil(max_y), std::ceil(clip.w), float{height}}));
        const auto channel = [](const ImDrawVert& p, int shift) {
            return static_cast<float>((p.col >> shift) & 0xFF);
        };
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (!wanted_[y * width + x]) continue;
                const float px = x + 0.5f;
                const float py = y + 0.5f;
                // Each corner's weight comes from the edge opposite to it, and the three add up to
                // 1. Dividing by the signed area makes them positive inside for either winding, so
                // a negative weight means the pixel centre is outside.
                const float wa = edge(b.pos, c.pos, px, py) / area;
                const float wb = edge(c.pos, a.pos, px, py) / area;
                const float wc = edge(a.pos, b.pos, px, py) / area;
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
                const float u = wa * a.uv.x + wb * b.uv.x + wc * c.uv.x;
                const float t = wa * a.uv.y + wb * b.uv.y + wc * c.uv.y;
                // The clamp keeps a coordinate of exactly 1.0 on the last texel; unclamped it
                // would give atlas_width_, one past the row.
                const int tx = std::clamp(static_cast<int>(u * atlas_width_), 0, atlas_width_ - 1);
                const int ty =
                    std::clamp(static_cast<int>(t * atlas_height_), 0, atlas_height_ - 1);
                const unsigned char* texel = atlas_ + (ty * atlas_width_ + tx) * 4;
                const auto mixed = [&](int shift) {
                    return wa * channel(a, shift) + wb * channel(b, shift) + wc * channel(c, shift);
                };
                // Vertex alpha times texel alpha, scaled to 0..1: a vertex at 128 on a fully
                // opaque texel gives about 0.5.
                const float alpha = mixed(IM_COL32_A_SHIFT) / 255.0f * texel[3] / 255.0f;
                // Has to come before the owners are handled: a fully transparent part of a glyph
                // quad would otherwise mark the cell as touched and fix its background too early,
                // before things drawn later but still under the visible part.
                if (alpha <= 0.0f) continue;
                float* pixel = &image_[static_cast<std::size_t>((y * width + x) * 3)];
                for (Subject* s : owners) {
                    Subject::Cell* cell = s->cell(x, y);
                    if (!cell) continue;
                    // Only the first touch is recorded. A later triangle of the same subject would
                    // find the subject's own colour in the picture.
                    if (!cell->touched) {
                        std::copy(pixel, pixel + 3, cell->under);
                        cell->touched = true;
                    }
                    // Layers add up through what they let pass: two at 0.4 leave 0.6 * 0.6 = 0.36
                    // clear, an opacity of 0.64.
                    cell->clear *= 1.0f - alpha;
                }
                // Vertex colour times texel colour, still in 0..255 and not yet multiplied by
                // alpha.
                const float source[3] = {mixed(IM_COL32_R_SHIFT) * texel[0] / 255.0f,
                                         mixed(IM_COL32_G_SHIFT) * texel[1] / 255.0f,
                                         mixed(IM_COL32_B_SHIFT) * texel[2] / 255.0f};
                for (int i = 0; i < 3; ++i)
                    pixel[i] = source[i] * alpha + pixel[i] * (1.0f - alpha);
            }
        }
    }

    std::vector<Subject>& subjects_;
    // Three floats a pixel in 0..255, black at the start; left unrounded so that many thin layers
    // don't pile up rounding errors.
    std::vector<float> image_;
    // Non-zero for pixels inside some subject's box; fill() skips the others, which nobody reads.
    std::vector<char> wanted_;
    // Points to pixels held by ImGui's font atlas, four bytes a texel; not freed here.
    unsigned char* atlas_ = nullptr;
    int atlas_width_ = 0;
    int atlas_height_ = 0;
};

// Finds the lowest contrast between the subject's colour, taken as fully opaque, and what lay
// under it. It reads the cells filled by Rasteriser, so it has to run after one was built over the
// same subjects. With no pixel counted the ratio stays at its starting value, so callers must look
// at `pixels` first.
Measure measure(Subject& s) {
    Measure m;
    const RgbaColor own = to_rgba(s.colour | IM_COL32_A_MASK);
    for (int y = s.y0; y < s.y0 + s.h; ++y) {
        for (int x = s.x0; x < s.x0 + s.w; ++x) {
            const Subject::Cell& cell = *s.cell(x, y);
            // Pixels covered less than half, such as the soft rim of a glyph, are left out: a
            // clear of 0.36 counts, one of 0.6 does not.
            if (!cell.touched || 1.0f - cell.clear < 0.5f) continue;
            const auto byte = [](float v) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
            };
            const RgbaColor under{byte(cell.under[0]), byte(cell.under[1]), byte(cell.under[2]),
                                  255};
            const double ratio = contrast_ratio(own, under);
            ++m.pixels;
            if (ratio < m.worst) {
                m.worst = ratio;
                m.worst_x = x;
                m.worst_y = y;
                m.worst_under = under;
            }
        }
    }
    return m;
}

// What each theme draws its markers in: the painter's colours, kept where they
// stand out from the backdrop and replaced where they do not.
struct MarkerColours {
    // The two tables below fill these by position, so a colour added or moved here must be added
    // or moved in both.
    ImU32 waypoint, waypoint_ring, ruler, unfinished_zone, history, history_ring, incident,
        incident_ring, vessel_ok, vessel_warning, reckoning, refused, scale_line;
};

const MarkerColours light_markers{rgb(255, 100, 100), rgb(255, 255, 255), rgb(120, 255, 180),
                                  rgb(255, 235, 130), rgb(255, 128, 0),   rgb(255, 255, 255),
                                  rgb(185, 28, 28),   rgb(51, 65, 85),    rgb(15, 85, 200),
                                  rgb(180, 83, 9),    rgb(100, 116, 139), rgb(192, 38, 211),
                                  rgb(55, 65, 80)};
// Differs from the light set in the incident marker and its ring, both vessel colours and the
// scale line; the rest is the same in both themes.
const MarkerColours dark_markers{rgb(255, 100, 100), rgb(255, 255, 255), rgb(120, 255, 180),
                                 rgb(255, 235, 130), rgb(255, 128, 0),   rgb(255, 255, 255),
                                 rgb(239, 68, 68),   rgb(255, 255, 255), rgb(59, 130, 246),
                                 rgb(245, 158, 11),  rgb(100, 116, 139), rgb(192, 38, 211),
                                 rgb(255, 255, 255)};

// Where everything is put, in points (= pixels here).
const ImVec2 waypoint_at{200.0f, 260.0f};
const ImVec2 zone_at{420.0f, 230.0f};  // the first corner; 100 x 70
const ImVec2 dark_zone_at{620.0f, 230.0f};
const ImVec2 unfinished_at{820.0f, 230.0f};  // and 100 right, then 70 down
const ImVec2 history_at{1080.0f, 260.0f};
const ImVec2 refused_at{1260.0f, 260.0f};
const ImVec2 ruler_from{150.0f, 450.0f};
const ImVec2 ruler_to{350.0f, 450.0f};
const ImVec2 track_at{450.0f, 470.0f};  // to 150 right and 50 down
const ImVec2 dark_track_at{700.0f, 470.0f};
const ImVec2 incident_at{1000.0f, 450.0f};
const ImVec2 vessel_at{1260.0f, 450.0f};
const ImVec2 city_at{200.0f, 660.0f};
const ImVec2 dark_dxf_text_at{400.0f, 650.0f};
const ImVec2 light_dxf_text_at{600.0f, 650.0f};
const ImVec2 reckoning_at{900.0f, 650.0f};
// Also decides how large a box the estimate is searched in, through the projected radius in the
// test.
constexpr double reckoning_uncertainty_m = 40.0;

// What lies under everything: nothing but the backdrop, or chart lines.
struct Chart {
    const char* name;
    std::optional<RgbaColor> colour;  // none: the bare backdrop
    float spacing_pt = 3.0f;          // between the lines' middles
    float width_pt = 4.0f;
};

class MapContrastTest : public UiTest {
  protected:
    // Turns a display position into the geographic point shown there. It reads app.map_view, so
    // the view must have its centre and zoom before anything is placed.
    GeoPoint geo(ImVec2 p) const { return unproject(app.map_view, whole, {p.x, p.y}); }
    GeoPoint geo(float x, float y) const { return geo(ImVec2(x, y)); }

    // Rebuilds the scene for one case, replacing what the previous case left in the same app. The
    // view comes first because every geo() call below depends on it.
    void set_scene(const Chart& chart, HealthLevel level) {
        MapView& view = app.map_view;
        view.map_center = centre;
        view.zoom = start_zoom;
        view.follow_mode = FollowMode::FreePan;
        view.schematic_overlay_enabled = true;

        app.region_overlay.lines.clear();
        app.region_overlay.cities = {{"Бор", geo(city_at)}};

        DxfDrawing drawing;
        drawing.name = "lines";
        if (chart.colour) {
            // The ends lie 10 points beyond each side, so the lines cross the whole width. At the
            // default spacing they run from y = 120 to 879, 254 in all.
            for (float y = 120.0f; y < 880.0f; y += chart.spacing_pt) {
                const GeoPoint ends[] = {geo(-10.0f, y), geo(1450.0f, y)};
                add_polyline(drawing, "0", ends, *chart.colour, chart.width_pt);
            }
        }
        // One black and one white text, so that in each theme one of them starts out close to the
        // backdrop.
        drawing.texts = {{"Шлюз", geo(dark_dxf_text_at), {0, 0, 0, 255}, 14.0f},
                         {"Затон", geo(light_dxf_text_at), {255, 255, 255, 255}, 14.0f}};
        app.dxf_layers.clear();
        DxfLayer layer;
        layer.path = "lines.dxf";
        layer.prepared = std::make_shared<const PreparedDrawing>(prepare_drawing(drawing));
        app.dxf_layers.push_back(std::move(layer));

        // A closed outline of 100 x 70 whose first corner is repeated as the last.
        const auto square = [&](ImVec2 p) {
            return std::vector<GeoPoint>{geo(p), geo(p.x + 100.0f, p.y),
                                         geo(p.x + 100.0f, p.y + 70.0f), geo(p.x, p.y + 70.0f),
                                         geo(p)};
        };
        app.zones = {{1, "Запретная", square(zone_at), true, default_hatch_color, false},
                     {2, "Тёмная", square(dark_zone_at), true, {20, 40, 90, 255}, false}};
        // Three corners and no return to the first, unlike the finished zones above.
        app.unfinished_zone =
            Zone{3,
                 "",
                 {geo(unfinished_at), geo(unfinished_at.x + 100.0f, unfinished_at.y),
                  geo(unfinished_at.x + 100.0f, unfinished_at.y + 70.0f)},
                 true,
                 default_hatch_color,
                 false};
        app.waypoints = {{4, "Буй 4", "у причала", geo(waypoint_at)}};
        app.ruler.start = geo(ruler_from);
        app.ruler.end = geo(ruler_to);
        app.history_hit = HistoryHit{geo(history_at), UtcTime{}};
        app.incident_marker = IncidentMarker{geo(incident_at), "Помеха 14:02:11"};

        // Starts from a fresh state, so no field of the previous case's fix carries over.
        app.gps = GpsState{};
        app.gps.position = geo(vessel_at);
        app.gps.course_deg = 45.0f;
        app.gps.refused_position = geo(refused_at);
        const char* title = level == HealthLevel::Ok        ? "GPS в норме"
                            : level == HealthLevel::Warning ? "Слабый сигнал"
                                                            : "Нет фиксации";
        app.health = GpsHealth{title, "Приёмник на связи, но координат нет.",
                               level != HealthLevel::Critical, level};
        app.reckoning = Reckoning{geo(reckoning_at), 90.0, reckoning_uncertainty_m, 500.0,
                                  std::chrono::seconds{120}};
        app.vessel_model = default_vessel_model();

        // Kept in the fixture because map_frame() draws them itself in a separate draw_layers()
        // call; the second is nearly black, to test a label near the dark backdrop.
        tracks_ = {{"Трек 1",
                    {geo(track_at), geo(track_at.x + 150.0f, track_at.y + 50.0f)},
                    {34, 197, 94, 255}},
                   {"Трек 2",
                    {geo(dark_track_at), geo(dark_track_at.x + 150.0f, dark_track_at.y + 50.0f)},
                    {30, 30, 30, 255}}};
    }

    // The map as the frame shows it, over the whole display: the surface with
    // its layers, the tracks (the library has none here), and the GPS card.
    void map_frame(bool dark) {
        app.ui_theme = dark ? UiTheme::Dark : UiTheme::Light;
        app.map_view.map_backdrop = dark ? MapBackdrop::Dark : MapBackdrop::Light;
        apply_theme(ImGui::GetStyle(), dark);
        ImGuiIO& io = ImGui::GetIO();
        // Off the display, so that nothing is drawn in its hovered state.
        io.MousePos = ImVec2(-100.0f, -100.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("map only", nullptr, ImGuiWindowFlags_NoDecoration);
        // Begin() has already taken up both variables, so they are popped before the map is drawn
        // and don't reach windows opened inside it. The count must match the pushes above.
        ImGui::PopStyleVar(2);
        // The order of these calls is part of what is measured: the tracks go over the surface in
        // this window's list, and the GPS card is drawn last.
        show_map(app);
        MapLayers tracks;
        tracks.tracks = tracks_;
        draw_layers(*ImGui::GetWindowDrawList(), app.map_view, whole, tracks);
        draw_gps_warning(whole, app.health);
        ImGui::End();
        // Completes the draw data that Rasteriser reads; it stays valid until the next NewFrame().
        ImGui::Render();
    }

    std::vector<TrackPolyline> tracks_;
};

// The topmost run of glyphs holding `needle`: the text itself, over whatever
// was drawn under it.
std::optional<DrawnText> topmost_text(const std::vector<DrawnText>& runs, std::string_view needle) {
    // Spaces leave no glyphs, so they are taken out before the search: "Буй 4" is looked for as
    // "Буй4".
    std::string wanted;
    for (char c : needle) {
        if (c != ' ') wanted += c;
    }
    std::optional<DrawnText> found;
    for (const DrawnText& run : runs) {
        // Each match replaces the one before, so the last run wins, and with it the text itself
        // over an outline or shadow drawn earlier.
        if (run.text.find(wanted) != std::string::npos) found = run;
    }
    return found;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "Бор" has six bytes but gives
// 3.
std::size_t code_points(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A square with sides of twice `half`, centred on p.
ImRect around(ImVec2 p, float half) {
    return ImRect(p.x - half, p.y - half, p.x + half, p.y + half);
}

// For each theme, GPS level and chart it sets the scene, draws one frame, lists the subjects with
// their boxes, rasterises the frame and checks every subject. That makes 9 charts at the usual
// level and 2 at each of the others, 26 frames over both themes.
TEST_F(MapContrastTest, EveryTextAndMarkerStandsOutFromWhatIsUnderIt) {
    // Lets one draw list hold more vertices than a 16-bit index can reach, by giving later
    // commands a vertex offset.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const std::vector<Chart> charts = {
        {"bare backdrop", std::nullopt},
        {"over black chart lines", RgbaColor{0, 0, 0, 255}},
        {"over white chart lines", RgbaColor{255, 255, 255, 255}},
        {"over mid-grey chart lines", RgbaColor{119, 119, 119, 255}},
        // Within a unit of the history marker's and the vessel's colours, which
        // must not be taken for them.
        {"over orange chart lines", RgbaColor{255, 129, 0, 255}},
        {"over blue chart lines", RgbaColor{15, 86, 200, 255}},
        {"over lines of the light backdrop's colour", RgbaColor{236, 242, 250, 255}},
        {"over lines of the dark backdrop's colour", RgbaColor{19, 26, 34, 255}},
        {"over thin red lines", RgbaColor{200, 30, 30, 255}, 5.0f, 1.0f},
    };
    struct Level {
        const char* name;
        HealthLevel level;
    };
    const Level levels[] = {{"GPS ok", HealthLevel::Ok},
                            {"GPS warning", HealthLevel::Warning},
                            {"GPS critical", HealthLevel::Critical}};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark theme" : "light theme");
        const MarkerColours& m = dark ? dark_markers : light_markers;
        for (const Level& level : levels) {
            SCOPED_TRACE(level.name);
            for (const Chart& chart : charts) {
                // Every chart under the vessel in its usual state; the other
                // states on the bare backdrop and over one chart.
                if (level.level != HealthLevel::Ok && chart.colour &&
                    chart.colour->r + chart.colour->g + chart.colour->b != 0) {
                    continue;
                }
                SCOPED_TRACE(chart.name);
                set_scene(chart, level.level);
                map_frame(dark);

                std::vector<Subject> subjects;
                const std::vector<DrawnText> runs = drawn_texts();
                std::vector<std::string> texts = {
                    "Буй 4",
                    "у причала",
                    "Запретная",
                    "Тёмная",
                    "История",
                    "Бор",
                    "Шлюз",
                    "Затон",
                    "Трек 1",
                    "Трек 2",
                    "Помеха 14:02:11",
                    scale_bar_text(scale_bar_length_m(map_projection(app.map_view, whole))),
                    ruler_text(*app.ruler.start, app.ruler.end).value_or("?"),
                    "+",
                    "−"};
                if (level.level != HealthLevel::Ok) {
                    texts.push_back(app.health.title);
                    // Only a fragment of the card's message, so the search does not depend on the
                    // whole message being one run.
                    texts.push_back("координат нет");
                }
                for (const std::string& text : texts) {
                    const std::optional<DrawnText> run = topmost_text(runs, text);
                    if (!run) {
                        // Not fatal, so one missing text doesn't hide the results of the others.
                        ADD_FAILURE() << "\"" << text << "\" is not drawn";
                        continue;
                    }
                    Subject s;
                    s.name = "text \"" + text + "\"";
                    s.box = ImRect(run->min.x - 2.0f, run->min.y - 2.0f, run->max.x + 2.0f,
                                   run->max.y + 2.0f);
                    s.colour = run->colour;
                    s.list = run->list;
                    s.first_vertex = run->first_vertex;
                    // Each glyph is a quad of four vertices, so the three letters of "Бор" span
                    // 12. This holds because the run's text has a character only for what was
                    // drawn.
                    s.end_vertex = run->first_vertex + 4 * static_cast<int>(code_points(run->text));
                    subjects.push_back(std::move(s));
                }
                // Leaves `list` at -1, which makes owns() go by colour. The box must therefore
                // keep out other things drawn in exactly the same colour.
                const auto marker = [&](const char* name, ImU32 colour, ImRect box) {
                    Subject s;
                    s.name = name;
                    s.min_ratio = marker_contrast_min;
                    s.colour = colour;
                    s.box = box;
                    subjects.push_back(std::move(s));
                };
                marker("waypoint dot", m.waypoint, around(waypoint_at, 12.0f));
                marker("waypoint ring", m.waypoint_ring, around(waypoint_at, 12.0f));
                marker("ruler", m.ruler,
                       ImRect(ruler_from.x - 8.0f, ruler_from.y - 6.0f, ruler_to.x + 8.0f,
                              ruler_to.y + 6.0f));
                marker("zone being drawn", m.unfinished_zone,
                       ImRect(unfinished_at.x - 8.0f, unfinished_at.y - 8.0f,
                              unfinished_at.x + 108.0f, unfinished_at.y + 78.0f));
                marker("history dot", m.history, around(history_at, 21.0f));
                marker("history ring", m.history_ring, around(history_at, 21.0f));
                marker("incident ring", m.incident, around(incident_at, 15.0f));
                marker("incident inner ring", m.incident_ring, around(incident_at, 11.0f));
                marker("refused position", m.refused, around(refused_at, 13.0f));
                const ImVec2 r = reckoning_at;
                // The point one uncertainty radius north of the estimate, projected back to the
                // display; its distance above the estimate is the circle's radius in pixels.
                const ImVec2 north = [&] {
                    const ScreenPoint p =
                        project(app.map_view, whole,
                                destination_point(geo(r), 0.0, reckoning_uncertainty_m));
                    return ImVec2(p.x, p.y);
                }();
                // The radius plus 5 pixels of margin, so the box follows the circle if the zoom or
                // the uncertainty changes.
                marker("estimate", m.reckoning, around(r, r.y - north.y + 5.0f));
                marker("scale bar line", m.scale_line,
                       ImRect(20.0f, height - 36.0f, 24.0f + scale_bar_length_pt + 4.0f,
                              height - 28.0f));
                // At the critical level no vessel marker is listed, and MarkerColours has no
                // colour for it.
                if (level.level == HealthLevel::Ok) {
                    marker("vessel", m.vessel_ok, around(vessel_at, 26.0f));
                } else if (level.level == HealthLevel::Warning) {
                    marker("vessel, GPS warning", m.vessel_warning, around(vessel_at, 26.0f));
                }

                // Built only once the list is complete: it sizes the cells of the subjects present
                // now and keeps a reference to the vector.
                Rasteriser picture(subjects);
                for (Subject& s : subjects) {
                    const Measure got = measure(s);
                    // Guards the contrast check: a subject never drawn in the expected colour has
                    // no pixels, and its untouched starting ratio would pass any limit.
                    EXPECT_GT(got.pixels, 8)
                        << s.name << " is not drawn in " << describe(to_rgba(s.colour));
                    if (got.pixels == 0) continue;
                    EXPECT_GE(got.worst, s.min_ratio)
                        << s.name << " in " << describe(to_rgba(s.colour)) << " over "
                        << describe(got.worst_under) << " at (" << got.worst_x << ", "
                        << got.worst_y << "), " << got.pixels << " pixels";
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvalin::testing::map_contrast_test
