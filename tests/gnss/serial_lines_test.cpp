/*
 * Feeds chunks of bytes to a SerialLineAssembler and checks which lines come out, which are
 * refused as overlong or invalid UTF-8, and what time each is stamped with. The assembler carries
 * a begun line from one take_serial_bytes call to the next, and end_serial_bytes closes whatever
 * is still begun. Results arrive through a callback that the tests use to fill a list, compared in
 * order with the expected one. Each table row gets a fresh assembler, so no unfinished line leaks
 * into the next row.
 */
#include "gnss/serial_lines.h"

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace korvalin::serial_lines_test {
namespace {

// What the assembler said, one entry per call: the line's text, or the cut.
std::vector<std::string> cut_all(const std::vector<std::string>& reads, bool ended) {
    std::vector<std::string> said;
    // The text is copied into an owned string, since a string_view doesn't keep its bytes alive
    // after the call. The stamp is ignored here; a later test covers it.
    const OnSerialLine on_line = [&](SerialLineCut cut, std::string_view text, UtcTime) {
        switch (cut) {
            case SerialLineCut::Line:
                said.emplace_back(text);
                break;
            case SerialLineCut::Overlong:
                said.emplace_back("<overlong>");
                break;
            case SerialLineCut::InvalidUtf8:
                said.emplace_back("<invalid>");
                break;
        }
    };
    SerialLineAssembler assembler;
    for (const auto& bytes : reads) take_serial_bytes(assembler, bytes, UtcTime{}, on_line);
    // Without this call a begun line stays unreported: the read "abc" alone gives nothing, and
    // with the end of input it gives "abc".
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
    // The limit is measured before the CR is trimmed: a line of exactly the maximum passes with a
    // bare LF, but CR LF makes it one byte too long. UTF-8 can only be judged on the whole line,
    // as a letter may be split between reads. The NUL row passes explicit lengths because a plain
    // literal would stop at the NUL.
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

// The end of input must also clear the skipping of an overlong line. Otherwise "fresh" would be
// taken for the rest of that line and dropped up to its LF.
TEST(SerialLinesTest, InputEndedInsideAnOverlongLineStartsAfresh) {
    std::vector<std::string> said;
    const OnSerialLine on_line = [&](SerialLineCut cut, std::string_view text, UtcTime) {
        said.emplace_back(cut == SerialLineCut::Line ? std::string(text) : "<cut>");
    };
    SerialLineAssembler assembler;
    take_serial_bytes(assembler, std::string(serial_max_line_bytes + 1, 'x'), UtcTime{}, on_line);
    end_serial_bytes(assembler, on_line);
    take_serial_bytes(assembler, "fresh\n", UtcTime{}, on_line);
    EXPECT_EQ(said, (std::vector<std::string>{"<cut>", "fresh"}));
}

struct Said {
    std::string text;  // the line, or <overlong> / <invalid>
    int began_s;       // its stamp, in seconds
    // Lets EXPECT_EQ compare whole vectors of these, text and stamp together.
    friend bool operator==(const Said&, const Said&) = default;
    // GoogleTest finds this by argument-dependent lookup and prints a mismatch as "a" at 1 s, not
    // as raw bytes.
    friend void PrintTo(const Said& said, std::ostream* out) {
        *out << '"' << said.text << "\" at " << said.began_s << " s";
    }
};

// A receiver trickling a line in must not make an old position look fresh: the
// line is as old as the read that brought its first byte.
TEST(SerialLinesTest, ALineIsStampedWithItsFirstBytesRead) {
    const std::string over_limit(serial_max_line_bytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> reads;  // read n arrives at n seconds
        bool ended;
        std::vector<Said> said;
    };
    // An empty read begins nothing, so in the first row "a" is stamped 1. In the empty-line row
    // the CR of read 2 begins the line, so its stamp is 2 although the LF comes at 3. After an
    // overlong line, "next" takes the stamp of the read that brought "ne", not of the one that
    // began the skipped line.
    const Case cases[] = {
        {"a line in one read", {"", "a\n"}, false, {{"a", 1}}},
        {"a line split over reads", {"$GP", "RM", "C\r", "\n"}, false, {{"$GPRMC", 0}}},
        {"a line begun with the previous one's LF", {"a\nb", "c\n"}, false, {{"a", 0}, {"bc", 0}}},
        {"a line begun by the read after a LF", {"a\n", "b", "c\n"}, false, {{"a", 0}, {"bc", 1}}},
        {"an empty line is as old as its LF", {"a", "\n", "\r", "\n"}, false, {{"a", 0}, {"", 2}}},
        {"after an overlong line",
         {over_limit, "tail\nne", "xt\n"},
         false,
         {{"<overlong>", 0}, {"next", 1}}},
        {"after an overlong line ended in the same read",
         {over_limit + "\n", "next\n"},
         false,
         {{"<overlong>", 0}, {"next", 1}}},
        {"an invalid line", {"\xD0", "\n", "ok\n"}, false, {{"<invalid>", 0}, {"ok", 2}}},
        {"a line ended by the end of input", {"a\n", "b", "c"}, true, {{"a", 0}, {"bc", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Said> said;
        const OnSerialLine on_line = [&](SerialLineCut cut, std::string_view text,
                                         UtcTime began_at) {
            // The stamps count seconds from the epoch, so this gives back the index of the read
            // that began the line.
            const auto began_s = static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(began_at.time_since_epoch())
                    .count());
            switch (cut) {
                case SerialLineCut::Line:
                    said.push_back({std::string(text), began_s});
                    break;
                case SerialLineCut::Overlong:
                    said.push_back({"<overlong>", began_s});
                    break;
                case SerialLineCut::InvalidUtf8:
                    said.push_back({"<invalid>", began_s});
                    break;
            }
        };
        SerialLineAssembler assembler;
        for (std::size_t n = 0; n < c.reads.size(); ++n) {
            // The read's index serves as its arrival time, which keeps the expected stamps small
            // and independent of the real clock.
            take_serial_bytes(assembler, c.reads[n], UtcTime(std::chrono::seconds(n)), on_line);
        }
        // No time is passed here, so the last line has to keep the stamp it began with: "b" at 1
        // and "c" at 2 end as "bc" at 1.
        if (c.ended) end_serial_bytes(assembler, on_line);
        EXPECT_EQ(said, c.said);
    }
}

}  // namespace
}  // namespace korvalin::serial_lines_test
