/*
 * Cuts successive reads into lines, keeping an unfinished one in the assembler, so reads must
 * arrive in stream order with the same assembler. Finished lines pass through end_line, while an
 * overlong one is reported once and then skipped. end_serial_bytes flushes the remainder and
 * readies the assembler for another stream.
 */
#include "gnss/serial_lines.h"

#include "text/utf8_text.h"

namespace korvalin {

namespace {

// UTF-8 is checked on the whole line because a read may split a character. The text passed on is
// valid only during the call.
void end_line(SerialLineAssembler& assembler, const OnSerialLine& on_line) {
    if (is_valid_utf8(assembler.line)) {
        on_line(SerialLineCut::Line, trim_white_space(assembler.line), assembler.began_at);
    } else {
        on_line(SerialLineCut::InvalidUtf8, {}, assembler.began_at);
    }
    assembler.line.clear();
}

}  // namespace

void take_serial_bytes(SerialLineAssembler& assembler, std::string_view bytes, UtcTime arrived_at,
                       const OnSerialLine& on_line) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const bool complete = lf != std::string_view::npos;
        const std::string_view piece = bytes.substr(0, complete ? lf : bytes.size());
        bytes.remove_prefix(complete ? lf + 1 : bytes.size());
        if (assembler.skipping) {
            assembler.skipping = !complete;
            continue;
        }
        // Every piece holds a byte or ends a line, so an empty line begins here.
        if (assembler.line.empty()) assembler.began_at = arrived_at;
        // Tested before appending, so the buffer stays within the limit: 4096 bytes pass, 4097 do
        // not.
        if (assembler.line.size() + piece.size() > serial_max_line_bytes) {
            assembler.line.clear();
            assembler.skipping = !complete;
            on_line(SerialLineCut::Overlong, {}, assembler.began_at);
            continue;
        }
        assembler.line.append(piece);
        if (complete) end_line(assembler, on_line);
    }
}

void end_serial_bytes(SerialLineAssembler& assembler, const OnSerialLine& on_line) {
    if (!assembler.line.empty()) end_line(assembler, on_line);
    // The skipped line was already reported.
    assembler.skipping = false;
}

}  // namespace korvalin
