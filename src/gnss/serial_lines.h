#pragma once
// The receiver's byte stream cut into lines: a LF ends a line, whatever the
// reads split it into; a line over serial_max_line_bytes or not valid UTF-8 is
// dropped whole and said so. A line is stamped with the arrival of the read
// that brought its first byte: a line trickling in is as old as its beginning.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace korvalin {

inline constexpr std::size_t serial_max_line_bytes = 4096;  // longer lines are dropped as failures

enum class SerialLineCut {
    Line,         // text: the line, white space trimmed at both ends
    Overlong,     // dropped at the byte over the limit, and up to its LF
    InvalidUtf8,  // dropped whole
};

// What the stream has begun but not ended.
struct SerialLineAssembler {
    std::string line;       // bytes of the line begun, without its LF
    bool skipping = false;  // dropping the rest of an overlong line, up to its LF
    UtcTime began_at;       // arrival of the read that brought the begun line's first byte
};

// Called once per line ended or dropped; `text` is empty unless cut is Line;
// `began_at` is when the line's first byte arrived.
using OnSerialLine =
    std::function<void(SerialLineCut cut, std::string_view text, UtcTime began_at)>;

// Takes the next bytes of the stream, read at `arrived_at`.
void take_serial_bytes(SerialLineAssembler& assembler, std::string_view bytes, UtcTime arrived_at,
                       const OnSerialLine& on_line);

// The stream has ended (the port read as end of input): a line begun is a line.
void end_serial_bytes(SerialLineAssembler& assembler, const OnSerialLine& on_line);

}  // namespace korvalin
