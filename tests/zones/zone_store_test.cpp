/*
 * Pins the on-disk text, load and import behaviour and record rules of the zone store. The format
 * tests compare exact text and parse it back, and they list inputs that must be refused whole. The
 * loading tests run on a fresh temporary folder and a fixed clock value, then look at which files
 * remain, because a load can rename the file it was given. The record tests follow one id counter
 * through creating, finishing and deleting. The import tests move two members out of a settings
 * object into files and check both sides after each call.
 */
#include "zones/zone_store.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "storage/file_io.h"
#include "test_support.h"

namespace korvalin::zone_store_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A fixed moment handed to the loaders, so the time stamp in a set-aside file's name can be
// predicted exactly.
const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;

// Gives bare names without the folder. Directory iteration order is unspecified, so the tests
// compare only the count, emptiness or a list of one name.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

TEST(ZoneFiles, WaypointsWrittenForm) {
    // The second id is 2^64 - 1, which a double cannot hold exactly, so ids must stay integers in
    // both directions. The longitude 180 must come out as 180.0, keeping whole coordinates
    // recognisable as floating point.
    const std::vector<Waypoint> waypoints{{1, "Причал №3", "", {56.3268, 44.0065}},
                                          {18446744073709551615u, "b", "мель", {-0.1, 180}}};
    const std::string expected = R"([
  {
    "id": 1,
    "name": "Причал №3",
    "comment": "",
    "point": {
      "lat": 56.3268,
      "lon": 44.0065
    }
  },
  {
    "id": 18446744073709551615,
    "name": "b",
    "comment": "мель",
    "point": {
      "lat": -0.1,
      "lon": 180.0
    }
  }
])";
    EXPECT_EQ(format_waypoints(waypoints), expected);
    EXPECT_EQ(parse_waypoints(expected), waypoints);
    EXPECT_EQ(format_waypoints({}), "[]");
    // White space around the array is accepted, whereas other trailing text makes the parse fail.
    EXPECT_EQ(parse_waypoints(" [] \n"), std::vector<Waypoint>{});
}

TEST(ZoneFiles, ZonesWrittenForm) {
    // The second zone covers the empty cases: no name and no points. Its default colour is still
    // written out in full, although the parser could fill it in.
    const std::vector<Zone> zones{
        {2, "Зона 2", {{1.5, 2}, {3, 4.25}}, true, {1, 0, 255, 128}, false},
        {5, "", {}, false, default_hatch_color, true}};
    const std::string expected = R"([
  {
    "id": 2,
    "name": "Зона 2",
    "points": [
      {
        "lat": 1.5,
        "lon": 2.0
      },
      {
        "lat": 3.0,
        "lon": 4.25
      }
    ],
    "hatched": true,
    "hatch_color": {
      "r": 1,
      "g": 0,
      "b": 255,
      "a": 128
    },
    "selected": false
  },
  {
    "id": 5,
    "name": "",
    "points": [],
    "hatched": false,
    "hatch_color": {
      "r": 255,
      "g": 220,
      "b": 90,
      "a": 255
    },
    "selected": true
  }
])";
    EXPECT_EQ(format_zones(zones), expected);
    EXPECT_EQ(parse_zones(expected), zones);
    EXPECT_EQ(format_zones({}), "[]");
}

// JSON has no form for NaN or infinity, and the byte 0xFF never occurs in valid UTF-8. Each of
// these must make the whole result a failure instead of being replaced by null or a substitute
// character.
TEST(ZoneFiles, WhatCannotBeWrittenFails) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(format_waypoints({{1, "a", "", {nan, 0}}}));
    EXPECT_FALSE(format_zones({{1, "a", {{0, INFINITY}}, true, default_hatch_color, false}}));
    EXPECT_FALSE(format_waypoints({{1, "\xff", "", {0, 0}}}));
}

TEST(ZoneFiles, MissingHatchColorTakesTheDefaultAndUnknownKeysAreIgnored) {
    // Unknown keys are skipped at both levels, "alt" inside a point and "note" in the zone.
    // hatch_color is the one zone member that may be absent.
    const auto zones = parse_zones(
        R"([{"id":7,"name":"z","points":[{"lat":1,"lon":2,"alt":3}],"hatched":false,"selected":true,"note":{}}])");
    // The ASSERT form ends the test here on failure, so the dereference below is reached only with
    // a value.
    ASSERT_TRUE(zones) << zones.error();
    EXPECT_EQ(*zones, (std::vector<Zone>{{7, "z", {{1, 2}}, false, {255, 220, 90, 255}, true}}));
    // Members are found by key, not by position: here "id" comes last and "lon" precedes "lat". An
    // id of 0 is accepted.
    const auto waypoints = parse_waypoints(
        R"([{"extra":null,"point":{"lon":2,"lat":1},"comment":"c","name":"n","id":0}])");
    ASSERT_TRUE(waypoints) << waypoints.error();
    EXPECT_EQ(*waypoints, (std::vector<Waypoint>{{0, "n", "c", {1, 2}}}));
}

TEST(ZoneFiles, AnyFaultSpoilsTheWholeFile) {
    // The member lists are kept without braces so a case can append one more member before closing
    // the object.
    const std::string point = R"("id":1,"name":"n","comment":"c","point":{"lat":1,"lon":2})";
    const std::string zone =
        R"("id":1,"name":"n","points":[{"lat":1,"lon":2}],"hatched":true,"selected":false)";
    const std::string good_point = "{" + point + "}";
    const std::string good_zone = "{" + zone + "}";
    // Each text departs from a good file in one way. An id must be written as a non-negative
    // integer, so both -1 and 1.0 fail; 1e999 is beyond the range of a double; and a repeated key
    // fails even though both values are strings. One bad record after a good one also loses the
    // good one.
    const std::string waypoints_texts[] = {
        "",
        "{}",
        "[" + good_point + "] x",
        "[" + good_point + ",7]",
        "[" + good_point + R"(,{"id":2,"name":"n","point":{"lat":1,"lon":2}}])",  // no comment
        R"([{"id":-1,"name":"n","comment":"c","point":{"lat":1,"lon":2}}])",
        R"([{"id":1.0,"name":"n","comment":"c","point":{"lat":1,"lon":2}}])",
        R"([{"id":1,"name":3,"comment":"c","point":{"lat":1,"lon":2}}])",
        R"([{"id":1,"name":"n","comment":"c","point":{"lat":"1","lon":2}}])",
        R"([{"id":1,"name":"n","comment":"c","point":{"lat":1}}])",
        R"([{"id":1,"name":"n","comment":"c","point":{"lat":1e999,"lon":2}}])",
        R"([{"id":1,"name":"n","comment":"c","point":[1,2]}])",
        "[{" + point + R"(,"name":"twice"}])",
    };
    for (const auto& text : waypoints_texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_waypoints(text));
    }
    // hatch_color may be left out, but once present it must be an object with all four channels
    // from 0 to 255. An explicit null is therefore refused, not treated as absent.
    const std::string zones_texts[] = {
        "[" + good_zone + R"(,{"id":2,"name":"n","points":[],"hatched":true}])",  // no selected
        R"([{"id":1,"name":"n","hatched":true,"selected":false}])",
        "[{" + zone + R"(,"hatch_color":{"r":256,"g":0,"b":0,"a":0}}])",
        "[{" + zone + R"(,"hatch_color":{"r":-1,"g":0,"b":0,"a":0}}])",
        "[{" + zone + R"(,"hatch_color":{"r":1,"g":0,"b":0}}])",
        "[{" + zone + R"(,"hatch_color":[255,220,90,255]}])",
        "[{" + zone + R"(,"hatch_color":null}])",
        R"([{"id":1,"name":"n","points":{"lat":1,"lon":2},"hatched":true,"selected":false}])",
        R"([{"id":1,"name":"n","points":[{"lat":1,"lon":2},null],"hatched":true,"selected":false}])",
        R"([{"id":1,"name":"n","points":[],"hatched":1,"selected":false}])",
        R"([{"id":1,"name":"n","points":[],"hatched":true,"selected":"no"}])",
    };
    for (const auto& text : zones_texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_zones(text));
    }
    // These controls show that the shared fragments parse by themselves, so the failures above
    // come from what each case changed.
    EXPECT_TRUE(parse_waypoints("[" + good_point + "]"));
    EXPECT_TRUE(parse_zones("[" + good_zone + "]"));
}

TEST(ZoneFiles, LoadsAValidFileAndLeavesItInPlace) {
    TempDir dir;
    const fs::path file = dir.path() / zones_file_name;
    const std::vector<Zone> zones{{3, "Зона 3", {{1, 2}}, true, default_hatch_color, true}};
    write_text(file, *format_zones(zones));
    // Comparing the optional with the list fails both for a missing value and for wrong contents.
    EXPECT_EQ(load_zones_file(file, may13).records, zones);
    write_text(dir.path() / waypoints_file_name, "[]");
    EXPECT_EQ(load_waypoints_file(dir.path() / waypoints_file_name, may13).records,
              std::vector<Waypoint>{});
    // Exactly the two written files remain: a good load renames nothing and leaves no extra file
    // behind.
    EXPECT_EQ(files_in(dir.path()).size(), 2u);
}

TEST(ZoneFiles, AnInvalidOrOversizedFileIsSetAsideWithItsBytes) {
    struct Case {
        const char* file_name;
        std::string text;
        std::uintmax_t grown_to = 0;  // a sparse tail past the reader's bound
    };
    // The first two texts are well-formed JSON with one required member missing. The last two
    // start as a valid empty list and are grown to one byte over the limit, the smallest size that
    // counts as oversized.
    const Case cases[] = {
        {waypoints_file_name, R"([{"id":1,"name":"Точка 1","point":{"lat":1,"lon":2}}])"},
        {zones_file_name, R"([{"id":2,"name":"Зона 2","points":[],"hatched":true}])"},
        {waypoints_file_name, "[]", max_stored_file_bytes + 1},
        {zones_file_name, "[]", max_stored_file_bytes + 1},
    };
    // The stamp is in local time, so the expected suffix is built with format_local and the test
    // holds in whichever time zone it runs.
    const std::string aside_suffix =
        ".unreadable-" + format_local(may13, "%Y-%m-%d_%H-%M-%S") + ".json";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file_name << " " << c.grown_to);
        TempDir dir;
        const fs::path file = dir.path() / c.file_name;
        write_text(file, c.text);
        if (c.grown_to != 0) fs::resize_file(file, c.grown_to);
        // The optional is taken by value out of the temporary load result, so it stays usable
        // after this statement.
        const auto unreadable = file.filename() == waypoints_file_name
                                    ? load_waypoints_file(file, may13).unreadable
                                    : load_zones_file(file, may13).unreadable;
        ASSERT_TRUE(unreadable.has_value());
        EXPECT_EQ(unreadable->file, file);
        EXPECT_FALSE(unreadable->reason.empty());
        EXPECT_FALSE(fs::exists(file));
        // The stem drops ".json" before the suffix puts it back, so zones.json becomes
        // zones.unreadable-<stamp>.json in the same folder.
        const fs::path aside = dir.path() / (file.stem().string() + aside_suffix);
        EXPECT_EQ(unreadable->aside, aside);
        // A single remaining entry shows that the file was renamed, not copied, and that nothing
        // new was put in its place.
        EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{aside.filename()});
        if (c.grown_to == 0) {
            EXPECT_EQ(read_text(aside), c.text);
        } else {
            // A grown file is compared by size alone, which avoids reading all of it into memory.
            EXPECT_EQ(fs::file_size(aside), c.grown_to);
        }
    }
}

TEST(ZoneFiles, WhatIsNotAFileIsNeitherLoadedNorMoved) {
    TempDir dir;
    // nullopt means there was nothing to load, which callers can tell from the empty list that a
    // file holding "[]" gives.
    EXPECT_EQ(load_waypoints_file(dir.path() / waypoints_file_name, may13).records, std::nullopt);
    EXPECT_EQ(load_zones_file(dir.path() / "geometry" / zones_file_name, may13).records,
              std::nullopt);
    EXPECT_TRUE(files_in(dir.path()).empty());
    // A folder under the expected name counts as no file: it gives no records and keeps its name,
    // unlike an unreadable file.
    fs::create_directory(dir.path() / zones_file_name);
    EXPECT_EQ(load_zones_file(dir.path() / zones_file_name, may13).records, std::nullopt);
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{zones_file_name});
}

// Ids run across both kinds: waypoint 1, zone 2, waypoint 3, zone 4, which leaves the counter at
// 5. A default name contains the id, so the first zone is already number 2.
TEST(ZoneRecords, NewRecordsShareOneCounterAndTakeDefaultNames) {
    std::uint64_t next_id = 1;
    std::vector<Waypoint> waypoints;
    EXPECT_EQ(new_waypoint(waypoints, next_id, {56.1, 44.2}, ""),
              (Waypoint{1, "Точка 1", "", {56.1, 44.2}}));
    // Unlike new_waypoint, which appends to the list, new_zone only returns the zone with its
    // first corner. finish_zone stores it later.
    const Zone zone = new_zone(next_id, {56.3, 44.4}, "");
    EXPECT_EQ(zone, (Zone{2, "Зона 2", {{56.3, 44.4}}, true, {255, 220, 90, 255}, false}));
    EXPECT_EQ(new_waypoint(waypoints, next_id, {1, 2}, "Буй").name, "Буй");
    EXPECT_EQ(new_zone(next_id, {0, 0}, "Запретная").name, "Запретная");
    EXPECT_EQ(next_id, 5u);
    ASSERT_EQ(waypoints.size(), 2u);
    EXPECT_EQ(waypoints[1], (Waypoint{3, "Буй", "", {1, 2}}));
}

// The counter saturates: from max - 1 the calls give max - 1, max and max again. Wrapping to 0
// would hand out small ids that are already in use, while stopping means the largest id can
// repeat.
TEST(ZoneRecords, TheCounterStopsAtItsLargestValue) {
    std::uint64_t next_id = std::numeric_limits<std::uint64_t>::max() - 1;
    EXPECT_EQ(take_next_id(next_id), std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(take_next_id(next_id), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(take_next_id(next_id), std::numeric_limits<std::uint64_t>::max());
}

// The zone's start point and the second argument are opposite corners of a rectangle. From (56.5,
// 44.0) and (56.25, 44.5) the ring changes longitude first, then latitude, and repeats the first
// corner as its fifth point.
TEST(ZoneRecords, FinishedZoneIsTheClosedRingAndTheOnlySelected) {
    std::uint64_t next_id = 10;
    std::vector<Zone> zones{{1, "a", {}, true, default_hatch_color, true},
                            {2, "b", {}, false, default_hatch_color, true}};
    const Zone& finished = finish_zone(zones, new_zone(next_id, {56.5, 44.0}, ""), {56.25, 44.5});
    EXPECT_EQ(finished.points,
              (std::vector<GeoPoint>{
                  {56.5, 44.0}, {56.5, 44.5}, {56.25, 44.5}, {56.25, 44.0}, {56.5, 44.0}}));
    ASSERT_EQ(zones.size(), 3u);
    // The returned reference is to the element inside the vector, so a later insertion or removal
    // can invalidate it.
    EXPECT_EQ(&finished, &zones[2]);
    EXPECT_EQ(zones[2].id, 10u);
    EXPECT_EQ(zones[2].name, "Зона 10");
    EXPECT_TRUE(zones[2].hatched);
    // Both older zones began as selected, so this also checks that finishing a zone clears the
    // earlier selections.
    for (const Zone& zone : zones) EXPECT_EQ(zone.selected, zone.id == 10) << zone.id;
}

// Ids are not assumed to be unique: every match goes and the rest keep their order. An id that is
// not present leaves the list as it was.
TEST(ZoneRecords, DeletingANumberRemovesEveryRecordWithIt) {
    std::vector<Waypoint> waypoints{
        {4, "a", "", {}}, {5, "b", "", {}}, {4, "c", "", {}}, {6, "d", "", {}}};
    delete_waypoint(waypoints, 4);
    EXPECT_EQ(waypoints, (std::vector<Waypoint>{{5, "b", "", {}}, {6, "d", "", {}}}));
    delete_waypoint(waypoints, 99);
    EXPECT_EQ(waypoints.size(), 2u);

    std::vector<Zone> zones{{7, "a", {}, true, default_hatch_color, false},
                            {8, "b", {}, true, default_hatch_color, false},
                            {7, "c", {}, true, default_hatch_color, true}};
    delete_zone(zones, 7);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].name, "b");
}

TEST(LegacyGeometry, BothMembersAreMovedOutOnce) {
    TempDir dir;
    const fs::path geometry = dir.path() / "geometry";
    // The waypoint lacks required members and "zones" is a plain string. Import moves values as
    // they are, without validation, and a later load judges them.
    Json settings = *parse_json_strict(
        R"({"zoom":3,"waypoints":[{"id":1,"name":"Точка 1"}],"next_id":4,"zones":"not checked"})");
    // True reports that the settings changed. The geometry folder does not exist beforehand, so
    // the import has to create it.
    ASSERT_TRUE(import_legacy_geometry(settings, geometry));
    EXPECT_EQ(settings, *parse_json_strict(R"({"zoom":3,"next_id":4})"));
    EXPECT_EQ(read_text(geometry / waypoints_file_name), R"([
  {
    "id": 1,
    "name": "Точка 1"
  }
])");
    EXPECT_EQ(read_text(geometry / zones_file_name), R"("not checked")");

    // With both members gone a second call has nothing to move, so it returns false and leaves the
    // settings equal.
    EXPECT_FALSE(import_legacy_geometry(settings, geometry));
    EXPECT_EQ(settings, *parse_json_strict(R"({"zoom":3,"next_id":4})"));
}

TEST(LegacyGeometry, AFailedWriteLeavesTheMember) {
    TempDir dir;
    const fs::path not_a_folder = dir.path() / "geometry";
    // A regular file where the folder should be makes both writes fail. Each member must then stay
    // in the settings, since that is still its only copy.
    write_text(not_a_folder, "a file");
    Json settings = *parse_json_strict(R"({"waypoints":[],"zones":[]})");
    EXPECT_FALSE(import_legacy_geometry(settings, not_a_folder));
    EXPECT_EQ(settings, *parse_json_strict(R"({"waypoints":[],"zones":[]})"));
    EXPECT_EQ(read_text(not_a_folder), "a file");

    // A value the writer refuses stays; the other one still moves.
    const fs::path geometry = dir.path() / "good";
    // The object is built directly because JSON text cannot express NaN.
    settings =
        Json{{"waypoints", std::numeric_limits<double>::quiet_NaN()}, {"zones", Json::array()}};
    // The result is true when at least one member moved, even if the other had to stay.
    EXPECT_TRUE(import_legacy_geometry(settings, geometry));
    EXPECT_TRUE(settings.contains("waypoints"));
    EXPECT_FALSE(settings.contains("zones"));
    EXPECT_FALSE(fs::exists(geometry / waypoints_file_name));
    EXPECT_EQ(read_text(geometry / zones_file_name), "[]");
}

// Only the copies' own names count as a copy already kept; anything else
// holding the same bytes is not one of them, and no name is written over.
TEST(LegacyGeometry, OnlyTheCopiesOwnNamesHoldAKeptCopy) {
    struct Case {
        const char* present;  // holds the member's bytes, beside a newer zones.json
        const char* written;  // the new copy, or "" for none
    };
    // A kept copy is named zones.from-settings.json, or has a hyphen and a number before ".json",
    // as with -12. A bare hyphen, trailing letters, another ending or the other member's name does
    // not count, and a new copy is then written.
    const Case cases[] = {
        {"zones.from-settings.json", ""},
        {"zones.from-settings-12.json", ""},
        {"zones.from-settings-.json", "zones.from-settings.json"},
        {"zones.from-settings-2x.json", "zones.from-settings.json"},
        {"zones.from-settings.json.bak", "zones.from-settings.json"},
        {"waypoints.from-settings.json", "zones.from-settings.json"},
        {"zones.from-settings.unreadable-2026-05-13_10-25-00.json", "zones.from-settings.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present);
        TempDir dir;
        // This file differs from the member's "[]", so the import can neither treat it as the copy
        // nor overwrite it.
        write_text(dir.path() / zones_file_name, "[1]");
        write_text(dir.path() / c.present, "[]");
        Json settings = *parse_json_strict(R"({"zones":[]})");
        EXPECT_TRUE(import_legacy_geometry(settings, dir.path()));
        EXPECT_FALSE(settings.contains("zones"));
        // Two files mean the existing copy was recognised and nothing was written; three mean a
        // new copy was added.
        EXPECT_EQ(files_in(dir.path()).size(), std::string_view(c.written).empty() ? 2u : 3u);
        if (*c.written) {
            EXPECT_EQ(read_text(dir.path() / c.written), "[]");
        }
        EXPECT_EQ(read_text(dir.path() / zones_file_name), "[1]");
    }

    // A folder is not written over: the next name is taken.
    TempDir dir;
    write_text(dir.path() / zones_file_name, "[1]");
    fs::create_directory(dir.path() / "zones.from-settings.json");
    Json settings = *parse_json_strict(R"({"zones":[]})");
    EXPECT_TRUE(import_legacy_geometry(settings, dir.path()));
    // Numbering starts at 2, the unnumbered name being the first choice.
    EXPECT_EQ(read_text(dir.path() / "zones.from-settings-2.json"), "[]");
}

}  // namespace
}  // namespace korvalin::zone_store_test
