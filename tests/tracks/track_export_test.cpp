/*
 * Checks the export of a recorded track as GPX, GeoJSON or CSV. The text builders are tested first
 * on points in memory, with exact strings, name escaping and reading back. The file tests then
 * open a library in a temporary folder, export a track by its number, and compare the file with
 * what the same builder gives for the expected name and points. Errors must leave no new file and
 * no damage to an old one.
 */
#include "tracks/track_export.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/json_text.h"
#include "test_support.h"
#include "text/number_text.h"

namespace korvalin::track_export_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;

// The values probe the number formats: a fraction of a second that needs more than milliseconds, a
// negative coordinate, and a float speed that must print as 5.3 without the digits a wider type
// would show.
const TrackPoint one_point{may13 + 123'456'700ns, {-0.5, 44.0065}, 5.3f, 271.5f};

// An empty track still gives a complete document in each format. GeoJSON puts longitude before
// latitude, the reverse of the GPX and CSV order, and GeoJSON and GPX leave out speed and course.
TEST(TrackExportText, OnePointAndNoPoints) {
    EXPECT_EQ(gpx_text("Трек 1", {one_point}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator=\"Korvalin\">\n"
              "<trk><name>Трек 1</name><trkseg>\n"
              "<trkpt lat=\"-0.50000000\" lon=\"44.00650000\">"
              "<time>2026-05-13T10:25:00.123456700+00:00</time></trkpt>\n"
              "</trkseg></trk></gpx>\n");
    EXPECT_EQ(gpx_text("Трек 1", {}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator=\"Korvalin\">\n"
              "<trk><name>Трек 1</name><trkseg>\n"
              "</trkseg></trk></gpx>\n");

    EXPECT_EQ(geojson_text("Трек 1", {one_point}),
              R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
              R"({"name":"Трек 1"},"geometry":{"type":"LineString","coordinates":)"
              R"([[44.00650000,-0.50000000]]}}]})");
    EXPECT_EQ(geojson_text("Трек 1", {}),
              R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
              R"({"name":"Трек 1"},"geometry":{"type":"LineString","coordinates":[]}}]})");

    // Missing speed and course leave empty fields, so the row keeps its five columns. The
    // longitude stays at -179.99999999 instead of rounding to -180, and a whole second prints
    // without a fraction.
    const TrackPoint without_measures{may13, {56.3268, -179.999999995}, std::nullopt, std::nullopt};
    EXPECT_EQ(csv_text({one_point, without_measures}),
              "time,lat,lon,speed_knots,course_deg\n"
              "2026-05-13T10:25:00.123456700+00:00,-0.50000000,44.00650000,5.3,271.5\n"
              "2026-05-13T10:25:00+00:00,56.32680000,-179.99999999,,\n");
    EXPECT_EQ(csv_text({}), "time,lat,lon,speed_knots,course_deg\n");
}

TEST(TrackExportText, NamesAreEscapedForEachFormat) {
    struct Case {
        std::string name, gpx, geojson;
    };
    // Control bytes are written in octal because a hex escape would swallow a following b, c or f
    // as another digit. Text that already looks escaped is escaped again, so &amp; becomes
    // &amp;amp; and reads back as typed. The two formats differ on bytes that are not UTF-8: GPX
    // drops them, GeoJSON passes them through.
    const Case cases[] = {
        {"A&B \"Волга\"", "A&amp;B &quot;Волга&quot;", R"(A&B \"Волга\")"},
        {"<a>&amp;", "&lt;a&gt;&amp;amp;", "<a>&amp;"},
        {"back\\slash", "back\\slash", R"(back\\slash)"},
        // XML cannot carry most control characters at all: they are left out.
        {"a\001b\tc\nd\re\037f\177", "ab\tc\nd\ref\177", "a\\u0001b\\tc\\nd\\re\\u001ff\177"},
        {"\b\f", "", R"(\b\f)"},
        {"x\uFFFEy\uFFFFz\uFFFD", "xyz\uFFFD", "x\uFFFEy\uFFFFz\uFFFD"},
        // Bytes that are not UTF-8 would make the XML unreadable as a whole.
        {"a\377b\303", "ab", "a\377b\303"},
        {"😀", "😀", "😀"},
    };
    // The surrounding text is part of the search, so the whole name has to match. Searching for
    // the escaped name alone would miss stray characters at either end, and an empty name would
    // match anywhere.
    const std::string gpx_before = "<trk><name>";
    const std::string gpx_after = "</name><trkseg>\n";
    const std::string geojson_before = R"("properties":{"name":")";
    const std::string geojson_after = R"("},"geometry")";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string gpx = gpx_text(c.name, {});
        EXPECT_NE(gpx.find(gpx_before + c.gpx + gpx_after), std::string::npos) << gpx;
        const std::string geojson = geojson_text(c.name, {});
        EXPECT_NE(geojson.find(geojson_before + c.geojson + geojson_after), std::string::npos)
            << geojson;
    }
}

// A JSON parser is the judge here, so the escaping and the number forms are checked for meaning
// and not only for spelling. Latitude 56.123456789 reads back as 56.12345679, and a longitude of
// -0.000000004 shrinks to zero at eight decimals.
TEST(TrackExportText, GeoJsonReadsBackAsJson) {
    const std::vector<TrackPoint> points = {
        one_point, {may13 + 1s, {56.123456789, -0.000000004}, std::nullopt, std::nullopt}};
    const auto json = parse_json_strict(geojson_text("A \"q\" \\ \x01", points));
    ASSERT_TRUE(json) << json.error();
    const Json& feature = json->at("features").at(0);
    EXPECT_EQ(feature.at("properties").at("name"), "A \"q\" \\ \x01");
    const Json& coordinates = feature.at("geometry").at("coordinates");
    ASSERT_EQ(coordinates.size(), 2u);
    EXPECT_EQ(coordinates.at(0), Json::parse("[44.0065,-0.5]"));
    EXPECT_EQ(coordinates.at(1), Json::parse("[-0.0,56.12345679]"));
}

// Every point line of a GPX text, read by hand: its latitude, longitude and time.
TEST(TrackExportText, GpxLinesCarryEveryPointInOrder) {
    std::vector<TrackPoint> points;
    for (int i = 0; i < 5; ++i) {
        points.push_back(
            {may13 + milliseconds{1500 * i}, {56.3268 + i * 1e-4, 44.0065 - i}, 1.0f, 2.0f});
    }
    const std::string gpx = gpx_text("t", points);
    std::vector<std::string> lines;
    // Collects only text that ends in a line break, so an unfinished last line would be lost here.
    // The check on the last character below covers that.
    for (std::size_t start = 0, end; (end = gpx.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(gpx.substr(start, end - start));
    }
    // Three lines stand before the points and one closes the document, hence the 4, and hence
    // index 3 + i for point i.
    ASSERT_EQ(lines.size(), points.size() + 4);
    EXPECT_EQ(gpx.back(), '\n');
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& line = lines[3 + i];
        // The text before the latitude, up to and including its opening quote, is 12 characters
        // long.
        const std::string lat = line.substr(12, line.find('"', 12) - 12);
        const std::size_t lon_start = line.find("lon=\"") + 5;
        const std::string lon = line.substr(lon_start, line.find('"', lon_start) - lon_start);
        // Rebuilds the line from the pieces just cut out, so anything extra between or around them
        // makes the comparison fail.
        EXPECT_EQ(line, "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\"><time>" +
                            line.substr(line.find("<time>") + 6,
                                        line.find("</time>") - line.find("<time>") - 6) +
                            "</time></trkpt>");
        // Half a unit of the eighth decimal, the largest error that rounding to eight places can
        // cause.
        EXPECT_NEAR(*parse_float64(lat), points[i].position.lat, 5e-9);
        EXPECT_NEAR(*parse_float64(lon), points[i].position.lon, 5e-9);
    }
    EXPECT_NE(lines[4].find("<time>2026-05-13T10:25:01.500+00:00</time>"), std::string::npos);
}

TEST(TrackExportFormat, ByExtensionIgnoringAsciiCase) {
    struct Case {
        const char* file;
        ExportFormat format;
    };
    // Only the last extension of the file name counts, and anything unknown falls back to GPX. A
    // name such as .csv has no extension by the filesystem library's rules, and a dot in a folder
    // name does not matter.
    const Case cases[] = {
        {"track.gpx", ExportFormat::Gpx},
        {"track.csv", ExportFormat::Csv},
        {"track.CSV", ExportFormat::Csv},
        {"track.geojson", ExportFormat::GeoJson},
        {"track.GeoJSON", ExportFormat::GeoJson},
        {"a.b.Csv", ExportFormat::Csv},
        {"track.txt", ExportFormat::Gpx},
        {"track", ExportFormat::Gpx},
        {".csv", ExportFormat::Gpx},
        {"track.", ExportFormat::Gpx},
        {"dir.csv/track", ExportFormat::Gpx},
        {"track.json", ExportFormat::Gpx},
        {"трек.csv", ExportFormat::Csv},
        {"track.csv.gpx", ExportFormat::Gpx},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(export_format_for(fs::path(c.file)), c.format);
    }
}

TEST(TrackExportNewest, HighestNumberLastOfEquals) {
    EXPECT_EQ(newest_track(TracksIndex{}), nullptr);
    TracksIndex index;
    index.entries = {{3, "a", true, default_track_color, "a"},
                     {7, "b", true, default_track_color, "b"},
                     {2, "c", false, default_track_color, "c"},
                     {7, "d", false, default_track_color, "d"},
                     {5, "e", true, default_track_color, "e"}};
    // Number 7 appears twice and the later entry wins although it is hidden, so visibility plays
    // no part. Comparing addresses shows that the result points into the index, not to a copy.
    EXPECT_EQ(newest_track(index), &index.entries[3]);
}

// Keeps the library in a subfolder and the exports beside it, so an exported file cannot collide
// with a track file.
class TrackExportTest : public ::testing::Test {
  protected:
    fs::path tracks() const { return dir_.path() / "tracks"; }
    fs::path out(const char* name) const { return dir_.path() / name; }

    // Entries with these numbers and names, each with a file "{name}.ndjson"
    // holding `points` when written.
    TrackLibrary library_with(const std::vector<TrackFileEntry>& entries) {
        TracksIndex index{100, entries};
        write_text(tracks() / "index.json", *format_tracks_index(index));
        auto library = TrackLibrary::open(tracks(), may13);
        EXPECT_TRUE(library) << library.error();
        return std::move(*library);
    }

    // Separate from library_with, so a test can list a track in the index without creating its
    // file.
    void write_track(const std::string& file, const std::vector<TrackPoint>& points) {
        std::string text;
        for (const TrackPoint& point : points) text += format_track_line(point) + "\n";
        write_text(tracks() / file, text);
    }

  private:
    TempDir dir_;
};

TEST_F(TrackExportTest, WritesTheLastEntryOfTheNumberInEachFormat) {
    const TrackPoint second{may13 + 1s, {56.0, 44.0}, std::nullopt, 90.0f};
    write_track("first.ndjson", {one_point});
    write_track("second.ndjson", {one_point, second});
    // Both entries carry number 4. The exports must take the name and the points from the second
    // one, the same rule for equals that newest_track follows.
    TrackLibrary library =
        library_with({{4, "Первый", true, default_track_color, "first.ndjson"},
                      {4, "Второй", true, default_track_color, "second.ndjson"}});

    ASSERT_TRUE(export_gpx(library, 4, out("t.gpx")));
    EXPECT_EQ(read_text(out("t.gpx")), gpx_text("Второй", {one_point, second}));
    ASSERT_TRUE(export_geojson(library, 4, out("t.geojson")));
    EXPECT_EQ(read_text(out("t.geojson")), geojson_text("Второй", {one_point, second}));
    ASSERT_TRUE(export_csv(library, 4, out("t.csv")));
    EXPECT_EQ(read_text(out("t.csv")), csv_text({one_point, second}));
    // The format is the caller's choice, not the name's.
    ASSERT_TRUE(export_track(library, 4, out("t.txt"), ExportFormat::Csv));
    EXPECT_EQ(read_text(out("t.txt")), csv_text({one_point, second}));

    // An unknown number is refused before anything is written, so no empty file is left at the
    // target.
    const auto unknown = export_gpx(library, 5, out("none.gpx"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "трек не найден");
    EXPECT_FALSE(fs::exists(out("none.gpx")));
}

// An index entry whose file is gone counts as a track without points. The export succeeds and
// writes the same text as for an empty track.
TEST_F(TrackExportTest, AMissingTrackFileExportsAnEmptyTrack) {
    TrackLibrary library = library_with({{1, "Трек 1", true, default_track_color, "gone.ndjson"}});
    ASSERT_TRUE(export_gpx(library, 1, out("t.gpx")));
    EXPECT_EQ(read_text(out("t.gpx")), gpx_text("Трек 1", {}));
    ASSERT_TRUE(export_csv(library, 1, out("t.csv")));
    EXPECT_EQ(read_text(out("t.csv")), "time,lat,lon,speed_knots,course_deg\n");
}

TEST_F(TrackExportTest, ReplacesAnOldFileAndLeavesItWholeOnFailure) {
    write_track("t.ndjson", {one_point});
    TrackLibrary library = library_with({{1, "Трек 1", true, default_track_color, "t.ndjson"}});
    write_text(out("old.gpx"), "old contents");
    ASSERT_TRUE(export_gpx(library, 1, out("old.gpx")));
    EXPECT_EQ(read_text(out("old.gpx")), gpx_text("Трек 1", {one_point}));
    // The new text goes to a temporary file that is then renamed over the target, and nothing of
    // it may remain afterwards.
    EXPECT_FALSE(fs::exists(out("old.gpx.tmp")));

    // A folder where the temporary file would go: the write fails before the rename.
    write_text(out("kept.csv"), "old contents");
    // The inner folder makes the obstacle non-empty, so it cannot be cleared away by a simple
    // remove or opened for writing.
    fs::create_directories(out("kept.csv.tmp") / "inside");
    const auto failed = export_csv(library, 1, out("kept.csv"));
    ASSERT_FALSE(failed);
    EXPECT_FALSE(failed.error().empty());
    EXPECT_EQ(read_text(out("kept.csv")), "old contents");

    // A target named like a temporary file is still written through another name.
    write_text(out("x.tmp"), "old contents");
    ASSERT_TRUE(export_csv(library, 1, out("x.tmp")));
    EXPECT_EQ(read_text(out("x.tmp")), csv_text({one_point}));

    // The export does not create the target's folder; a missing one is reported as an error.
    const auto no_folder = export_geojson(library, 1, out("missing") / "t.geojson");
    ASSERT_FALSE(no_folder);
    EXPECT_FALSE(no_folder.error().empty());
}

}  // namespace
}  // namespace korvalin::track_export_test
