/*
 * Checks a journal that stores incidents as JSON lines, one file per local day. An incident
 * normally writes a begin line and later an end line; reading the day joins the two into one
 * incident and numbers the results. The tests follow that path: format a line, parse it back,
 * append it to a folder, read the whole day, and finally export incidents as CSV. Damaged lines,
 * notes of other kinds and incidents that never ended are mixed in to show that they do not spoil
 * their neighbours.
 */
#include "tracks/incident_journal.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env_scope.h"
#include "test_support.h"
#include "tracks/track_library.h"

namespace korvalin::incident_journal_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Lines are filed by local day, so tests that do not set a zone ask journal_file_path for the file
// they wrote instead of spelling out its name.
const UtcTime may13 = sys_days{2026y / 5 / 13} + 11h + 2min + 11s;

// An ended incident with its optional fields filled in; tests clear or change what they need. The
// values expose formatting: the longitude has nine decimals, which JSON keeps and CSV shortens to
// eight, and 503.26 becomes 503.3 in CSV. The id is left alone because it is not part of a line.
Incident jump_incident() {
    Incident incident;
    incident.start_at = may13;
    incident.end_at = may13 + 2s + 250ms;
    incident.ended = true;
    incident.kind = IncidentKind::Jump;
    incident.worst_jump_m = 503.26;
    incident.trusted_before = GeoPoint{56.3268, 44.0065};
    incident.trusted_after = GeoPoint{-0.5, 179.999999995};
    incident.port = "/dev/ttyUSB0";
    return incident;
}

// Works on its own copy and clears the end time and the position after, which are not known when
// an incident starts. The worst jump stays, so a begin line may already carry one.
Incident begun(Incident incident) {
    incident.end_at.reset();
    incident.trusted_after.reset();
    incident.ended = false;
    return incident;
}

TEST(IncidentJournal, LinesReadBackAsWritten) {
    // Covers the null fields together with a port holding Cyrillic letters, quotes, a backslash
    // and a tab, which must survive escaping and parsing.
    Incident quoted = begun(jump_incident());
    quoted.kind = IncidentKind::PortLost;
    quoted.worst_jump_m.reset();
    quoted.trusted_before.reset();
    quoted.port = "порт \"A\"\\\t";
    struct Case {
        const char* name;
        JournalEvent event;
        Incident incident;
        const char* line;  // empty: not checked, only read back
    };
    const Case cases[] = {
        {"an ended jump", JournalEvent::End, jump_incident(),
         R"({"event":"end","start":"2026-05-13T11:02:11Z","end":"2026-05-13T11:02:13.250Z",)"
         R"("kind":"jump","jump_m":503.26,"before":{"lat":56.3268,"lon":44.0065},)"
         R"("after":{"lat":-0.5,"lon":179.999999995},"port":"/dev/ttyUSB0"})"},
        {"its begin", JournalEvent::Begin, begun(jump_incident()),
         R"({"event":"begin","start":"2026-05-13T11:02:11Z","end":null,"kind":"jump",)"
         R"("jump_m":503.26,"before":{"lat":56.3268,"lon":44.0065},"after":null,)"
         R"("port":"/dev/ttyUSB0"})"},
        {"unknowns and a port to escape", JournalEvent::Begin, quoted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = format_journal_line(c.event, c.incident);
        if (*c.line) {
            EXPECT_EQ(line, c.line);
        }
        // A raw line break inside a line would split one record into two when the file is read.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The added space and CR stand for a file touched by another editor; the parser has to
        // ignore both.
        EXPECT_EQ(parse_journal_line(" " + line + "\r"), (JournalLine{c.event, c.incident}));
    }
}

// Infinity has no JSON form and latitude 91 is one the parser refuses, so both are written as
// unknown and the incident itself is kept. The byte 0xFF is not UTF-8 and becomes U+FFFD. The line
// must also stay below the stored line limit in spite of the long port.
TEST(IncidentJournal, WhatCannotBeReadBackIsNeverWritten) {
    Incident odd = jump_incident();
    odd.worst_jump_m = std::numeric_limits<double>::infinity();
    odd.trusted_before = GeoPoint{91.0, 0.0};
    odd.port = std::string(2000, 'x') + "\xff";
    const std::string line = format_journal_line(JournalEvent::End, odd);
    EXPECT_LT(line.size(), max_stored_line_bytes);
    const auto read = parse_journal_line(line);
    ASSERT_TRUE(read) << line;
    EXPECT_EQ(read->incident.worst_jump_m, std::nullopt);
    EXPECT_EQ(read->incident.trusted_before, std::nullopt);
    EXPECT_TRUE(read->incident.port.ends_with("x\uFFFD")) << read->incident.port;
}

TEST(IncidentJournal, LinesThatAreNotIncidents) {
    const std::string good = format_journal_line(JournalEvent::End, jump_incident());
    // Changes one piece of a line known to be good, so a refusal can only come from that piece. If
    // the format changes and the piece is gone, the check names it before replace throws on the
    // bad position.
    const auto with = [&](std::string_view from, std::string_view to) {
        std::string line = good;
        const std::size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return line.replace(at, from.size(), to);
    };
    // The parser is strict about the whole line: a single bad field rejects it instead of reading
    // as unknown. Kind names are case-sensitive, a jump may not be negative, a position needs both
    // coordinates, and a repeated key is refused.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        good.substr(0, good.size() - 1),                    // cut short
        with(R"("event":"end")", R"("event":"accepted")"),  // another kind of line
        with(R"("event":"end")", R"("event":1)"),
        with(R"("start":"2026-05-13T11:02:11Z")", R"("start":null)"),
        with(R"("start":"2026-05-13T11:02:11Z")", R"("start":"yesterday")"),
        with(R"("kind":"jump")", R"("kind":"Jump")"),
        with(R"("jump_m":503.26)", R"("jump_m":-1)"),
        with(R"("jump_m":503.26)", R"("jump_m":"503")"),
        with(R"("lat":56.3268)", R"("lat":91)"),
        with(R"(,"lon":44.0065)", ""),
        with(R"("port":"/dev/ttyUSB0")", R"("port":3)"),
        with(R"("port":"/dev/ttyUSB0")", R"("port":"a","port":"b")"),
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(parse_journal_line(line), std::nullopt);
    }
}

TEST(IncidentJournal, ADayReadsBackWithItsCutShortIncident) {
    TempDir dir;
    const fs::path folder = dir.path() / "journal";  // made by the first line
    Incident second = jump_incident();
    second.start_at = may13 + 1h;
    second.kind = IncidentKind::NoData;
    second.worst_jump_m.reset();
    // An end line without its begin carries enough to stand as an incident of its own.
    Incident lone_end = jump_incident();  // its begin line was lost
    lone_end.start_at = may13 + 30min;

    ASSERT_TRUE(append_journal_line(folder, JournalEvent::Begin, begun(jump_incident())));
    ASSERT_TRUE(append_journal_line(folder, JournalEvent::End, jump_incident()));
    ASSERT_TRUE(append_journal_line(folder, JournalEvent::End, lone_end));
    ASSERT_TRUE(append_journal_line(folder, JournalEvent::Begin, begun(second)));
    // The program died here: the second incident never ended.

    const fs::path file = journal_file_path(folder, may13);
    // Two lines for the first incident and one each for the others make four lines but three
    // incidents.
    EXPECT_EQ(std::ranges::count(read_text(file), '\n'), 4);
    const auto day = read_journal(file);
    ASSERT_TRUE(day) << day.error();
    EXPECT_EQ(day->unreadable_lines, 0u);
    ASSERT_EQ(day->incidents.size(), 3u);
    Incident first = jump_incident();
    first.id = 1;
    // The begin and end lines have become one incident that equals the ended original. Only the id
    // differs, because reading assigns it by position, starting at 1.
    EXPECT_EQ(day->incidents[0], first);
    EXPECT_EQ(day->incidents[1].start_at, lone_end.start_at);
    EXPECT_TRUE(day->incidents[1].ended);
    EXPECT_EQ(day->incidents[2].id, 3u);
    // An incident without an end line is still returned, marked as not ended and with no end time,
    // so a crash does not hide it.
    EXPECT_FALSE(day->incidents[2].ended);
    EXPECT_EQ(day->incidents[2].end_at, std::nullopt);
    EXPECT_EQ(day->incidents[2].kind, IncidentKind::NoData);
}

// The operator's acceptance and the estimate's miss stand between the
// incidents' lines without disturbing them.
TEST(IncidentJournal, NotesLieBesideTheIncidents) {
    EXPECT_EQ(format_accepted_line(may13, GeoPoint{56.3521, 44.0065}, "/dev/ttyUSB0"),
              R"({"event":"accepted","at":"2026-05-13T11:02:11Z",)"
              R"("position":{"lat":56.3521,"lon":44.0065},"port":"/dev/ttyUSB0"})");
    EXPECT_EQ(format_reckoned_line(may13 + 40s, 23.5, 35s),
              R"({"event":"reckoned","at":"2026-05-13T11:02:51Z","miss_m":23.5,)"
              R"("without_gps_s":35})");
    TempDir dir;
    ASSERT_TRUE(append_journal_line(dir.path(), JournalEvent::Begin, begun(jump_incident())));
    // The time passed to the append is separate from the text, and it picks the day's file. The
    // next append shows this: its line says may13 while it is filed at may13 + 2s.
    ASSERT_TRUE(append_journal_text(dir.path(), may13 + 1s,
                                    format_accepted_line(may13 + 1s, std::nullopt, "COM5")));
    ASSERT_TRUE(append_journal_text(dir.path(), may13 + 2s, format_reckoned_line(may13, 3.0, 12s)));
    ASSERT_TRUE(append_journal_line(dir.path(), JournalEvent::End, jump_incident()));
    const fs::path file = journal_file_path(dir.path(), may13);
    EXPECT_EQ(std::ranges::count(read_text(file), '\n'), 4);
    const auto day = read_journal(file);
    ASSERT_TRUE(day) << day.error();
    // The single-line parser rejects an accepted line as not an incident, yet reading a day does
    // not count such notes as unreadable. That count is kept for damaged lines.
    EXPECT_EQ(day->unreadable_lines, 0u);
    ASSERT_EQ(day->incidents.size(), 1u);
    EXPECT_TRUE(day->incidents[0].ended);
}

TEST(IncidentJournal, ALineCutShortCostsOnlyItself) {
    TempDir dir;
    ASSERT_TRUE(append_journal_line(dir.path(), JournalEvent::Begin, begun(jump_incident())));
    const fs::path file = journal_file_path(dir.path(), may13);
    // A write cut off by a crash or a full disk: no line break at the end.
    write_text(file, read_text(file) + R"({"event":"end","start":"2026-05-13T1)");
    ASSERT_TRUE(append_journal_line(dir.path(), JournalEvent::End, jump_incident()));
    write_text(file, read_text(file) + "\n\n");  // blank lines are nothing

    const auto day = read_journal(file);
    ASSERT_TRUE(day) << day.error();
    // Only the fragment counts; the blank lines added above do not. The position after the
    // incident can only have come from the end line, since the begin line had none.
    EXPECT_EQ(day->unreadable_lines, 1u);
    ASSERT_EQ(day->incidents.size(), 1u);
    EXPECT_TRUE(day->incidents[0].ended);
    EXPECT_EQ(day->incidents[0].trusted_after, jump_incident().trusted_after);
}

// The incident begins at 23:59 local time and ends at 00:01 the next day. Both lines are filed by
// the start time, because a day is read from one file and an end line in the next day's file could
// not be joined to its beginning.
TEST(IncidentJournal, BothLinesGoToTheDayItBegan) {
    KORVALIN_ZONE_SCOPE(zone, "UTC-3");  // POSIX sign: three hours east of UTC
    TempDir dir;
    Incident late = jump_incident();
    late.start_at = sys_days{2026y / 5 / 13} + 20h + 59min;  // 23:59 local
    late.end_at = late.start_at + 2min;                      // the next local day
    ASSERT_TRUE(append_journal_line(dir.path(), JournalEvent::Begin, begun(late)));
    ASSERT_TRUE(append_journal_line(dir.path(), JournalEvent::End, late));
    EXPECT_EQ(journal_file_path(dir.path(), late.start_at).filename(),
              "incidents-2026-05-13.ndjson");
    EXPECT_FALSE(fs::exists(dir.path() / "incidents-2026-05-14.ndjson"));
    const auto day = read_journal(dir.path() / "incidents-2026-05-13.ndjson");
    ASSERT_TRUE(day) << day.error();
    ASSERT_EQ(day->incidents.size(), 1u);
    EXPECT_TRUE(day->incidents[0].ended);
}

// The missing day is checked before the skip, so that half still runs where symbolic links cannot
// be made.
TEST(IncidentJournal, NeverThroughALinkAndAMissingDayIsEmpty) {
    TempDir dir;
    const auto missing = read_journal(dir.path() / "incidents-2026-05-12.ndjson");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_TRUE(missing->incidents.empty());
    if (!testing::symlinks_supported()) GTEST_SKIP() << "no symbolic links here";
    const fs::path elsewhere = dir.path() / "elsewhere.txt";
    write_text(elsewhere, "keep\n");
    fs::create_symlink(elsewhere, journal_file_path(dir.path(), may13));
    // The append must fail without writing through the link, which the unchanged text behind it
    // proves. Reading through the link is refused too, as an error and not as an empty day.
    EXPECT_FALSE(append_journal_line(dir.path(), JournalEvent::Begin, begun(jump_incident())));
    EXPECT_EQ(read_text(elsewhere), "keep\n");
    EXPECT_FALSE(read_journal(journal_file_path(dir.path(), may13)));
}

TEST(IncidentJournal, CsvOfADay) {
    Incident open = begun(jump_incident());
    open.kind = IncidentKind::NoFix;
    open.worst_jump_m.reset();
    open.port = "COM3, \"левый\"";
    // Unknown values become empty fields, so the column count stays the same. A port with a comma
    // and quotes is wrapped in quotes and its inner quotes are doubled. Longitude 179.999999995
    // comes out as 179.99999999 and is not rounded up to 180.
    EXPECT_EQ(journal_csv_text({jump_incident(), open}),
              "start,end,kind,jump_m,before_lat,before_lon,after_lat,after_lon,port\n"
              "2026-05-13T11:02:11+00:00,2026-05-13T11:02:13.250+00:00,jump,503.3,"
              "56.32680000,44.00650000,-0.50000000,179.99999999,/dev/ttyUSB0\n"
              "2026-05-13T11:02:11+00:00,,no_fix,,56.32680000,44.00650000,,,"
              "\"COM3, \"\"левый\"\"\"\n");
}

}  // namespace
}  // namespace korvalin::incident_journal_test
