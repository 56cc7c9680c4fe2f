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
#include <utility>
#include <vector>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_reader.h"
#include "fuzz_support.h"
#include "text/number_text.h"
#include "text/utf8_text.h"

using namespace korvalin;

namespace {

constexpr GeoPoint map_centre{56.3268, 44.0065};  // where the operator's charts lie

// Values last until the next pair: kept as strings. Read in pieces of
// `piece` bytes, so that the pairs must not depend on where the blocks end.
std::vector<std::pair<std::int32_t, std::string>> pairs_of(std::string_view text,
                                                           std::size_t piece) {
    std::vector<std::pair<std::int32_t, std::string>> pairs;
    PairStream stream(text_source(text, piece), false);
    for (DxfPair pair; stream.next(pair);) pairs.emplace_back(pair.code, pair.value);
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
    fuzz::require(read.has_value() || !is_valid_utf8(bytes), "a file in UTF-8 never fails");
    if (!read) return 0;
    for (const DxfPolyline& polyline : read->drawing.polylines) {
        fuzz::require(polyline.point_count >= 2, "a polyline has two points or more");
    }
    for (const DxfText& text : read->drawing.texts) {
        fuzz::require(text.height >= 1.0f, "a text is at least 1 point high");
    }

    const auto pairs = pairs_of(bytes, bytes.size() + 1);
    fuzz::require(pairs_of(with_crlf(bytes), bytes.size() * 2 + 1) == pairs,
                  "CR LF line ends give the same pairs");
    fuzz::require(pairs_of(bytes, 1 + size % 7) == pairs, "pairs do not depend on the blocks");
    for (const auto& [code, value] : pairs) {
        fuzz::require(same_number(parse_f64(value), parse_float64(value)),
                      "the short-decimal path reads as the general parser");
    }
    return 0;
}
