#include "text/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <type_traits>

namespace korvalin {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    return std::ranges::equal(text, lower_word, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// Whether a decimal numeral without sign ("0.0012e5") is at least 1 in magnitude.
// Requires: a non-zero numeral that std::from_chars read whole.
bool magnitude_at_least_one(std::string_view numeral) {
    const std::size_t e = numeral.find_first_of("eE");
    const std::string_view mantissa = numeral.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = numeral.substr(e + 1);
        const bool negative = digits.starts_with('-');
        if (negative || digits.starts_with('+')) digits.remove_prefix(1);
        // Capped far beyond any line length, so the sum below cannot overflow.
        constexpr long long exponent_cap = 1'000'000'000'000'000;
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), exponent_cap);
        if (negative) exponent = -exponent;
    }
    const auto point = static_cast<long long>(std::min(mantissa.find('.'), mantissa.size()));
    const auto first = static_cast<long long>(mantissa.find_first_not_of("0."));
    // Power of ten of the leading significant digit.
    const long long order = first < point ? point - first - 1 : point - first;
    return order + exponent >= 0;
}

// The whole text as a number; see the header.
template <typename T>
std::optional<T> parse_float(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    T value{};
    if (is_digit(text.front()) || text.front() == '.') {
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (stop != end) return std::nullopt;
        if (error == std::errc::result_out_of_range) {
            value = magnitude_at_least_one(text) ? std::numeric_limits<T>::infinity() : T{0};
        } else if (error != std::errc{}) {
            return std::nullopt;
        }
    } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        value = std::numeric_limits<T>::infinity();
    } else if (equals_ignoring_case(text, "nan")) {  // from_chars alone would take "nan(...)"
        value = std::numeric_limits<T>::quiet_NaN();
    } else {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

template <typename Int>
std::optional<Int> parse_integer(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative && std::is_unsigned_v<Int>) return std::nullopt;
    std::string_view digits = text;
    if (negative || text.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // Too few digits to overflow: the common case (every DXF group code) in one short loop.
    if (digits.size() <= static_cast<std::size_t>(std::numeric_limits<Int>::digits10)) {
        Int value = 0;
        for (char c : digits) {
            if (!is_digit(c)) return std::nullopt;
            value = static_cast<Int>(value * 10 + (c - '0'));
        }
        return negative ? static_cast<Int>(-value) : value;
    }
    if (!is_digit(digits.front())) return std::nullopt;  // from_chars would take a '-' after '+'
    const std::string_view numeral = negative ? text : digits;
    Int value{};
    const char* end = numeral.data() + numeral.size();
    const auto [stop, error] = std::from_chars(numeral.data(), end, value);
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

template std::optional<std::int16_t> parse_integer(std::string_view);
template std::optional<std::int32_t> parse_integer(std::string_view);
template std::optional<std::uint32_t> parse_integer(std::string_view);

std::optional<float> parse_float32(std::string_view text) {
    return parse_float<float>(text);
}
std::optional<double> parse_float64(std::string_view text) {
    return parse_float<double>(text);
}

namespace {

template <typename T>
std::string shortest_text(T value) {
    char text[32];  // the longest shortest double, "-2.2250738585072014e-308", is 24
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

std::string format_shortest(double value) {
    return shortest_text(value);
}
std::string format_shortest(float value) {
    return shortest_text(value);
}

std::string format_fixed(double value, int decimals) {
    std::string text;
    append_fixed(text, value, decimals);
    return text;
}

void append_fixed(std::string& out, double value, int decimals) {
    // Coordinates and measures fit a short buffer on the stack.
    char short_text[64];
    const auto fitted = std::to_chars(short_text, short_text + sizeof short_text, value,
                                      std::chars_format::fixed, decimals);
    if (fitted.ec == std::errc{}) {
        out.append(short_text, fitted.ptr);
        return;
    }
    // Sign, the 309 digits of the largest double, the point, the decimals.
    constexpr int whole_part = std::numeric_limits<double>::max_exponent10 + 3;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(whole_part + decimals));
    const auto written = std::to_chars(out.data() + start, out.data() + out.size(), value,
                                       std::chars_format::fixed, decimals);
    out.resize(static_cast<std::size_t>(written.ptr - out.data()));
}

}  // namespace korvalin
