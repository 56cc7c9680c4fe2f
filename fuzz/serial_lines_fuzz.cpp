// The receiver's byte stream cut into lines. Each LF ends exactly one line, and
// what becomes of it depends on its bytes alone: the lines are those of a
// plain split of the whole input, however the reads cut the stream.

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
    friend bool operator==(const Cut&, const Cut&) = default;
};

std::vector<Cut> assembled(std::string_view stream, const std::vector<std::size_t>& read_ends) {
    std::vector<Cut> cuts;
    const OnSerialLine keep = [&](SerialLineCut cut, std::string_view text) {
        fuzz::require(cut == SerialLineCut::Line || text.empty(), "only a line has text");
        cuts.push_back({cut, std::string(text)});
    };
    SerialLineAssembler assembler;
    std::size_t begin = 0;
    for (std::size_t end : read_ends) {
        take_serial_bytes(assembler, stream.substr(begin, end - begin), keep);
        begin = end;
    }
    take_serial_bytes(assembler, stream.substr(begin), keep);
    end_serial_bytes(assembler, keep);
    return cuts;
}

// The same stream split at every LF at once.
std::vector<Cut> expected_cuts(std::string_view stream) {
    std::vector<Cut> cuts;
    while (!stream.empty()) {
        const std::size_t lf = stream.find('\n');
        const std::string_view line = stream.substr(0, lf);
        stream.remove_prefix(lf == std::string_view::npos ? stream.size() : lf + 1);
        if (line.size() > serial_max_line_bytes) {
            cuts.push_back({SerialLineCut::Overlong, {}});
        } else if (!is_valid_utf8(line)) {
            cuts.push_back({SerialLineCut::InvalidUtf8, {}});
        } else {
            cuts.push_back({SerialLineCut::Line, std::string(trim_white_space(line))});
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
    fuzz::require(whole == expected_cuts(stream), "the lines are those of a split at every LF");

    // Two reads, cut where the input's first byte says; then many short reads
    // of 1 to 16 bytes, each as long as the input's byte at its start says.
    const std::size_t cut_at = size == 0 ? 0 : data[0] * size / 256;
    fuzz::require(assembled(stream, {cut_at}) == whole, "two reads give the same lines");
    std::vector<std::size_t> short_reads;
    for (std::size_t end = 0; end < size;) {
        end += 1 + data[end] % 16;
        if (end < size) short_reads.push_back(end);
    }
    fuzz::require(assembled(stream, short_reads) == whole, "short reads give the same lines");
    return 0;
}
