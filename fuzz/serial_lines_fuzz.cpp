// The receiver's byte stream cut into lines. Each LF ends exactly one line, and
// what becomes of it depends on its bytes alone: the lines are those of a
// plain split of the whole input, however the reads cut the stream, and each
// is stamped with the arrival of the read that brought its first byte.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "gnss/serial_lines.h"
#include "text/utf8_text.h"

using namespace korvalin;

namespace {

struct Cut {
    SerialLineCut cut;
    std::string text;
    UtcTime began_at;
    friend bool operator==(const Cut&, const Cut&) = default;
};

// Read number n arrives at n seconds.
UtcTime read_time(std::size_t n) {
    return UtcTime(std::chrono::seconds(n));
}

std::vector<Cut> assembled(std::string_view stream, const std::vector<std::size_t>& read_ends) {
    std::vector<Cut> cuts;
    const OnSerialLine keep = [&](SerialLineCut cut, std::string_view text, UtcTime began_at) {
        fuzz::require(cut == SerialLineCut::Line || text.empty(), "only a line has text");
        cuts.push_back({cut, std::string(text), began_at});
    };
    SerialLineAssembler assembler;
    std::size_t begin = 0;
    for (std::size_t n = 0; n < read_ends.size(); ++n) {
        take_serial_bytes(assembler, stream.substr(begin, read_ends[n] - begin), read_time(n),
                          keep);
        begin = read_ends[n];
    }
    take_serial_bytes(assembler, stream.substr(begin), read_time(read_ends.size()), keep);
    end_serial_bytes(assembler, keep);
    return cuts;
}

// The same stream split at every LF at once; a line's stamp is that of the read
// holding its first byte.
std::vector<Cut> expected_cuts(std::string_view stream, const std::vector<std::size_t>& read_ends) {
    std::vector<Cut> cuts;
    std::size_t first_byte = 0;
    while (first_byte < stream.size()) {
        const std::size_t lf = stream.find('\n', first_byte);
        const std::string_view line = stream.substr(first_byte, lf - first_byte);
        const auto read = static_cast<std::size_t>(
            std::upper_bound(read_ends.begin(), read_ends.end(), first_byte) - read_ends.begin());
        first_byte = lf == std::string_view::npos ? stream.size() : lf + 1;
        if (line.size() > serial_max_line_bytes) {
            cuts.push_back({SerialLineCut::Overlong, {}, read_time(read)});
        } else if (!is_valid_utf8(line)) {
            cuts.push_back({SerialLineCut::InvalidUtf8, {}, read_time(read)});
        } else {
            cuts.push_back(
                {SerialLineCut::Line, std::string(trim_white_space(line)), read_time(read)});
        }
    }
    return cuts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stream = fuzz::as_text(data, size);
    const std::vector<Cut> whole = assembled(stream, {});
    for (const Cut& cut : whole) {
        if (cut.cut != SerialLineCut::Line) continue;
        fuzz::require(is_valid_utf8(cut.text), "a line is UTF-8");
        fuzz::require(cut.text.find('\n') == std::string::npos, "a line holds no LF");
        fuzz::require(cut.text.size() <= serial_max_line_bytes, "a line is within the limit");
    }
    fuzz::require(whole == expected_cuts(stream, {}), "the lines are those of a split at every LF");

    // Two reads, cut where the input's first byte says; then many short reads
    // of 1 to 16 bytes, each as long as the input's byte at its start says.
    const std::size_t cut_at = size == 0 ? 0 : data[0] * size / 256;
    fuzz::require(assembled(stream, {cut_at}) == expected_cuts(stream, {cut_at}),
                  "two reads give the same lines, each stamped by its first byte's read");
    std::vector<std::size_t> short_reads;
    for (std::size_t end = 0; end < size;) {
        end += 1 + data[end] % 16;
        if (end < size) short_reads.push_back(end);
    }
    fuzz::require(assembled(stream, short_reads) == expected_cuts(stream, short_reads),
                  "short reads give the same lines, each stamped by its first byte's read");
    return 0;
}
