// dxf-info: what the program makes of a DXF file, as JSON on standard output.
//
//   dxf-info [--ref LAT,LON] FILE
//
// The reference is the map centre the import is placed against (default: the
// map's start centre); it picks the UTM axis order and places drawings in local
// metres. Prints the drawing's name, the coordinate mode chosen, the counts,
// the bounding box, the layers with their colours and widths, and the first
// converted points. A file that cannot be read gives its error on standard
// error and exit status 1; a bad command line gives status 2.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_reader.h"
#include "map/region_overlay.h"
#include "storage/json_text.h"

namespace {

using korvalin::CoordinateMode;
using korvalin::DxfDrawing;
using korvalin::GeoPoint;
using korvalin::Json;

// Turns one DXF file into a JSON summary. main reads the arguments, has the file converted against
// the reference point and hands the result to summary_json, which walks the polylines for the
// point count and the first points and leaves bounds and layers to their own helpers. The text is
// built whole before it is printed, so a failed read or formatting step leaves standard output
// empty.
constexpr std::string_view usage = "usage: dxf-info [--ref LAT,LON] FILE\n";
constexpr std::size_t shown_points = 5;
constexpr double max_lat_deg = 90.0;
constexpr double max_lon_deg = 180.0;

// Splits at the first comma: "59.9,30.3" gives latitude 59.9 and longitude 30.3.
std::optional<GeoPoint> parse_reference(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto lat = korvalin::parse_f64(text.substr(0, comma));
    const auto lon = korvalin::parse_f64(text.substr(comma + 1));
    // The negated <= also refuses NaN, for which the comparison is false. The limits themselves,
    // 90 and 180, are accepted.
    if (!lat || !lon || !(std::abs(*lat) <= max_lat_deg) || !(std::abs(*lon) <= max_lon_deg)) {
        return std::nullopt;
    }
    return GeoPoint{*lat, *lon};
}

const char* mode_name(CoordinateMode::Kind kind) {
    switch (kind) {
        case CoordinateMode::Kind::Geographic:
            return "Geographic";
        case CoordinateMode::Kind::Utm:
            return "Utm";
        case CoordinateMode::Kind::Local:
            return "Local";
    }
    // Reached only by a value outside the cases above. Without a default label, compilers can warn
    // when a new kind is added.
    return "?";
}

Json point_json(GeoPoint p) {
    return {{"lat", p.lat}, {"lon", p.lon}};
}

std::string color_text(korvalin::RgbaColor c) {
    // Two digits per channel keep the leading zeros: 255, 0, 10, 128 becomes #ff000a80.
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a);
}

Json bounds_json(const DxfDrawing& drawing) {
    const std::optional<korvalin::GeoBounds> bounds = korvalin::drawing_bounds(drawing);
    // A drawing without bounds is printed with a JSON null here.
    if (!bounds) return nullptr;
    return {{"south", bounds->low.lat},
            {"west", bounds->low.lon},
            {"north", bounds->high.lat},
            {"east", bounds->high.lon}};
}

// In order of first appearance.
Json layers_json(const DxfDrawing& drawing) {
    struct Layer {
        std::string name;
        std::size_t polylines = 0;
        std::size_t points = 0;
        std::vector<korvalin::RgbaColor> colors;
        std::vector<float> widths;
    };
    std::vector<Layer> layers;
    constexpr std::size_t unseen = std::numeric_limits<std::size_t>::max();
    // Polylines on layers 3, 0, 3 give listed[3] = 0 and listed[0] = 1, so layer 3 is printed
    // first. A layer without polylines is left out. line.layer must be a valid index into
    // drawing.layers.
    std::vector<std::size_t> listed(drawing.layers.size(), unseen);  // drawing's index -> ours
    for (const auto& line : drawing.polylines) {
        if (listed[line.layer] == unseen) {
            listed[line.layer] = layers.size();
            layers.emplace_back().name = korvalin::layer_name(drawing, line);
        }
        // Taken only after the possible emplace_back, which may move the elements and leave an
        // earlier pointer dangling.
        Layer* layer = &layers[listed[line.layer]];
        ++layer->polylines;
        layer->points += line.point_count;
        // The linear search drops repeats and keeps the colours in order of first use, which a set
        // would not.
        if (std::ranges::find(layer->colors, line.color) == layer->colors.end()) {
            layer->colors.push_back(line.color);
        }
        if (std::ranges::find(layer->widths, line.width) == layer->widths.end()) {
            layer->widths.push_back(line.width);
        }
    }
    Json list = Json::array();
    for (const Layer& layer : layers) {
        Json colors = Json::array();
        for (const auto& color : layer.colors) colors.push_back(color_text(color));
        Json widths = Json::array();
        for (float width : layer.widths) widths.push_back(korvalin::json_float32(width));
        list.push_back({{"name", layer.name},
                        {"polylines", layer.polylines},
                        {"points", layer.points},
                        {"colors", std::move(colors)},
                        {"widths", std::move(widths)}});
    }
    return list;
}

Json summary_json(const korvalin::DxfReadResult& result, GeoPoint reference) {
    const DxfDrawing& drawing = result.drawing;
    std::size_t points = 0;
    Json first_points = Json::array();
    for (const auto& line : drawing.polylines) {
        points += line.point_count;
        for (GeoPoint p : korvalin::polyline_points(drawing, line)) {
            // Leaves the inner loop only, so counting goes on over the remaining polylines: with
            // lines of 3 and 4 points, first_points gets 3 + 2 and points becomes 7.
            if (first_points.size() >= shown_points) break;
            first_points.push_back(point_json(p));
        }
    }
    Json summary;
    summary["name"] = drawing.name;
    summary["coordinate_mode"] = mode_name(result.mode.kind);
    summary["swapped_axes"] = result.mode.swapped;
    summary["reference"] = point_json(reference);
    summary["polylines"] = drawing.polylines.size();
    summary["points"] = points;
    summary["texts"] = drawing.texts.size();
    summary["bounds"] = bounds_json(drawing);
    summary["layers"] = layers_json(drawing);
    summary["first_points"] = std::move(first_points);
    return summary;
}

}  // namespace

int main(int argc, char** argv) {
    GeoPoint reference = korvalin::build_region_overlay().centre;
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A --ref with nothing after it fails this test and ends at the usage message, because it
        // starts with "--". The ++i below consumes the value, so a negative latitude is not taken
        // for a file name.
        if (arg == "--ref" && i + 1 < argc) {
            const auto parsed = parse_reference(argv[++i]);
            if (!parsed) {
                fmt::print(stderr, "dxf-info: the reference must be LAT,LON in degrees\n");
                return 2;
            }
            reference = *parsed;
        } else if (!file && !arg.starts_with("--")) {
            // Only one file is accepted; a second name falls through to the usage message.
            file = std::string(arg);
        } else {
            fmt::print(stderr, "{}", usage);
            return 2;
        }
    }
    if (!file) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }

    const auto result = korvalin::read_dxf_detailed(*file, reference);
    if (!result) {
        fmt::print(stderr, "dxf-info: {}: {}\n", *file, result.error());
        return 1;
    }
    const auto text = korvalin::format_json_pretty(summary_json(*result, reference));
    if (!text) {
        fmt::print(stderr, "dxf-info: {}\n", text.error());
        return 1;
    }
    fmt::print("{}\n", *text);
    // Output may still be buffered, so a write error such as a full disk can first show at the
    // flush and has to reach the exit status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
