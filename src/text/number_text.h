#pragma once
// Numbers in outside text (NMEA fields, DXF values), read the same way
// everywhere and independent of the C locale: an optional sign (one '+' or
// '-'), then decimal digits with an optional point and exponent, or the words
// "inf", "infinity" and "nan" in any case. The whole text must be the number.
// A value beyond the type's range becomes +-infinity, one too small +-0.

#include <optional>
#include <string_view>

namespace korvalin {

std::optional<float> parse_float32(std::string_view text);
std::optional<double> parse_float64(std::string_view text);

}  // namespace korvalin
