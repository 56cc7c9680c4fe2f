/*
 * Converts single-byte text to UTF-8 by calling iconv in a loop, each round filling a fixed buffer
 * that is appended to the result. A byte iconv rejects is encoded by hand and stepped over; other
 * errors end the conversion.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <type_traits>

#include "platform/error_text.h"

namespace korvalin {

namespace {

// The glibc converter names.
const char* iconv_name(CodePage page) {
    switch (page) {
        case CodePage::Windows1251:
            return "CP1251";
        case CodePage::Windows1252:
            return "CP1252";
        case CodePage::Dos866:
            return "CP866";
    }
    return "";
}

struct IconvCloser {
    void operator()(iconv_t converter) const { iconv_close(converter); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

constexpr std::size_t piece_bytes = 16384;  // any size: iconv resumes where it stopped

// Two-byte UTF-8, right only for 0x80 and above: 0x98 gives 0xC2 0x98.
void append_code_point_of_byte(std::string& out, unsigned char byte) {
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
}

}  // namespace

std::expected<std::string, std::string> code_page_to_utf8(std::string_view bytes, CodePage page) {
    const iconv_t opened = iconv_open("UTF-8", iconv_name(page));
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::unexpected(errno_text(errno));
    // Owned only after the check, so iconv_close never gets the failure value.
    const Converter converter(opened);

    std::string out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());  // iconv does not write its input
    std::size_t in_left = bytes.size();
    char buffer[piece_bytes];
    while (in_left > 0) {
        char* next = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t done = iconv(converter.get(), &in, &in_left, &next, &out_left);
        // Saved before the append, whose allocation may change errno.
        const int err = errno;
        out.append(buffer, static_cast<std::size_t>(next - buffer));
        // E2BIG means only that the buffer is full; `in` and `in_left` have already moved past
        // what was converted.
        if (done != static_cast<std::size_t>(-1) || err == E2BIG) continue;
        // glibc refuses the bytes its tables leave undefined; one byte is one character here.
        if (err != EILSEQ) return std::unexpected(errno_text(err));
        // `in` stands at the rejected byte, and the text before it is already in `out`, so order
        // is kept.
        append_code_point_of_byte(out, static_cast<unsigned char>(*in));
        ++in;
        --in_left;
    }
    return out;
}

}  // namespace korvalin
