#pragma once
// Numbers in outside text (NMEA fields, DXF values), read the same way
// everywhere and independent of the C locale: an optional sign (one '+' or
// '-'), then decimal digits with an optional point and exponent, or the words
// "inf", "infinity" and "nan" in any case. The whole text must be the number.
// A value beyond the type's range becomes +-infinity, one too small +-0.
//
// Integers the same way: an optional sign (one '+' or '-'; '-' only where the
// type has negative values), then decimal digits and nothing else. A value
// beyond the type's range is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

std::optional<float> parse_float32(std::string_view text);
std::optional<double> parse_float64(std::string_view text);

// Defined for Int = std::int16_t, std::int32_t and std::uint32_t.
template <typename Int>
std::optional<Int> parse_integer(std::string_view text);

// The shortest decimal text that reads back to the same value ("5.3", "56",
// "1e+300"), independent of the C locale. The float form is the float's own
// (5.3f -> "5.3", not the 5.300000190734863 of its double).
std::string format_shortest(double value);
std::string format_shortest(float value);

// Fixed-point with `decimals` (>= 0) digits after the point, rounded from the
// exact binary value (56.3268 -> "56.32680000", -0.5 -> "-0.50000000" at 8).
std::string format_fixed(double value, int decimals);
// The same text appended to `out`: for files of a million numbers, without a
// string for each.
void append_fixed(std::string& out, double value, int decimals);

}  // namespace korvalin
