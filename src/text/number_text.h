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
#include <string_view>

namespace korvalin {

std::optional<float> parse_float32(std::string_view text);
std::optional<double> parse_float64(std::string_view text);

// Defined for Int = std::int16_t, std::int32_t and std::uint32_t.
template <typename Int>
std::optional<Int> parse_integer(std::string_view text);

}  // namespace korvalin
