/*
 * Checks the stored form of the track index and the naming of track files purely on strings and
 * values, with no disk access. An index is formatted and compared byte for byte, then parsed back
 * and compared as a value. Sparse and malformed texts separate the members that have a default
 * from those whose absence or wrong type rejects the whole text. The last tests pin the mapping
 * between a track number and its file name in both directions.
 */
#include "tracks/track_index.h"

#include <string>

#include <gtest/gtest.h>

namespace korvalin::track_index_test {
namespace {

TEST(TracksIndex, WrittenForm) {
    const TracksIndex index{2, {{1, "Трек 1", true, default_track_color, "track-00001.ndjson"}}};
    const std::string expected = R"({
  "next_id": 2,
  "entries": [
    {
      "id": 1,
      "name": "Трек 1",
      "visible": true,
      "color_rgba": [
        0,
        220,
        90,
        255
      ],
      "file": "track-00001.ndjson"
    }
  ]
})";
    EXPECT_EQ(format_tracks_index(index), expected);
    EXPECT_EQ(parse_tracks_index(expected), index);
}

TEST(TracksIndex, ReadsBackWhatItWrites) {
    // next_id is the largest 64-bit unsigned value and the second id is one below it, so neither
    // would survive a trip through a signed integer or a double. The quotes in the first name have
    // to be escaped on the way out and restored on the way in.
    const TracksIndex index{18446744073709551615u,
                            {{7, "Вечер \"у\" причала", false, {1, 2, 3, 4}, "track-00007.ndjson"},
                             {18446744073709551614u, "", true, {255, 255, 255, 0}, "x"}}};
    const auto text = format_tracks_index(index);
    ASSERT_TRUE(text);
    EXPECT_EQ(parse_tracks_index(*text), index);
    EXPECT_EQ(format_tracks_index(TracksIndex{0, {}}),
              "{\n  \"next_id\": 0,\n  \"entries\": []\n}");
}

TEST(TracksIndex, MissingMembersTakeTheirDefaults) {
    EXPECT_EQ(parse_tracks_index("{}"), (TracksIndex{1, {}}));
    // Unknown members are ignored at both levels, while absent ones become next_id 1, visible true
    // and colour 0, 220, 90, 255.
    const auto index = parse_tracks_index(
        R"({"entries":[{"id":3,"name":"a","file":"f","comment":"ignored"}],"extra":{}})");
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, (TracksIndex{1, {{3, "a", true, {0, 220, 90, 255}, "f"}}}));
}

TEST(TracksIndex, AnyWrongOrMissingRequiredMemberFailsTheWholeIndex) {
    // 2.0 is refused although it is a whole number, and 18446744073709551616 is one past the
    // 64-bit range. In the text with two entries the first is complete, yet the second lacks its
    // file and no partial index comes back. A repeated key is an error too, not a choice between 2
    // and 3.
    const char* texts[] = {
        "",
        "[]",
        "{",
        R"({"next_id":-1})",
        R"({"next_id":2.0})",
        R"({"next_id":"2"})",
        R"({"next_id":18446744073709551616})",
        R"({"next_id":null})",
        R"({"entries":{}})",
        R"({"entries":[1]})",
        R"({"entries":[{"name":"a","file":"f"}]})",
        R"({"entries":[{"id":1,"file":"f"}]})",
        R"({"entries":[{"id":1,"name":"a"}]})",
        R"({"entries":[{"id":-1,"name":"a","file":"f"}]})",
        R"({"entries":[{"id":1,"name":2,"file":"f"}]})",
        R"({"entries":[{"id":1,"name":"a","file":null}]})",
        R"({"entries":[{"id":1,"name":"a","file":"f","visible":1}]})",
        R"({"entries":[{"id":1,"name":"a","file":"f","color_rgba":[0,220,90]}]})",
        R"({"entries":[{"id":1,"name":"a","file":"f","color_rgba":[0,220,90,256]}]})",
        R"({"entries":[{"id":1,"name":"a","file":"f","color_rgba":[0,220,90,-1]}]})",
        R"({"entries":[{"id":1,"name":"a","file":"f","color_rgba":{"r":0,"g":0,"b":0,"a":0}}]})",
        R"({"entries":[{"id":1,"name":"a","file":"f"},{"id":2,"name":"b"}]})",
        R"({"next_id":2,"next_id":3})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_tracks_index(text));
    }
}

TEST(TracksIndex, FileNamePadsToFiveDigits) {
    EXPECT_EQ(track_file_name(1), "track-00001.ndjson");
    EXPECT_EQ(track_file_name(99999), "track-99999.ndjson");
    EXPECT_EQ(track_file_name(123456), "track-123456.ndjson");
    EXPECT_EQ(track_file_name(18446744073709551615u), "track-18446744073709551615.ndjson");
}

TEST(TracksIndex, FileNumberReadsOnlyTheNamesThisProgramGives) {
    struct Case {
        std::string_view name;
        std::optional<std::uint64_t> number;
    };
    // A name counts only in the exact form track_file_name gives. "track-1" and "track-000001"
    // both hold the value 1, but number 1 is written "track-00001", so they yield nothing and no
    // two names share a number.
    const Case cases[] = {
        {"track-00001.ndjson", 1},
        {"track-99999.ndjson", 99999},
        {"track-123456.ndjson", 123456},
        {"track-18446744073709551615.ndjson", 18446744073709551615u},
        {"track-1.ndjson", std::nullopt},
        {"track-000001.ndjson", std::nullopt},
        {"track-18446744073709551616.ndjson", std::nullopt},
        {"track--0001.ndjson", std::nullopt},
        {"track-0000x.ndjson", std::nullopt},
        {"track-00001.ndjson.bak", std::nullopt},
        {"track-00001.tmp", std::nullopt},
        {"track-.ndjson", std::nullopt},
        {"index.json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track_file_number(c.name), c.number);
    }
}

}  // namespace
}  // namespace korvalin::track_index_test
