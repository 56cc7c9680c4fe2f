/*
 * Checks bytes for well-formed UTF-8 and cuts Unicode white space off both ends of a text.
 * Trimming measures one space character at an end, removes it and measures again until the size
 * comes back zero. The two measuring functions share one table and leave early on ASCII and on
 * bytes that fit none of its entries. The check judges sequences by byte ranges without decoding
 * them. Nothing is allocated, and the trimmed view still points into the caller's bytes.
 */
#include "text/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace korvalin {

namespace {

// The white-space characters outside ASCII, UTF-8 encoded.
constexpr std::string_view wide_spaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}
bool is_ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The lead bytes of the wide spaces above.
bool starts_wide_space(char c) {
    return c == '\xC2' || (c >= '\xE1' && c <= '\xE3');
}

// A lead byte never looks like a continuation byte, so matching the encoded
// forms at either end decodes exactly one character there.
std::size_t leading_space_size(std::string_view text) {
    if (text.empty()) return 0;
    if (is_ascii(text.front())) return is_ascii_space(text.front()) ? 1 : 0;
    if (!starts_wide_space(text.front())) return 0;  // Cyrillic and most other text
    for (std::string_view space : wide_spaces) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t trailing_space_size(std::string_view text) {
    if (text.empty()) return 0;
    if (is_ascii(text.back())) return is_ascii_space(text.back()) ? 1 : 0;
    // Only a filter before the table search: the lead byte must stand two or three bytes from the
    // end. The ends_with below decides.
    const bool two_bytes = text.size() >= 2 && text[text.size() - 2] == '\xC2';
    const bool three_bytes = text.size() >= 3 && starts_wide_space(text[text.size() - 3]);
    if (!two_bytes && !three_bytes) return 0;
    for (std::string_view space : wide_spaces) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    // The top bit of each of eight bytes; the AND is zero only when all eight are ASCII, whatever
    // the byte order.
    constexpr std::uint64_t high_bits = 0x8080808080808080ull;
    while (p < end) {
        // Mostly ASCII: eight bytes at a time.
        while (end - p >= 8) {
            // Copied, because p may stand at an address not aligned for a 64-bit read.
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // p stays at the start of the block, so ASCII bytes before the wide one are stepped
            // over singly below.
            if (word & high_bits) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Second-byte ranges exclude overlong forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before p[1] and later bytes
        // are read.
        if (static_cast<std::size_t>(end - p) < length) return false;
        // E0 80 80 fails because 80 is below A0 (overlong), and ED A0 80 because A0 is above 9F
        // (surrogate U+D800).
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (!is_utf8_continuation(static_cast<char>(p[i]))) return false;
        }
        p += length;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    while (std::size_t n = leading_space_size(text)) text.remove_prefix(n);
    while (std::size_t n = trailing_space_size(text)) text.remove_suffix(n);
    return text;
}

}  // namespace korvalin
