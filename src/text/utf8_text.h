#pragma once
// UTF-8 checks and white-space trimming shared by every reader of outside text
// (receiver lines, DXF files).

#include <string_view>

namespace korvalin {

// The bytes 0x80..0xBF: they continue an encoded character and never start one.
constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Removes Unicode white space (the White_Space property: ASCII blanks, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at
// both ends. Safe on any bytes: only whole encoded characters at the ends are
// matched, so invalid UTF-8 inside is left alone.
std::string_view trim_white_space(std::string_view text);

}  // namespace korvalin
