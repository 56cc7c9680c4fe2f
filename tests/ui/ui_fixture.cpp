/*
 * Runs the interface without a window and reads the result back from the vertex lists ImGui leaves
 * after a frame. Text is recovered by matching the texture corners of drawn quads against the
 * glyphs of one font atlas, baked once for the process, while each test gets its own context,
 * application and clock. The queries see the last rendered frame, so a frame must run between an
 * input and the look at its effect.
 */
#include "ui/ui_fixture.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "storage/data_root.h"
#include "test_support.h"
#include "ui/frame.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {

namespace {

// Shared by every context of the process: FreeType rasterising is the slow part.
ImFontAtlas& shared_atlas() {
    static ImFontAtlas atlas;
    return atlas;
}

struct GlyphKey {
    float u0;
    float v0;
    auto operator<=>(const GlyphKey&) const = default;
};

struct GlyphInfo {
    unsigned codepoint;
    const ImFont* font;
    float u1;
    float v1;
};

// Every glyph of the atlas by the top-left corner of its texture rectangle;
// text quads carry exactly these coordinates.
const std::map<GlyphKey, GlyphInfo>& glyph_index() {
    // Built at the first call and kept, so the atlas has to be baked by then: an index taken from
    // an empty atlas would stay empty.
    static const std::map<GlyphKey, GlyphInfo> index = [] {
        std::map<GlyphKey, GlyphInfo> result;
        for (const ImFont* font : shared_atlas().Fonts) {
            for (const ImFontGlyph& g : font->Glyphs) {
                if (g.Visible) result[{g.U0, g.V0}] = {g.Codepoint, font, g.U1, g.V1};
            }
        }
        return result;
    }();
    return index;
}

// The interface's glyphs are all in the Basic Multilingual Plane.
void append_utf8(std::string& out, unsigned cp) {
    // For 'Ж', U+0416, the second branch gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string without_spaces(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c != ' ') result += c;
    }
    return result;
}

}  // namespace

std::vector<DrawnText> drawn_texts() {
    std::vector<DrawnText> runs;
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return runs;
    const auto& index = glyph_index();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        const ImFont* run_font = nullptr;
        int run_end = -1;  // vertex index just past the previous glyph quad
        // Shapes share the list with text and need not use four vertices, so the scan moves by one
        // until a glyph matches, then skips its whole quad.
        for (int i = 0; i + 3 < v.Size; ++i) {
            const auto found = index.find({v[i].uv.x, v[i].uv.y});
            if (found == index.end()) continue;
            const GlyphInfo& glyph = found->second;
            // Vertex i + 2 is the opposite corner; checking it rejects a vertex that merely shares
            // a glyph's top-left coordinates.
            if (v[i + 2].uv.x != glyph.u1 || v[i + 2].uv.y != glyph.v1) continue;

            // A space adds no vertices, so a run goes on across it, and also across two texts
            // drawn back to back in one colour and face. run_font starts null in each list, so no
            // run crosses lists.
            const bool continues = !runs.empty() && i == run_end && run_font == glyph.font &&
                                   runs.back().colour == v[i].col;
            if (!continues) {
                runs.push_back({"", v[i].pos, v[i + 2].pos, v[i].col, l, i});
                run_font = glyph.font;
            }
            DrawnText& run = runs.back();
            append_utf8(run.text, glyph.codepoint);
            run.min = ImVec2(std::min(run.min.x, v[i].pos.x), std::min(run.min.y, v[i].pos.y));
            run.max =
                ImVec2(std::max(run.max.x, v[i + 2].pos.x), std::max(run.max.y, v[i + 2].pos.y));
            run_end = i + 4;
            i += 3;
        }
    }
    return runs;
}

// An empty needle, or one of spaces alone, matches the first run drawn.
std::optional<DrawnText> find_text(std::string_view needle) {
    const std::string wanted = without_spaces(needle);
    for (const DrawnText& run : drawn_texts()) {
        if (run.text.find(wanted) != std::string::npos) return run;
    }
    return std::nullopt;
}

std::optional<Bounds> colour_bounds(ImU32 colour) {
    return colour_bounds_in(colour, ImRect(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX));
}

// Looks at vertices, not shapes: a fill that covers the box with all its corners outside gives
// nullopt.
std::optional<Bounds> colour_bounds_in(ImU32 colour, const ImRect& box) {
    std::optional<Bounds> bounds;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (v.col != colour || v.pos.x < box.Min.x || v.pos.x > box.Max.x ||
                v.pos.y < box.Min.y || v.pos.y > box.Max.y) {
                continue;
            }
            if (!bounds) bounds = Bounds{v.pos, v.pos};
            bounds->min =
                ImVec2(std::min(bounds->min.x, v.pos.x), std::min(bounds->min.y, v.pos.y));
            bounds->max =
                ImVec2(std::max(bounds->max.x, v.pos.x), std::max(bounds->max.y, v.pos.y));
        }
    }
    return bounds;
}

void UiTest::SetUpTestSuite() {
    // Derived fixtures run this set-up again; the static keeps the one result, so missing fonts
    // fail each such suite.
    static const bool loaded = [] {
        set_ui_scale(1.0f);
        const bool system_fonts = load_ui_fonts(shared_atlas(), 1.0f);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Called to build the atlas, which settles the glyph coordinates; the pixels are not used.
        shared_atlas().GetTexDataAsRGBA32(&pixels, &width, &height);
        return system_fonts;
    }();
    // The text checks need the Cyrillic faces (fonts-dejavu-core).
    ASSERT_TRUE(loaded) << "no system font with Cyrillic found";
}

void UiTest::SetUp() {
    clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());

    // The context borrows the atlas, so destroying it in TearDown leaves the glyphs for the next
    // test.
    context_ = ImGui::CreateContext(&shared_atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440.0f, 900.0f);
    io.DeltaTime = 1.0f / 30.0f;
    install_base_style(1.0f);

    // Fixed start times keep the tests independent of the machine's clock.
    now = {UtcTime{} + std::chrono::hours(24 * 365 * 54), SteadyTime{} + std::chrono::hours(1)};
    auto created = NavApp::create(now, no_serial_ports);
    ASSERT_TRUE(created) << created.error();
    app = std::move(*created);
}

void UiTest::TearDown() {
    ImGui::DestroyContext(context_);
    clear_data_root();
}

void UiTest::frame() {
    FrameHost host;
    host.set_window_title = [this](const char* title) { titles_sent.emplace_back(title); };
    ImGui::NewFrame();
    update_frame(app, now, host);
    ImGui::Render();
    now.utc += std::chrono::milliseconds(33);
    now.steady += std::chrono::milliseconds(33);
}

void UiTest::frames(int count) {
    for (int i = 0; i < count; ++i) frame();
}

void UiTest::hover(ImVec2 at) {
    ImGui::GetIO().MousePos = at;
    frame();
}

void UiTest::click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui has to see the pointer over the item before the press, and press and release in
    // separate frames. A click therefore moves `now` on by 3 × 33 = 99 ms.
    hover(at);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
}

void UiTest::receive_rmc(std::string_view lat) {
    if (!receiver_) {
        receiver_ = std::make_shared<SerialChannel>();
        app.serial_events.emplace(receiver_);
    }
    // Only queues the sentence; no frame is run here. Its own time and date fields stay the same
    // in each call, while the event's stamp follows `now`.
    push_serial_event(
        *receiver_,
        {SerialEventKind::Line,
         with_checksum(fmt::format("GPRMC,090000.00,A,{},N,04356.166,E,5.0,45.0,130526,,,A", lat)),
         now.utc});
}

void UiTest::click_text(std::string_view needle) {
    const auto text = find_text(needle);
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_TRUE(text) << "not drawn: " << needle;
    click(text->centre());
}

}  // namespace korvalin::testing
