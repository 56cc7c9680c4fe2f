#pragma once
// The bottom layer of the DXF reader: group code/value pairs over a DXF text,
// and the numbers of their values.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// One group: a code line and the value line after it, value trimmed.
struct DxfPair {
    std::int32_t code = 0;
    std::string_view value;  // points into the text being scanned
    friend bool operator==(const DxfPair&, const DxfPair&) = default;
};

// The pairs of a DXF text handed over in pieces, so that a file need not be in
// memory whole. A pair's value points into the stream's buffer and lasts until
// the next pair is taken. Trimming reads the text as UTF-8; in other bytes only
// ASCII values come out as written.
class PairStream {
  public:
    // Appends the next bytes of the text to `out`; false once the text has ended
    // (it may still have appended its last bytes).
    using Source = std::function<std::expected<bool, std::string>(std::string& out)>;

    // With `check_utf8`, every line is checked before a pair is made of it and the
    // stream ends at the first that is not UTF-8. A leading byte-order mark is
    // skipped.
    PairStream(Source source, bool check_utf8);

    // The next pair, into `pair`; false at the end of the text, at bytes that are
    // not UTF-8, or when the source fails. A pair whose code line is not a 32-bit
    // decimal integer is skipped, and a last code line without its value line is
    // dropped.
    bool next(DxfPair& pair);

    bool not_utf8() const { return not_utf8_; }
    const std::optional<std::string>& source_error() const { return source_error_; }

  private:
    bool fill();  // false when nothing more can come
    bool take_line(std::string_view& line);

    Source source_;
    bool check_utf8_ = true;
    std::string buffer_;
    std::size_t pos_ = 0;      // the next line starts here
    std::size_t checked_ = 0;  // bytes up to here are UTF-8 (or not checked)
    bool started_ = false;     // the first bytes have been looked at for a byte-order mark
    bool ended_ = false;       // the source has handed over its last bytes
    bool not_utf8_ = false;
    std::optional<std::string> source_error_;
};

// A source handing over `text` in pieces of at most `piece` bytes. Requires:
// `text` outlives the stream.
PairStream::Source text_source(std::string_view text, std::size_t piece);

// Numbers of a value as a Rust-like `parse` reads them (see text/number_text.h),
// short plain decimals on a faster path with the same result.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

}  // namespace korvalin
