#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>

#include <string_view>
#include <system_error>

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr FcChar32 cyrillic_zhe = 0x0416;  // Ж: stands for the Cyrillic block

struct Match {
    fs::path file;
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
};

// fontconfig's best match for `family` at `weight`, provided it is a scalable
// face (first in its file) with Cyrillic letters; fontconfig always answers
// with something, so the caller checks the family it got.
std::optional<Match> match_font(const char* family, int weight) {
    // Built field by field: FcNameParse would read a '-' in a family name as a size.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!font) return std::nullopt;

    std::optional<Match> match;
    FcChar8* file = nullptr;
    FcChar8* matched_family = nullptr;
    FcCharSet* charset = nullptr;
    FcBool outline = FcFalse;
    int index = 0;
    int matched_weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(font, FC_FAMILY, 0, &matched_family) == FcResultMatch &&
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
        FcCharSetHasChar(charset, cyrillic_zhe) &&
        FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
        (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch || index == 0)) {
        FcPatternGetInteger(font, FC_WEIGHT, 0, &matched_weight);
        const fs::path path(reinterpret_cast<const char*>(file));
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) {
            match = Match{path, reinterpret_cast<const char*>(matched_family), matched_weight};
        }
    }
    FcPatternDestroy(font);
    return match;
}

bool same_family(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The first of `families` that is installed; then whatever the generic name gives.
std::optional<Match> first_installed(std::initializer_list<const char*> families,
                                     const char* generic, int weight) {
    for (const char* family : families) {
        auto m = match_font(family, weight);
        if (m && same_family(m->family, family)) return m;
    }
    return match_font(generic, weight);
}

}  // namespace

std::optional<UiFontFiles> find_ui_font_files() {
    auto regular = first_installed({"DejaVu Sans", "Noto Sans"}, "sans-serif", FC_WEIGHT_REGULAR);
    if (!regular) return std::nullopt;

    UiFontFiles files{regular->file, regular->file, regular->file};
    // A family without a bold face answers with its regular one.
    if (auto bold = match_font(regular->family.c_str(), FC_WEIGHT_BOLD);
        bold && same_family(bold->family, regular->family) && bold->weight >= FC_WEIGHT_DEMIBOLD) {
        files.bold = bold->file;
    }
    if (auto mono = first_installed({"DejaVu Sans Mono", "Noto Sans Mono"}, "monospace",
                                    FC_WEIGHT_REGULAR)) {
        files.monospace = mono->file;
    }
    return files;
}

}  // namespace korvalin
