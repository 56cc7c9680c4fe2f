#pragma once
// Colours and line widths of DXF layers and entities: the style group codes,
// the AutoCAD colour index (ACI), by-layer and by-block colours, lineweights.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/rgba_color.h"

namespace korvalin {

// Style group codes of one layer entry or entity.
struct EntityStyle {
    std::optional<std::uint32_t> true_color;   // code 420, 0xRRGGBB
    std::optional<std::int32_t> lineweight;    // code 370, hundredths of a millimetre
    std::optional<std::int16_t> color_number;  // code 62, AutoCAD colour index
};

// Takes codes 62, 370 and 420 when their value parses; ignores everything else.
void gather_style(EntityStyle& style, std::int32_t code, std::string_view value);

struct ResolvedStyle {
    RgbaColor color;
    float width = 1.0f;  // screen points
    friend bool operator==(const ResolvedStyle&, const ResolvedStyle&) = default;
};

// Looked up by string_view without building a string.
struct LayerNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};
using LayerTable = std::unordered_map<std::string, ResolvedStyle, LayerNameHash,
                                      std::equal_to<>>;  // exact, case-sensitive names

// Colour and width of an entity on `layer`; a layer entry itself resolves with
// an empty table.
ResolvedStyle resolve_style(const EntityStyle& style, const LayerTable& layers,
                            std::string_view layer);
// Colour of index n, 1..255 or above 256 (black); other values are the caller's.
RgbaColor aci_color(int n);

}  // namespace korvalin
