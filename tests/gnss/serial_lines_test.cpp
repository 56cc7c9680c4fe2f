#include "gnss/serial_lines.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace korvalin::serial_lines_test {
namespace {

// What the assembler said, one entry per call: the line's text, or the cut.
std::vector<std::string> cut_all(const std::vector<std::string>& reads, bool ended) {
    std::vector<std::string> said;
    const OnSerialLine on_line = [&](SerialLineCut cut, std::string_view text) {
        switch (cut) {
            case SerialLineCut::Line: said.emplace_back(text); break;
            case SerialLineCut::Overlong: said.emplace_back("<overlong>"); break;
            case SerialLineCut::InvalidUtf8: said.emplace_back("<invalid>"); break;
        }
    };
    SerialLineAssembler assembler;
    for (const auto& bytes : reads) take_serial_bytes(assembler, bytes, on_line);
    if (ended) end_serial_bytes(assembler, on_line);
    return said;
}

TEST(SerialLinesTest, CutsTheStreamIntoLines) {
    const std::string at_limit(serial_max_line_bytes, 'y');
    const std::string over_limit(serial_max_line_bytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        bool ended;  // the port read as end of input after them
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"CR LF trimmed", {"$GPGGA,1*00\r\n"}, false, {"$GPGGA,1*00"}},
        {"CR LF alone is an empty line", {"\r\n"}, false, {""}},
        {"several lines in one read", {"a\nb\r\nc\n"}, false, {"a", "b", "c"}},
        {"a line split over reads", {"$GP", "RMC,", "x\r", "\n"}, false, {"$GPRMC,x"}},
        {"a begun line waits for its end", {"abc"}, false, {}},
        {"a begun line ends with the input", {"abc"}, true, {"abc"}},
        {"nothing begun, nothing at the end", {"a\n"}, true, {"a"}},
        {"Cyrillic split inside a letter", {"Суд\xD0", "\xBD\xD0\xBE\n"}, false, {"Судно"}},
        {"invalid UTF-8 dropped whole", {"$GP\xFF\nnext\n"}, false, {"<invalid>", "next"}},
        {"truncated sequence", {"\xD0\n"}, false, {"<invalid>"}},
        {"encoded surrogate", {"\xED\xA0\x80\n"}, false, {"<invalid>"}},
        {"NUL bytes are text", {std::string("a\0b\n", 4)}, false, {std::string("a\0b", 3)}},
        {"at the limit", {at_limit + "\n"}, false, {at_limit}},
        {"the limit counts no LF", {at_limit + "\r\n"}, false, {"<overlong>"}},
        {"one byte over", {over_limit + "\nnext\n"}, false, {"<overlong>", "next"}},
        {"over the limit before its end arrives",
         {over_limit, "tail", "\nnext\n"},
         false,
         {"<overlong>", "next"}},
        {"over the limit across reads", {at_limit, "x", "\nnext\n"}, false, {"<overlong>", "next"}},
        {"an overlong line is said once however long",
         {over_limit, over_limit, over_limit, "\n"},
         false,
         {"<overlong>"}},
        {"the end of input ends the skipping", {over_limit}, true, {"<overlong>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_all(c.reads, c.ended), c.said);
    }
}

TEST(SerialLinesTest, InputEndedInsideAnOverlongLineStartsAfresh) {
    std::vector<std::string> said;
    const OnSerialLine on_line = [&](SerialLineCut cut, std::string_view text) {
        said.emplace_back(cut == SerialLineCut::Line ? std::string(text) : "<cut>");
    };
    SerialLineAssembler assembler;
    take_serial_bytes(assembler, std::string(serial_max_line_bytes + 1, 'x'), on_line);
    end_serial_bytes(assembler, on_line);
    take_serial_bytes(assembler, "fresh\n", on_line);
    EXPECT_EQ(said, (std::vector<std::string>{"<cut>", "fresh"}));
}

}  // namespace
}  // namespace korvalin::serial_lines_test
