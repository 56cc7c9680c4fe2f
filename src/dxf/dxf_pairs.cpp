// Text rules follow a Rust-like reader: trimming removes Unicode white space,
// integers and floats parse as Rust's `str::parse` does.

#include "dxf/dxf_pairs.h"

#include <cstring>

#include "text/number_text.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace {

// The line starting at `pos`, without its "\n"; `pos` moves past it. A final
// "\n" ends the last line rather than starting an empty one.
std::string_view take_line(std::string_view text, std::size_t& pos) {
    const char* begin = text.data() + pos;
    const std::size_t left = text.size() - pos;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', left));
    const std::size_t length = newline ? static_cast<std::size_t>(newline - begin) : left;
    pos += newline ? length + 1 : length;
    return {begin, length};
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_digits = 15;  // any 15-digit integer is exact in a double

// Most chart numbers are short plain decimals ("412345.678"). With at most 15
// digits both the digits as an integer and the power of ten are exact doubles,
// so one division gives the correctly rounded value (Clinger's fast path), the
// same as from_chars. Anything else is absent here and goes the long way.
std::optional<double> parse_short_decimal(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction_digits = 0;
    bool point = false;
    for (; p != end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            ++digits;
            fraction_digits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > max_exact_digits) return std::nullopt;
    const double value = static_cast<double>(mantissa) / exact_powers_of_ten[fraction_digits];
    return negative ? -value : value;
}

}  // namespace

namespace dxf_detail {

bool scan_pair(PairCursor& cursor, DxfPair& pair) {
    const std::string_view text = cursor.text;
    while (cursor.pos < text.size()) {
        const std::string_view code_line = take_line(text, cursor.pos);
        if (cursor.pos >= text.size()) return false;  // a code line without its value
        const std::string_view value = take_line(text, cursor.pos);
        if (const auto code = parse_integer<std::int32_t>(trim_white_space(code_line))) {
            pair = {*code, trim_white_space(value)};
            return true;
        }
    }
    return false;
}

}  // namespace dxf_detail

std::optional<DxfPair> next_group_pair(PairCursor& cursor) {
    DxfPair pair;
    if (!dxf_detail::scan_pair(cursor, pair)) return std::nullopt;
    return pair;
}

std::optional<double> parse_f64(std::string_view text) {
    if (const auto value = parse_short_decimal(text)) return value;
    return parse_float64(text);
}

std::optional<float> parse_f32(std::string_view text) {
    return parse_float32(text);
}

}  // namespace korvalin
