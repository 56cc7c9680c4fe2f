#pragma once
// The bottom layer of the DXF reader: group code/value pairs over a DXF text,
// and the numbers of their values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvalin {

// One group: a code line and the value line after it, value trimmed.
struct DxfPair {
    std::int32_t code = 0;
    std::string_view value;  // points into the text being scanned
    friend bool operator==(const DxfPair&, const DxfPair&) = default;
};

// Position in a DXF text. Requires: the text outlives the cursor. Trimming
// reads it as UTF-8; in other bytes only ASCII values come out as written.
struct PairCursor {
    std::string_view text;
    std::size_t pos = 0;
};

// The next pair; a pair whose code line is not a 32-bit decimal integer is
// skipped, and a last code line without its value line is dropped.
std::optional<DxfPair> next_group_pair(PairCursor& cursor);

// Numbers of a value as a Rust-like `parse` reads them (see text/number_text.h),
// short plain decimals on a faster path with the same result.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

namespace dxf_detail {

bool scan_pair(PairCursor& cursor, DxfPair& pair);  // next_group_pair into `pair`; false at the end

}  // namespace dxf_detail

}  // namespace korvalin
