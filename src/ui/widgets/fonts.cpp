#include "ui/widgets/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui_freetype.h>

#include "platform/fonts.h"

namespace korvalin {

namespace {

// Sizes in points that the interface draws text at.
constexpr float regular_sizes_pt[] = {small_text_pt, button_text_pt, body_text_pt, 21.0f,
                                      heading_text_pt};
constexpr float bold_sizes_pt[] = {13.0f, 15.0f, body_text_pt, 16.5f, 19.0f, 22.0f, 24.0f};

// Basic Latin and Latin-1 (° · ± « »), the Cyrillic letters of Russian and its
// neighbours, and the symbols of the operator texts.
constexpr ImWchar glyph_ranges[] = {
    0x0020, 0x00FF,  //
    0x0400, 0x045F,  //
    0x0490, 0x0491,  // Ґ ґ
    0x2013, 0x2014,  // – —
    0x2018, 0x201E,  // quotes
    0x2026, 0x2026,  // …
    0x2116, 0x2116,  // №
    0x2190, 0x2193,  // arrows
    0x2212, 0x2212,  // −
    0x25CF, 0x25CF,  // ●
    0x25FC, 0x25FC,  // ◼
    0,
};

struct SizedFont {
    float size_pt;
    ImFont* font;
};

struct FontTable {
    std::vector<SizedFont> regular;
    std::vector<SizedFont> bold;
    ImFont* mono = nullptr;
};

FontTable fonts;
float current_scale = 1.0f;
// Line height (ascender to descender) per em of the regular face; 1 until a face is loaded.
float line_per_em = 1.0f;

std::optional<std::vector<char>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || data.empty()) return std::nullopt;
    return data;
}

// ImGui's FreeType builder sizes a face by its line, ascender to descender, in
// whole pixels; a text size means the em, as everywhere else in typography. The
// ratio of the two is the face's own (DejaVu Sans: 2384 / 2048).
std::optional<float> face_line_per_em(const std::vector<char>& data) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return std::nullopt;
    std::optional<float> ratio;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                           static_cast<FT_Long>(data.size()), 0, &face) == 0) {
        const int line = face->ascender - face->descender;
        if (FT_IS_SCALABLE(face) && face->units_per_EM > 0 && line > 0) {
            ratio = static_cast<float>(line) / static_cast<float>(face->units_per_EM);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ratio;
}

// The atlas takes ownership of a copy, so rebuilding later never reads freed memory.
// The face is baked with its em as near `em_px` as whole-pixel lines allow.
ImFont* add_face(ImFontAtlas& atlas, const std::vector<char>& data, float em_px,
                 unsigned builder_flags = 0) {
    const float size_px = std::max(1.0f, std::round(em_px * face_line_per_em(data).value_or(1.0f)));
    void* copy = IM_ALLOC(data.size());
    std::memcpy(copy, data.data(), data.size());
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;
    config.OversampleH = 1;  // FreeType renders at the pixel size; oversampling only costs memory
    config.OversampleV = 1;
    config.FontBuilderFlags = builder_flags;
    return atlas.AddFontFromMemoryTTF(copy, static_cast<int>(data.size()), size_px, &config,
                                      glyph_ranges);
}

bool add_system_faces(ImFontAtlas& atlas, float scale) {
    const std::optional<UiFontFiles> files = find_ui_font_files();
    if (!files) return false;
    const auto regular = read_file(files->regular);
    if (!regular) return false;
    auto bold = files->bold == files->regular ? std::nullopt : read_file(files->bold);
    auto mono = read_file(files->monospace);
    // Without a bold face FreeType emboldens the regular one.
    const unsigned bold_flags = bold ? 0u : unsigned{ImGuiFreeTypeBuilderFlags_Bold};
    if (!bold) bold = regular;
    if (!mono) mono = regular;
    line_per_em = face_line_per_em(*regular).value_or(1.0f);

    // The body size goes first: ImGui takes the first font as its default.
    fonts.regular.push_back({body_text_pt, add_face(atlas, *regular, body_text_pt * scale)});
    for (float size : regular_sizes_pt) {
        if (size != body_text_pt)
            fonts.regular.push_back({size, add_face(atlas, *regular, size * scale)});
    }
    for (float size : bold_sizes_pt) {
        fonts.bold.push_back({size, add_face(atlas, *bold, size * scale, bold_flags)});
    }
    fonts.mono = add_face(atlas, *mono, mono_text_pt * scale);
    return true;
}

void add_builtin_face(ImFontAtlas& atlas, float scale) {
    ImFontConfig config;
    config.SizePixels = std::round(small_text_pt * scale);
    ImFont* font = atlas.AddFontDefault(&config);
    fonts.regular = {{small_text_pt, font}};
    fonts.bold = fonts.regular;
    fonts.mono = font;
}

ImFont* nearest(const std::vector<SizedFont>& list, float size_pt) {
    ImFont* best = nullptr;
    float best_distance = 0.0f;
    for (const SizedFont& f : list) {
        const float distance = std::fabs(f.size_pt - size_pt);
        if (!best || distance < best_distance) {
            best = f.font;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

float ui_scale() {
    return current_scale;
}

void set_ui_scale(float scale) {
    current_scale = scale > 0.0f ? scale : 1.0f;
}

bool load_ui_fonts(ImFontAtlas& atlas, float scale) {
    atlas.Clear();
    fonts = {};
    line_per_em = 1.0f;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;

    bool found = add_system_faces(atlas, scale);
    if (found && !atlas.Build()) {
        // A font file FreeType cannot read: start over with the built-in face.
        atlas.Clear();
        fonts = {};
        line_per_em = 1.0f;
        found = false;
    }
    if (!found) {
        add_builtin_face(atlas, scale);
        atlas.Build();
    }
    return found;
}

float text_px(float size_pt) {
    return pt(size_pt) * line_per_em;
}

ImFont* ui_font(float size_pt, bool strong) {
    ImFont* font = nearest(strong ? fonts.bold : fonts.regular, size_pt);
    return font ? font : ImGui::GetFont();
}

ImFont* mono_font() {
    return fonts.mono ? fonts.mono : ImGui::GetFont();
}

}  // namespace korvalin
