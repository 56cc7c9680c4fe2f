// A DXF file: the reader takes a path, so the input is written to a file of
// this process first. Nothing inside a UTF-8 file may fail the import. Beneath
// it, the group pairs must not depend on the line ends (LF or CR LF), and the
// fast path for short decimals must read every value as the general parser does.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_reader.h"
#include "fuzz_support.h"
#include "text/number_text.h"
#include "text/utf8_text.h"

using namespace korvalin;

namespace {

constexpr GeoPoint map_centre{56.3268, 44.0065};  // where the operator's charts lie

std::vector<DxfPair> pairs_of(std::string_view text) {
    std::vector<DxfPair> pairs;
    PairCursor cursor{text};
    while (auto pair = next_group_pair(cursor)) pairs.push_back(*pair);
    return pairs;
}

std::string with_crlf(std::string_view text) {
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Equal numbers, or both absent, or both NaN.
bool same_number(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b) ||
           (std::isnan(*a) && std::isnan(*b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const auto read = read_dxf_detailed(fuzz::write_input_file("chart.dxf", bytes), map_centre);
    fuzz::require(read.has_value() == is_valid_utf8(bytes), "only a file not in UTF-8 fails");
    if (!read) return 0;
    for (const DxfPolyline& polyline : read->drawing.polylines) {
        fuzz::require(polyline.points.size() >= 2, "a polyline has two points or more");
    }
    for (const DxfText& text : read->drawing.texts) {
        fuzz::require(text.height >= 1.0f, "a text is at least 1 point high");
    }

    const std::vector<DxfPair> pairs = pairs_of(bytes);
    fuzz::require(pairs_of(with_crlf(bytes)) == pairs, "CR LF line ends give the same pairs");
    for (const DxfPair& pair : pairs) {
        fuzz::require(same_number(parse_f64(pair.value), parse_float64(pair.value)),
                      "the short-decimal path reads as the general parser");
    }
    return 0;
}
