// Text rules follow a Rust-like reader: trimming removes Unicode white space,
// integers and floats parse as Rust's `str::parse` does.

#include "dxf/dxf_pairs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/number_text.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace {

// Some editors save UTF-8 with a byte-order mark; it is no part of the first code.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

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

PairStream::PairStream(Source source, bool check_utf8)
    : source_(std::move(source)), check_utf8_(check_utf8) {}

bool PairStream::fill() {
    if (ended_ || not_utf8_ || source_error_) return false;
    buffer_.erase(0, pos_);  // lines handed out lie before pos_, all of them checked
    checked_ -= pos_;
    pos_ = 0;
    do {
        std::expected<bool, std::string> more = source_(buffer_);
        if (!more) {
            source_error_ = std::move(more.error());
            return false;
        }
        ended_ = !*more;
    } while (!started_ && !ended_ && buffer_.size() < byte_order_mark.size());
    if (!started_) {
        started_ = true;
        if (std::string_view(buffer_).starts_with(byte_order_mark)) {
            buffer_.erase(0, byte_order_mark.size());
        }
    }
    if (!check_utf8_) {
        checked_ = buffer_.size();
        return true;
    }
    // A line break is ASCII and never inside a character: whole lines check alone.
    const std::size_t last_break = std::string_view(buffer_).rfind('\n');
    const std::size_t upto = ended_                                 ? buffer_.size()
                             : last_break == std::string_view::npos ? checked_
                                                                    : last_break + 1;
    if (upto > checked_ &&
        !is_valid_utf8(std::string_view(buffer_).substr(checked_, upto - checked_))) {
        not_utf8_ = true;
        return false;
    }
    checked_ = std::max(checked_, upto);
    return true;
}

// The next line without its "\n". A final "\n" ends the last line rather than
// starting an empty one.
bool PairStream::take_line(std::string_view& line) {
    for (;;) {
        const char* begin = buffer_.data() + pos_;
        const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', checked_ - pos_));
        if (newline) {
            line = {begin, static_cast<std::size_t>(newline - begin)};
            pos_ += line.size() + 1;
            return true;
        }
        if (ended_ && checked_ == buffer_.size()) {
            if (pos_ == buffer_.size()) return false;
            line = {begin, buffer_.size() - pos_};
            pos_ = buffer_.size();
            return true;
        }
        if (!fill()) return false;
    }
}

bool PairStream::next(DxfPair& pair) {
    std::string_view code_line;
    std::string_view value;
    while (take_line(code_line)) {
        // Parsed before the value line is taken: taking it may refill the buffer.
        const auto code = parse_integer<std::int32_t>(trim_white_space(code_line));
        if (!take_line(value)) return false;  // a code line without its value
        if (code) {
            pair = {*code, trim_white_space(value)};
            return true;
        }
    }
    return false;
}

PairStream::Source text_source(std::string_view text, std::size_t piece) {
    return [text, piece, at = std::size_t{0}](std::string& out) mutable {
        const std::size_t n = std::min(piece, text.size() - at);
        out.append(text.substr(at, n));
        at += n;
        return std::expected<bool, std::string>(at < text.size());
    };
}

std::optional<double> parse_f64(std::string_view text) {
    if (const auto value = parse_short_decimal(text)) return value;
    return parse_float64(text);
}

std::optional<float> parse_f32(std::string_view text) {
    return parse_float32(text);
}

}  // namespace korvalin
