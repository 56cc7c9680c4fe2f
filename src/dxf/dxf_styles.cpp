/*
 * Style codes are gathered first and resolved later: gather_style collects raw values into an
 * EntityStyle one group pair at a time, and resolve_style turns the result into a colour and a
 * width. Layers have to be resolved before the entities on them, since an entity starts from its
 * layer's finished style and overrides it with what it carries itself. aci_color serves the
 * indexed colours in that last step.
 */
#include "dxf/dxf_styles.h"

#include <algorithm>
#include <iterator>

#include "text/number_text.h"

namespace korvalin {

namespace {

// A lineweight of 35 gives a width of 1 point and 70 gives 2. The bounds below take over under
// 26.25 and above 280.
constexpr float lineweight_per_point = 35.0f;  // hundredths of a millimetre
constexpr float min_line_width = 0.75f;
constexpr float max_line_width = 8.0f;

constexpr RgbaColor white{255, 255, 255, 255};
constexpr RgbaColor black{0, 0, 0, 255};

// ACI 10..249 by hue: index n / 10 of this table, shade n % 10 below.
struct Rgb {
    float r, g, b;
};
constexpr Rgb aci_hues[] = {
    {255, 0, 0},   {255, 127, 0}, {255, 255, 0}, {127, 255, 0}, {0, 255, 0},   {0, 255, 127},
    {0, 255, 255}, {0, 127, 255}, {0, 0, 255},   {127, 0, 255}, {255, 0, 255}, {255, 0, 127},
};
constexpr float aci_shades[] = {1.0f, 0.75f, 0.55f, 0.35f, 0.2f, 1.0f, 0.75f, 0.55f, 0.35f, 0.2f};
constexpr int first_hue_index = 10;
constexpr int last_hue_index = 129;
// Ties the table's length to the index range: (129 + 1 - 10) / 10 = 12 hues. Changing one without
// the other stops the build instead of letting n / 10 - 1 run past the table.
static_assert(std::size(aci_hues) == (last_hue_index + 1 - first_hue_index) / 10);
constexpr int first_grey_index = 250;
constexpr int last_grey_index = 255;
constexpr int grey_step = 51;
constexpr int by_layer_index = 256;

// The clamp comes before the cast because converting an out-of-range float to an integer is
// undefined. The fraction is cut off: 255 * 0.55 = 140.25 becomes 140.
std::uint8_t shade_channel(float channel, float shade) {
    return static_cast<std::uint8_t>(std::clamp(channel * shade, 0.0f, 255.0f));
}

}  // namespace

void gather_style(EntityStyle& style, std::int32_t code, std::string_view value) {
    switch (code) {
        case 62:
            // A value that does not parse leaves the field as it was, so with a repeated code the
            // last readable value wins.
            if (const auto n = parse_integer<std::int16_t>(value)) style.color_number = *n;
            break;
        case 370:
            if (const auto w = parse_integer<std::int32_t>(value)) style.lineweight = *w;
            break;
        case 420:
            if (const auto v = parse_integer<std::uint32_t>(value)) style.true_color = *v;
            break;
        default:
            break;
    }
}

RgbaColor aci_color(int n) {
    switch (n) {
        case 1:
            return {255, 0, 0, 255};
        case 2:
            return {255, 255, 0, 255};
        case 3:
            return {0, 255, 0, 255};
        case 4:
            return {0, 255, 255, 255};
        case 5:
            return {0, 0, 255, 255};
        case 6:
            return {255, 0, 255, 255};
        case 7:
            return black;
        case 8:
            return {128, 128, 128, 255};
        case 9:
            return {192, 192, 192, 255};
        default:
            break;
    }
    if (n >= first_hue_index && n <= last_hue_index) {
        // For n = 32 the hue is entry 32 / 10 - 1 = 2 (255, 255, 0) and the shade is entry 2
        // (0.55), which gives (140, 140, 0).
        const Rgb hue = aci_hues[n / 10 - 1];
        const float shade = aci_shades[n % 10];
        return {shade_channel(hue.r, shade), shade_channel(hue.g, shade),
                shade_channel(hue.b, shade), 255};
    }
    if (n >= first_grey_index && n <= last_grey_index) {
        // Runs from 250 (black) through 252 (102) to 255, where 5 * 51 = 255 just fits the byte.
        const auto g = static_cast<std::uint8_t>((n - first_grey_index) * grey_step);
        return {g, g, g, 255};
    }
    return black;
}

ResolvedStyle resolve_style(const EntityStyle& style, const LayerTable& layers,
                            std::string_view layer) {
    // The starting style for a layer entry, and what an entity inherits when its layer is not in
    // the table.
    ResolvedStyle resolved{white, 1.0f};
    if (!layers.empty()) {
        if (const auto found = layers.find(layer); found != layers.end()) {
            resolved = found->second;
        }
    }
    // A true colour wins over an index when both are present. 0xFF8000 unpacks to (255, 128, 0);
    // bits above the low 24 are dropped.
    if (style.true_color) {
        const std::uint32_t v = *style.true_color;
        resolved.color = {static_cast<std::uint8_t>(v >> 16 & 0xFF),
                          static_cast<std::uint8_t>(v >> 8 & 0xFF),
                          static_cast<std::uint8_t>(v & 0xFF), 255};
    } else if (style.color_number) {
        // 0 (by block), 256 (by layer) and negative numbers (layer off) keep the colour.
        const int n = *style.color_number;
        if (n > 0 && n != by_layer_index) resolved.color = aci_color(n);
    }
    // Zero and negative lineweights keep the inherited width.
    if (style.lineweight && *style.lineweight > 0) {
        resolved.width = std::clamp(static_cast<float>(*style.lineweight) / lineweight_per_point,
                                    min_line_width, max_line_width);
    }
    return resolved;
}

}  // namespace korvalin
