/*
 * Writes small DXF files to a temporary directory and checks the drawing that read_dxf and
 * read_dxf_detailed make of them. Entities start as lists of code and value pairs; section, tables
 * and entities wrap them, file_text adds the end mark and turns them into text, and the fixture's
 * read writes that text and parses it. Drawing points hold latitude first while DXF gives x first,
 * so in degrees a line from 1, 2 to 3, 4 is expected as {2, 1}, {4, 3}. The last test reads sample
 * drawings from disk instead.
 */
#include "dxf/dxf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "dxf/dxf_coordinates.h"
#include "geo/geodesy.h"
#include "storage/path_text.h"
#include "test_support.h"

namespace korvalin::dxf_reader_test {
namespace {

namespace fs = std::filesystem;

// Copies the points out of the drawing, since a span has no == and a vector can be compared with
// an expected list. An index past the last polyline throws from at().
std::vector<GeoPoint> points_of(const DxfDrawing& drawing, std::size_t polyline) {
    const std::span<const GeoPoint> points =
        polyline_points(drawing, drawing.polylines.at(polyline));
    return {points.begin(), points.end()};
}

const std::string& layer_of(const DxfDrawing& drawing, std::size_t polyline) {
    return layer_name(drawing, drawing.polylines.at(polyline));
}
using testing::TempDir;
using testing::write_text;
using Kind = CoordinateMode::Kind;

// Grid numbers count as a chart only when they lie near this point, and local metres are centred
// on it.
constexpr GeoPoint reference{56.2965, 43.9361};
// Also the colour expected when neither the entity nor a known layer gives one.
constexpr RgbaColor white{255, 255, 255, 255};
constexpr RgbaColor red{255, 0, 0, 255};
constexpr RgbaColor green{0, 255, 0, 255};
constexpr RgbaColor blue{0, 0, 255, 255};

using Pairs = std::vector<std::pair<int, std::string>>;

// Groups as AutoCAD writes them: the code right-aligned in three columns.
std::string groups(const Pairs& pairs, std::string_view line_end = "\n") {
    std::string text;
    for (const auto& [code, value] : pairs) {
        // {0, "LINE"} becomes "  0", a line end, "LINE" and a line end, so tests built this way
        // also depend on blanks before a code being trimmed.
        text += fmt::format("{:>3}{}{}{}", code, line_end, value, line_end);
    }
    return text;
}

Pairs concat(std::initializer_list<Pairs> parts) {
    Pairs all;
    for (const Pairs& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Pairs section(std::string name, const Pairs& body) {
    return concat({{{0, "SECTION"}, {2, std::move(name)}}, body, {{0, "ENDSEC"}}});
}

// A layer table entry with a colour number and, when given, a lineweight.
Pairs layer(std::string name, std::string color, std::string lineweight = "") {
    Pairs entry{{0, "LAYER"}, {2, std::move(name)}, {70, "0"}, {62, std::move(color)}};
    if (!lineweight.empty()) entry.push_back({370, std::move(lineweight)});
    return entry;
}

Pairs tables(std::initializer_list<Pairs> layers) {
    return section("TABLES",
                   concat({{{0, "TABLE"}, {2, "LAYER"}}, concat(layers), {{0, "ENDTAB"}}}));
}

Pairs entities(std::initializer_list<Pairs> list) {
    return section("ENTITIES", concat(list));
}

// The {} format writes the shortest text that reads back as the same double, so tests may compare
// converted points exactly. The extra pairs follow the coordinates, so a layer or colour given
// there arrives last.
Pairs line(double x1, double y1, double x2, double y2, Pairs extra = {}) {
    return concat({{{0, "LINE"},
                    {10, fmt::format("{}", x1)},
                    {20, fmt::format("{}", y1)},
                    {11, fmt::format("{}", x2)},
                    {21, fmt::format("{}", y2)}},
                   extra});
}

std::string file_text(const Pairs& pairs) {
    return groups(concat({pairs, {{0, "EOF"}}}));
}

class DxfReaderTest : public ::testing::Test {
  protected:
    // A second call with the same name in one test replaces the file, so a test that needs two
    // files at once must name them differently.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = dir_.path() / utf8_to_path(name);
        write_text(path, text);
        return path;
    }
    // For files that must be readable. On an error the test is marked failed and an empty result
    // comes back, so the caller's own count checks stop it before it indexes anything. The file
    // name is the same each time, which lets expect_same_drawing compare the names of two results.
    DxfReadResult read(const std::string& text, GeoPoint ref = reference) {
        auto result = read_dxf_detailed(write("drawing.dxf", text), ref);
        // The message after << is evaluated only when the check fails, so error() is not called on
        // a result that holds a value.
        EXPECT_TRUE(result.has_value()) << result.error();
        return result ? std::move(*result) : DxfReadResult{};
    }
    // The tests that use this keep their numbers small enough to pass as degrees, so x and y come
    // back unchanged as longitude and latitude.
    DxfDrawing read_entities(std::initializer_list<Pairs> list) {
        return read(file_text(entities(list))).drawing;
    }
    TempDir dir_;
};

// Compares exactly, without tolerance, so both drawings must have gone through the same
// arithmetic. The ASSERT on each count ends just this helper, not the calling test, and keeps the
// loops inside both lists. Two empty drawings pass, so callers check the counts themselves.
void expect_same_drawing(const DxfDrawing& a, const DxfDrawing& b) {
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.polylines.size(), b.polylines.size());
    for (std::size_t i = 0; i < a.polylines.size(); ++i) {
        EXPECT_EQ(layer_of(a, i), layer_of(b, i));
        EXPECT_EQ(points_of(a, i), points_of(b, i));
        EXPECT_EQ(a.polylines[i].color, b.polylines[i].color);
        EXPECT_EQ(a.polylines[i].width, b.polylines[i].width);
    }
    ASSERT_EQ(a.texts.size(), b.texts.size());
    for (std::size_t i = 0; i < a.texts.size(); ++i) {
        EXPECT_EQ(a.texts[i].text, b.texts[i].text);
        EXPECT_EQ(a.texts[i].position, b.texts[i].position);
        EXPECT_EQ(a.texts[i].color, b.texts[i].color);
        EXPECT_EQ(a.texts[i].height, b.texts[i].height);
    }
}

// ---------------------------------------------------------------------------
// Colours and widths

TEST_F(DxfReaderTest, LayerTableGivesEntitiesTheirColours) {
    const DxfDrawing drawing =
        read(
            file_text(concat(
                {tables({layer("Green", "3"),
                         layer("Off", "-7"),
                         layer("Wide", "5", "70"),
                         layer("Twice", "1"),
                         layer("Twice", "2"),
                         {{0, "LAYER"}, {2, "Temp"}, {2, "Renamed"}, {62, "1"}}}),
                 entities({line(1, 1, 2, 2, {{8, "Green"}, {62, "256"}}),
                           line(1, 1, 2, 2, {{8, "Green"}, {62, "0"}}),
                           line(1, 1, 2, 2, {{8, "Off"}}), line(1, 1, 2, 2, {{8, "Wide"}}),
                           line(1, 1, 2, 2, {{8, "Wide"}, {370, "-1"}}),
                           line(1, 1, 2, 2, {{8, "Twice"}}), line(1, 1, 2, 2),
                           line(1, 1, 2, 2, {{8, "Green"}, {62, "5"}, {370, "35"}}),
                           line(1, 1, 2, 2, {{8, "Renamed"}}), line(1, 1, 2, 2, {{8, "Temp"}})})})))
            .drawing;
    struct Expected {
        std::string layer;
        RgbaColor color;
        float width;
    };
    // One row for each line above, in file order. Colours 256 and 0 both fall back to the layer's
    // colour, and lineweight -1 to the layer's lineweight. Colour -7 still draws in white, the
    // second Twice entry replaces the first, and the second name inside one entry replaces Temp,
    // which leaves Temp an unknown layer. An entity without a layer goes to "DXF". Lineweight 70
    // gives width 2, while 35 gives 1.
    const Expected expected[] = {
        {"Green", green, 1.0f}, {"Green", green, 1.0f}, {"Off", white, 1.0f},
        {"Wide", blue, 2.0f},   {"Wide", blue, 2.0f},   {"Twice", {255, 255, 0, 255}, 1.0f},
        {"DXF", white, 1.0f},   {"Green", blue, 1.0f},  {"Renamed", red, 1.0f},
        {"Temp", white, 1.0f},
    };
    ASSERT_EQ(drawing.polylines.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layer_of(drawing, i), expected[i].layer);
        EXPECT_EQ(drawing.polylines[i].color, expected[i].color);
        EXPECT_EQ(drawing.polylines[i].width, expected[i].width);
    }
}

// ---------------------------------------------------------------------------
// Entities

TEST_F(DxfReaderTest, WindowsAndUnixLineEndsGiveTheSameDrawing) {
    const Pairs pairs =
        concat({tables({layer("Берег", "3")}),
                entities({line(1.5, 2.5, 3.5, 4.5, {{8, "Берег"}}),
                          {{0, "MTEXT"}, {10, "1"}, {20, "2"}, {40, "5"}, {3, "a\\P"}, {1, "b"}}}),
                {{0, "EOF"}}});
    const DxfDrawing unix_ends = read(groups(pairs)).drawing;
    const DxfDrawing windows_ends = read(groups(pairs, "\r\n")).drawing;
    // Without these counts two empty drawings would compare as equal and the test would prove
    // nothing.
    ASSERT_EQ(unix_ends.polylines.size(), 1u);
    EXPECT_EQ(unix_ends.texts.size(), 1u);
    expect_same_drawing(unix_ends, windows_ends);
}

// One line of four survives. The first has no second y, the second has one that is no number, and
// in the third a bad 21 cancels the good 21 before it. The z value in the last line does no harm.
TEST_F(DxfReaderTest, LineNeedsBothEnds) {
    const DxfDrawing drawing = read_entities(
        {{{0, "LINE"}, {10, "1"}, {20, "2"}, {11, "3"}},
         {{0, "LINE"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "x"}},
         {{0, "LINE"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}, {21, "bad"}},
         {{0, "LINE"}, {8, "Kept"}, {10, "1"}, {20, "2"}, {30, "9"}, {11, "3"}, {21, "4"}}});
    ASSERT_EQ(drawing.polylines.size(), 1u);
    EXPECT_EQ(layer_of(drawing, 0), "Kept");
    EXPECT_EQ(points_of(drawing, 0), (std::vector<GeoPoint>{{2, 1}, {4, 3}}));
}

// An x waits for the next y, and a new x replaces one still waiting: 3 gives way to 5, which makes
// (5, 6). The bad y uses up x 7, so the 8 after it has no partner, and the final 9 never gets one.
// The count in group 90 is not relied on. The second polyline is left with a single point and is
// not drawn.
TEST_F(DxfReaderTest, LwpolylineKeepsOnlyCompletePairs) {
    const DxfDrawing drawing =
        read_entities({{{0, "LWPOLYLINE"},
                        {90, "5"},
                        {10, "1"},
                        {20, "2"},
                        {10, "3"},
                        {10, "5"},
                        {20, "6"},
                        {10, "7"},
                        {20, "bad"},
                        {20, "8"},
                        {10, "9"}},
                       {{0, "LWPOLYLINE"}, {10, "1"}, {20, "2"}, {10, "3"}}});
    ASSERT_EQ(drawing.polylines.size(), 1u);
    EXPECT_EQ(points_of(drawing, 0), (std::vector<GeoPoint>{{2, 1}, {6, 5}}));
}

TEST_F(DxfReaderTest, ClosedPolylinesGetTheirFirstPointAgain) {
    // Takes the flags as text so that a value that is no number can be written as well.
    const auto lwpolyline = [](std::string flags, std::vector<std::pair<int, int>> points) {
        Pairs entity{{0, "LWPOLYLINE"}, {70, std::move(flags)}};
        for (auto [x, y] : points) {
            entity.push_back({10, std::to_string(x)});
            entity.push_back({20, std::to_string(y)});
        }
        return entity;
    };
    // Bit 1 of the flags closes a polyline, so 129, which is 128 + 1, closes it too. The first
    // polyline grows from four points to five. Two points stay two even when closed, and flags
    // that are no number count as open.
    const DxfDrawing drawing = read_entities({
        lwpolyline("1", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
        lwpolyline("1", {{0, 0}, {10, 0}}),
        lwpolyline("129", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
        lwpolyline("0", {{0, 0}, {10, 0}, {10, 10}}),
        lwpolyline("x", {{0, 0}, {10, 0}, {10, 10}}),
    });
    ASSERT_EQ(drawing.polylines.size(), 5u);
    EXPECT_EQ(points_of(drawing, 0),
              (std::vector<GeoPoint>{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_EQ(points_of(drawing, 1).size(), 2u);
    EXPECT_EQ(points_of(drawing, 2).size(), 4u);  // already ends where it starts
    EXPECT_EQ(points_of(drawing, 3).size(), 3u);
    EXPECT_EQ(points_of(drawing, 4).size(), 3u);
}

TEST_F(DxfReaderTest, PolylineRunsOverItsVerticesToSeqend) {
    const DxfDrawing drawing =
        read(file_text(concat(
                 {tables({layer("Red", "1")}),
                  entities(
                      {{{0, "POLYLINE"}, {8, "Header"}, {66, "1"}, {10, "0"}, {20, "0"}, {70, "1"}},
                       {{0, "VERTEX"}, {8, "Vertex layer"}, {10, "1"}, {20, "1"}, {62, "3"}},
                       {{0, "VERTEX"}, {10, "2"}, {20, "x"}},
                       {{0, "VERTEX"}, {10, "2"}, {20, "1"}},
                       // Not a vertex: back in the header until SEQEND.
                       {{0, "ATTRIB"}, {8, "Red"}},
                       {{0, "VERTEX"}, {10, "2"}, {20, "2"}},
                       {{0, "SEQEND"}, {8, "Sequence end"}},
                       {{0, "POLYLINE"}, {8, "Short"}},
                       {{0, "VERTEX"}, {10, "5"}, {20, "5"}},
                       {{0, "SEQEND"}},
                       line(7, 7, 8, 8)})})))
            .drawing;
    // The header's own 10 and 20 are not a point. The vertex with a bad y is dropped, and the
    // other three are closed with the first to make four points. Layer and colour come from the
    // header state, which the ATTRIB entity changes to Red; those on a vertex or on SEQEND have no
    // effect. "Short" has one vertex and is not drawn, and the line after its SEQEND is read
    // normally.
    ASSERT_EQ(drawing.polylines.size(), 2u);
    EXPECT_EQ(layer_of(drawing, 0), "Red");
    EXPECT_EQ(drawing.polylines[0].color, red);
    EXPECT_EQ(points_of(drawing, 0), (std::vector<GeoPoint>{{1, 1}, {1, 2}, {2, 2}, {1, 1}}));
    EXPECT_EQ(points_of(drawing, 1), (std::vector<GeoPoint>{{7, 7}, {8, 8}}));
}

// The line after the vertices is neither drawn nor added to the polyline as points. The polyline
// itself is still kept when the file ends.
TEST_F(DxfReaderTest, PolylineWithoutSeqendTakesTheRestOfTheFile) {
    const DxfDrawing drawing = read_entities({{{0, "POLYLINE"}},
                                              {{0, "VERTEX"}, {10, "1"}, {20, "1"}},
                                              {{0, "VERTEX"}, {10, "2"}, {20, "2"}},
                                              line(7, 7, 8, 8)});
    ASSERT_EQ(drawing.polylines.size(), 1u);
    EXPECT_EQ(points_of(drawing, 0), (std::vector<GeoPoint>{{1, 1}, {2, 2}}));
}

TEST_F(DxfReaderTest, TextsAndTheirControlCodes) {
    const DxfDrawing drawing = read_entities({
        {{0, "MTEXT"},
         {10, "1"},
         {20, "2"},
         {3, "Line1\\P"},
         {1, "Line2"},
         {3, "late"},
         {40, "20"},
         {40, "x"}},
        {{0, "TEXT"}, {10, "1"}, {20, "2"}, {1, "45%%d"}, {3, "not text"}, {40, "0.5"}},
        {{0, "TEXT"}, {10, "1"}, {20, "2"}, {1, "%%p1%%P2%%D\\~a\\pb"}},
        {{0, "TEXT"}, {10, "1"}, {20, "2"}, {40, "-inf"}},
        {{0, "TEXT"}, {10, "1"}, {1, "no y"}},
    });
    struct Expected {
        std::string text;
        float height;
    };
    // Groups 3 and 1 of an MTEXT join in file order, even when a 3 follows the 1, while a TEXT
    // ignores group 3. Control codes match in either case for %%p and %%d, but \P breaks the line
    // and \p stays as it is. A height that is no number keeps the earlier 20, a missing one gives
    // 12, and 0.5 or -inf is raised to 1. The text without y is dropped, though one with empty
    // contents is kept.
    const Expected expected[] = {
        {"Line1\nLine2late", 20.0f},
        {"45°", 1.0f},
        {"±1±2° a\\pb", 12.0f},
        {"", 1.0f},
    };
    ASSERT_EQ(drawing.texts.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawing.texts[i].text, expected[i].text);
        EXPECT_EQ(drawing.texts[i].height, expected[i].height);
        EXPECT_EQ(drawing.texts[i].position, (GeoPoint{2, 1}));
        EXPECT_EQ(drawing.texts[i].color, white);
    }
}

// Four lines sit in places that look alike, but just one is drawn: the others are in a block, in a
// section that has no name, and after the last ENDSEC. CIRCLE and INSERT are passed over without
// disturbing the line that follows them.
TEST_F(DxfReaderTest, OnlyEntitiesSectionIsDrawn) {
    const DxfDrawing drawing =
        read(file_text(concat({
                 section("BLOCKS",
                         {{0, "BLOCK"}, {0, "LINE"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}}),
                 {{0, "SECTION"}, {0, "LINE"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}},
                 entities({{{0, "CIRCLE"}, {10, "1"}, {20, "1"}, {40, "5"}},
                           {{0, "INSERT"}, {2, "Block"}},
                           line(3, 3, 4, 4)}),
                 {{0, "LINE"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}},
             })))
            .drawing;
    ASSERT_EQ(drawing.polylines.size(), 1u);
    EXPECT_EQ(points_of(drawing, 0), (std::vector<GeoPoint>{{3, 3}, {4, 4}}));
}

// Paper space holds the sheet (title block, viewport frames, notes) in sheet
// units; only model space is the chart, also for coordinate detection.
TEST_F(DxfReaderTest, PaperSpaceEntitiesAreLeftOut) {
    // Group 67 with value 1 marks paper space, while 0 means model space like no group at all. On
    // a POLYLINE the mark covers its vertices, which carry none here. Model space gives five grid
    // points; if the eight paper points and texts counted too, just 5 of 13 would fit the grid and
    // the mode would not be Utm.
    const Pairs paper{{67, "1"}};
    const DxfReadResult result = read(file_text(entities({
        line(500000, 6200000, 500000, 6200100),
        line(0, 0, 420, 297, paper),
        line(500100, 6200000, 500100, 6200100, {{67, "0"}}),
        {{0, "LWPOLYLINE"}, {67, "1"}, {10, "0"}, {20, "0"}, {10, "420"}, {20, "0"}},
        {{0, "POLYLINE"}, {67, "1"}},
        {{0, "VERTEX"}, {10, "0"}, {20, "297"}},
        {{0, "VERTEX"}, {10, "420"}, {20, "297"}},
        {{0, "SEQEND"}},
        {{0, "TEXT"}, {67, "1"}, {10, "10"}, {20, "10"}, {1, "Лист 1"}},
        {{0, "MTEXT"}, {67, "1"}, {10, "10"}, {20, "20"}, {1, "Штамп"}},
        {{0, "TEXT"}, {10, "500000"}, {20, "6200050"}, {1, "Буй"}},
    })));
    EXPECT_EQ(result.mode, (CoordinateMode{Kind::Utm, false}));
    ASSERT_EQ(result.drawing.polylines.size(), 2u);
    EXPECT_EQ(points_of(result.drawing, 0)[0], utm38n_to_wgs84(500000, 6200000));
    EXPECT_EQ(points_of(result.drawing, 1)[0], utm38n_to_wgs84(500100, 6200000));
    ASSERT_EQ(result.drawing.texts.size(), 1u);
    EXPECT_EQ(result.drawing.texts[0].text, "Буй");
}

TEST_F(DxfReaderTest, LeadingByteOrderMarkIsSkipped) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    // Codes are padded, so the mark stands directly before two blanks and a 0. If it stayed in the
    // line, the code would be no integer, the opening SECTION pair would be lost, and the line
    // would lie in no section.
    const Pairs pairs = concat({entities({line(1, 2, 3, 4)}), {{0, "EOF"}}});
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"entities first", std::string(bom) + groups(pairs)},
        {"entities first, CR LF", std::string(bom) + groups(pairs, "\r\n")},
        {"header first", std::string(bom) + groups(concat({section("HEADER", {}), pairs}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DxfDrawing drawing = read(c.text).drawing;
        ASSERT_EQ(drawing.polylines.size(), 1u);
        EXPECT_EQ(points_of(drawing, 0), (std::vector<GeoPoint>{{2, 1}, {4, 3}}));
    }
}

// ---------------------------------------------------------------------------
// Coordinates

TEST_F(DxfReaderTest, GridPointsLandInBothAxisOrders) {
    const DxfReadResult direct =
        read(file_text(entities({line(500000, 6200000, 500000, 6200100)})));
    // The same line with easting and northing exchanged. Both files must give identical points,
    // since the exchange is undone before the conversion and not corrected after it.
    const DxfReadResult swapped =
        read(file_text(entities({line(6200000, 500000, 6200100, 500000)})));
    EXPECT_EQ(direct.mode, (CoordinateMode{Kind::Utm, false}));
    EXPECT_EQ(swapped.mode, (CoordinateMode{Kind::Utm, true}));
    ASSERT_EQ(direct.drawing.polylines.size(), 1u);
    const GeoPoint p = points_of(direct.drawing, 0)[0];
    // An easting of 500000 lies on the central meridian of its zone, 45 degrees east for zone 38,
    // so the longitude is held to rounding error. The latitude tolerance is about 5.5 metres.
    EXPECT_NEAR(p.lat, 55.9454, 0.00005);
    EXPECT_NEAR(p.lon, 45.0, 1e-12);
    expect_same_drawing(direct.drawing, swapped.drawing);
}

TEST_F(DxfReaderTest, DetectionSamplesPolylinePointsThenTexts) {
    // Place i of the sample list (every polyline point in file order, then every
    // text) holds grid numbers on a zone 38N chart when i is even, and numbers
    // off every chart when i is odd. Of 256 places detection samples every
    // second one and sees only the chart; of 255 it samples them all.
    const auto numbers_at = [](std::size_t i) {
        // Adding the place makes the numbers differ from place to place, so a point that lands in
        // the wrong position shows up in the comparison.
        const auto d = static_cast<double>(i);
        return i % 2 == 0 ? RawPoint{400000 + d, 6200000 + d} : RawPoint{500000 + d, 2000000 + d};
    };
    // In the file: texts first, then a LWPOLYLINE of 3 points, a LINE and a
    // POLYLINE of 3 vertices in turn, each between a TEXT and an MTEXT.
    constexpr std::size_t leading_texts = 37;
    constexpr std::size_t polylines = 47;
    constexpr std::size_t points = 125;  // odd: the first text's place is odd too
    struct Case {
        const char* name;
        std::size_t texts;
        CoordinateMode mode;
    };
    // The points fill places 0 to 124 and the texts follow: 131 texts make 256 places, 130 make
    // 255. In the second case 128 sampled places are on the chart and 127 are off it, far below
    // the share that detection needs.
    const Case cases[] = {
        {"256 places, every second sampled", 131, {Kind::Utm, false}},
        {"255 places, every one sampled", 130, {Kind::Local}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs body;
        std::vector<GeoPoint> expected_points;
        std::vector<DxfText> expected_texts;
        const auto number = [](double v) { return fmt::format("{}", v); };
        const auto vertex = [&](int x_code, int y_code) {
            // The number of points so far is the place of the next one, so it must be read before
            // the push_back below.
            const RawPoint p = numbers_at(expected_points.size());
            body.insert(body.end(), {{x_code, number(p.x)}, {y_code, number(p.y)}});
            // Points at odd places are expected as well. They are off the chart for detection, but
            // once the mode is Utm they are converted like the rest.
            expected_points.push_back(utm38n_to_wgs84(p.x, p.y));
        };
        const auto text = [&](std::string kind) {
            // With 130 texts the very last call adds nothing, and this is the one difference
            // between the two files.
            if (expected_texts.size() == c.texts) return;
            // A text's place counts from the end of the polyline points, wherever the text stands
            // in the file: the first one, at the head of the section, has place 125.
            const RawPoint p = numbers_at(points + expected_texts.size());
            const std::string label = fmt::format("t{}", expected_texts.size());
            body.insert(body.end(),
                        {{0, std::move(kind)}, {10, number(p.x)}, {20, number(p.y)}, {1, label}});
            expected_texts.push_back({label, utm38n_to_wgs84(p.x, p.y), white});
        };
        for (std::size_t i = 0; i < leading_texts; ++i) text("TEXT");
        for (std::size_t k = 0; k < polylines; ++k) {
            text("TEXT");
            if (k % 3 == 0) {
                body.push_back({0, "LWPOLYLINE"});
                for (int v = 0; v < 3; ++v) vertex(10, 20);
            } else if (k % 3 == 1) {
                body.push_back({0, "LINE"});
                vertex(10, 20);
                vertex(11, 21);
            } else {
                body.push_back({0, "POLYLINE"});
                for (int v = 0; v < 3; ++v) {
                    body.push_back({0, "VERTEX"});
                    vertex(10, 20);
                }
                body.push_back({0, "SEQEND"});
            }
            text("MTEXT");
        }
        // Confirms the constants: 16 LWPOLYLINEs and 15 POLYLINEs of three points and 16 LINEs of
        // two give 125. The texts come to at most 37 + 2 * 47 = 131.
        ASSERT_EQ(expected_points.size(), points);
        ASSERT_EQ(expected_texts.size(), c.texts);

        const DxfReadResult result = read(file_text(entities({body})));
        EXPECT_EQ(result.mode, c.mode);
        // Sampling picks what detection looks at, never what is kept.
        ASSERT_EQ(result.drawing.polylines.size(), polylines);
        ASSERT_EQ(result.drawing.texts.size(), c.texts);
        // The expected positions were worked out as grid conversions, so they hold for the Utm
        // case alone.
        if (c.mode.kind != Kind::Utm) continue;
        std::vector<GeoPoint> got_points;
        for (const DxfPolyline& polyline : result.drawing.polylines) {
            const std::span<const GeoPoint> points = polyline_points(result.drawing, polyline);
            got_points.insert(got_points.end(), points.begin(), points.end());
        }
        EXPECT_EQ(got_points, expected_points);
        for (std::size_t i = 0; i < c.texts; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(result.drawing.texts[i].text, expected_texts[i].text);
            EXPECT_EQ(result.drawing.texts[i].position, expected_texts[i].position);
        }
    }
}

TEST_F(DxfReaderTest, LargeGridDrawingConvertsEveryPointOnce) {
    // Enough points for the conversion to be shared between two threads.
    constexpr int lines = 70000;
    Pairs pairs;
    for (int i = 0; i < lines; ++i) {
        // The ends move apart by one metre per line in each axis. Eastings run from 330001 to
        // 469999 and northings from 6160001 to 6299999, so each point stays on the chart. In the
        // first line both ends coincide, and it is still kept with two points.
        pairs.insert(pairs.end(), {{0, "LINE"},
                                   {10, std::to_string(400000 + i)},
                                   {20, std::to_string(6230000 + i)},
                                   {11, std::to_string(400000 - i)},
                                   {21, std::to_string(6230000 - i)}});
    }
    // Several blocks of the file: the progress tells of each.
    const fs::path file = write("drawing.dxf", file_text(entities({pairs})));
    std::vector<std::uintmax_t> read_so_far;
    const auto result =
        read_dxf_detailed(file, reference, [&](std::uintmax_t read, std::uintmax_t size) {
            EXPECT_EQ(size, fs::file_size(file));
            read_so_far.push_back(read);
        });
    ASSERT_TRUE(result.has_value()) << result.error();
    // Each entity takes 55 characters, about 3.85 million in total, enough for several progress
    // calls. The amounts may not go backwards, and the last must be the full size.
    ASSERT_GE(read_so_far.size(), 3u);
    EXPECT_TRUE(std::ranges::is_sorted(read_so_far));
    EXPECT_EQ(read_so_far.back(), fs::file_size(file));
    EXPECT_EQ(result->mode, (CoordinateMode{Kind::Utm, false}));
    ASSERT_EQ(result->drawing.polylines.size(), static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        const std::vector<GeoPoint>& points = points_of(result->drawing, i);
        // ASSERT ends the test at the first wrong line, where EXPECT could report up to 70000.
        // Nearly all points differ, so one that is skipped, converted twice or stored at another
        // index is caught.
        ASSERT_EQ(points, (std::vector<GeoPoint>{utm38n_to_wgs84(400000 + i, 6230000 + i),
                                                 utm38n_to_wgs84(400000 - i, 6230000 - i)}))
            << "line " << i;
    }
}

TEST_F(DxfReaderTest, LocalMetresAreCentredOnTheReference) {
    const std::string text = file_text(entities(
        {line(0, 0, 2000, 1500), {{0, "TEXT"}, {10, "1000"}, {20, "750"}, {1, "centre"}}}));
    struct Case {
        const char* name;
        GeoPoint ref;
        double metres_per_lon_degree;
    };
    // A degree of longitude shrinks with the cosine of the latitude: about 61,800 metres at the
    // map start and 96,400 at 30 degrees south. At 89.99 degrees it would be some 19 metres and
    // the drawing would spread far around the pole, so 10000 is the least value used.
    const Case cases[] = {
        {"map start", reference, std::cos(reference.lat * std::numbers::pi / 180) * 111320},
        {"southern hemisphere", {-30, 20}, std::cos(30 * std::numbers::pi / 180) * 111320},
        {"near the pole", {89.99, 0}, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DxfReadResult result = read(text, c.ref);
        EXPECT_EQ(result.mode, (CoordinateMode{Kind::Local}));
        ASSERT_EQ(result.drawing.polylines.size(), 1u);
        ASSERT_EQ(result.drawing.texts.size(), 1u);
        // The text sits at (1000, 750), midway between the line's ends. Its offset from the centre
        // is zero, so the position must match exactly.
        EXPECT_EQ(result.drawing.texts[0].position, c.ref);
        const GeoPoint corner = points_of(result.drawing, 0)[0];
        // The corner (0, 0) lies 750 metres south and 1000 metres west of the centre. Near the
        // pole this puts it 0.1 degrees west.
        EXPECT_NEAR(corner.lat, c.ref.lat - 750 / 111320.0, 1e-12);
        EXPECT_NEAR(corner.lon, c.ref.lon - 1000 / c.metres_per_lon_degree, 1e-9);
    }
}

// Nothing is computed on degrees, so the values must come back bit for bit, with just the order of
// the two axes changed.
TEST_F(DxfReaderTest, DegreesAreTakenAsTheyAre) {
    const DxfReadResult result = read(file_text(entities({line(43.5, 56.25, -90, 89.5)})));
    EXPECT_EQ(result.mode, (CoordinateMode{Kind::Geographic}));
    ASSERT_EQ(result.drawing.polylines.size(), 1u);
    EXPECT_EQ(points_of(result.drawing, 0), (std::vector<GeoPoint>{{56.25, 43.5}, {89.5, -90}}));
}

TEST_F(DxfReaderTest, StraysAndNumbersThatAreNotFiniteAreLeftOutAndCounted) {
    // A chart sheet in grid metres with what CAD files carry by accident: a line
    // at the origin, a label in degrees, and numbers no system can place.
    Pairs body;
    // Kept in file order: the 40 lines first, then the two polylines from the extras that survive.
    std::vector<std::vector<GeoPoint>> expected;
    for (int i = 0; i < 40; ++i) {
        const double e = 430000 + 25.0 * i, n = 6240000 + 40.0 * i;
        body = concat({body, line(e, n, e + 20, n + 30)});
        expected.push_back({utm38n_to_wgs84(e, n), utm38n_to_wgs84(e + 20, n + 30)});
    }
    // A number that is not finite costs a LINE or a TEXT its whole entity, but a polyline just
    // that vertex. Of the 90 points left for detection 87 are grid numbers, about 96.7 percent, so
    // the strays do not change the mode.
    const Pairs extras = concat({
        line(0, 0, 1, 1),  // stray
        {{0, "LINE"}, {10, "430000"}, {20, "1e309"}, {11, "430010"}, {21, "6240010"}},
        // Closed; comes after the stray, so its flag must follow it.
        {{0, "LWPOLYLINE"},
         {70, "1"},
         {10, "431000"},
         {20, "6241000"},
         {10, "431100"},
         {20, "6241000"},
         {10, "nan"},
         {20, "6241050"},
         {10, "431100"},
         {20, "6241100"},
         {10, "431000"},
         {20, "6241100"}},
        {{0, "POLYLINE"}},
        {{0, "VERTEX"}, {10, "432000"}, {20, "6242000"}},
        {{0, "VERTEX"}, {10, "-inf"}, {20, "6242050"}},
        {{0, "VERTEX"}, {10, "432100"}, {20, "6242100"}},
        {{0, "SEQEND"}},
        {{0, "TEXT"}, {10, "43.9"}, {20, "56.3"}, {1, "в градусах"}},  // stray
        {{0, "TEXT"}, {10, "INF"}, {20, "6240000"}, {1, "бесконечность"}},
        {{0, "TEXT"}, {10, "430500"}, {20, "6240500"}, {1, "Буй"}},
        // Paper space is no part of the chart, whatever its numbers.
        {{0, "LINE"}, {67, "1"}, {10, "nan"}, {20, "0"}, {11, "0"}, {21, "0"}},
    });
    // The NaN vertex is gone, four remain, and closing adds the first again, which makes five
    // points.
    expected.push_back({utm38n_to_wgs84(431000, 6241000), utm38n_to_wgs84(431100, 6241000),
                        utm38n_to_wgs84(431100, 6241100), utm38n_to_wgs84(431000, 6241100),
                        utm38n_to_wgs84(431000, 6241000)});
    expected.push_back({utm38n_to_wgs84(432000, 6242000), utm38n_to_wgs84(432100, 6242100)});

    const DxfReadResult result = read(file_text(entities({body, extras})));
    EXPECT_EQ(result.mode, (CoordinateMode{Kind::Utm, false}));
    // The stray line and text, the 1e309 line, the INF text, the nan and -inf vertices.
    EXPECT_EQ(result.left_out, 6u);
    ASSERT_EQ(result.drawing.polylines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points_of(result.drawing, i), expected[i]);
    }
    ASSERT_EQ(result.drawing.texts.size(), 1u);
    EXPECT_EQ(result.drawing.texts[0].text, "Буй");
}

TEST_F(DxfReaderTest, EveryNumberThatIsNotFiniteDropsItsEntity) {
    for (const char* value : {"nan", "NaN", "inf", "-inf", "infinity", "1e309", "-1e400"}) {
        SCOPED_TRACE(value);
        const DxfReadResult result = read(file_text(
            entities({line(43.9, 56.3, 44.0, 56.2),
                      {{0, "LINE"}, {10, value}, {20, "56.3"}, {11, "44"}, {21, "56.2"}}})));
        // The last two spellings overflow to an infinity and are treated like the others. The
        // dropped line has no say in detection: with its points included, 3 of 4 would fit degrees
        // and the drawing would turn Local.
        EXPECT_EQ(result.mode, (CoordinateMode{Kind::Geographic}));
        EXPECT_EQ(result.left_out, 1u);
        ASSERT_EQ(result.drawing.polylines.size(), 1u);
        EXPECT_EQ(points_of(result.drawing, 0),
                  (std::vector<GeoPoint>{{56.3, 43.9}, {56.2, 44.0}}));
    }
}

// ---------------------------------------------------------------------------
// Files

TEST_F(DxfReaderTest, FailsOnlyWhenTheFileCannotBeRead) {
    // "Берег" in Windows-1251.
    const fs::path cp1251 =
        write("cp1251.dxf",
              groups({{0, "SECTION"}, {2, "ENTITIES"}, {0, "TEXT"}, {1, "\xC1\xE5\xF0\xE5\xE3"}}));
    // There is no header here to name a code page, so the bytes can only be taken as UTF-8, and
    // they are not valid as such.
    const auto not_utf8 = read_dxf(cp1251, reference);
    ASSERT_FALSE(not_utf8.has_value());
    EXPECT_EQ(not_utf8.error(), not_utf8_error);

    const auto missing = read_dxf(dir_.path() / "missing.dxf", reference);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              std::make_error_code(std::errc::no_such_file_or_directory).message());

    const auto folder = read_dxf(dir_.path(), reference);
    EXPECT_FALSE(folder.has_value());

    // Odd contents are no error. An empty file, a code that is no integer followed by a code
    // without a value, and a LINE with no coordinates each give an empty drawing.
    for (const std::string& text : {std::string(), std::string("garbage\n\xD0\x96\n1"),
                                    groups({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}})}) {
        SCOPED_TRACE(text);
        const auto drawing = read_dxf(write("odd.dxf", text), reference);
        ASSERT_TRUE(drawing.has_value());
        EXPECT_TRUE(drawing->polylines.empty());
        EXPECT_TRUE(drawing->texts.empty());
    }
}

// A UTF-8 text in a single-byte code page, for the letters the samples use;
// byte values from the code page charts.
enum class Page { Cp1251, Cp1252, Cp866 };

std::optional<unsigned char> page_byte(char32_t c, Page page) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    switch (page) {
        case Page::Cp1251:
            // The 64 letters from А to я are contiguous both in Unicode and on this page, so Б,
            // one after А, becomes 0xC1. Ё and ё lie outside that run and need their own lines.
            if (c >= U'А' && c <= U'я') return static_cast<unsigned char>(0xC0 + (c - U'А'));
            if (c == U'Ё') return 0xA8;
            if (c == U'ё') return 0xB8;
            break;
        case Page::Cp1252:
            // From 0xA0 up this page agrees with the Unicode code points.
            if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
            break;
        case Page::Cp866:
            // On this page the small letters are split: А to п fill 0x80 to 0xAF, and р starts
            // again at 0xE0.
            if (c >= U'А' && c <= U'п') return static_cast<unsigned char>(0x80 + (c - U'А'));
            if (c >= U'р' && c <= U'я') return static_cast<unsigned char>(0xE0 + (c - U'р'));
            if (c == U'Ё') return 0xF0;
            if (c == U'ё') return 0xF1;
            break;
    }
    return std::nullopt;
}

// Requires: `utf8` holds characters of at most two bytes.
std::string encoded(std::string_view utf8, Page page) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char32_t c = static_cast<unsigned char>(utf8[i]);
        // Joins the low five bits of the lead byte with six bits of the next one. Б is 0xD0 0x91,
        // which gives 0x411. The ++i steps over the second byte.
        if (c >= 0x80) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        const auto byte = page_byte(c, page);
        // Marks the test failed but carries on with a question mark, so a sample letter that the
        // page lacks cannot pass unnoticed.
        if (!byte) ADD_FAILURE() << "no byte for U+" << std::hex << static_cast<unsigned>(c);
        bytes += static_cast<char>(byte.value_or('?'));
    }
    return bytes;
}

Pairs header(std::string_view version, std::string_view code_page) {
    // An empty argument leaves its variable out altogether, which is how the cases without a
    // version or a code page are made.
    Pairs variables;
    if (!version.empty())
        variables.insert(variables.end(), {{9, "$ACADVER"}, {1, std::string(version)}});
    if (!code_page.empty()) {
        variables.insert(variables.end(), {{9, "$DWGCODEPAGE"}, {3, std::string(code_page)}});
    }
    variables.insert(variables.end(), {{9, "$INSUNITS"}, {70, "6"}});
    return section("HEADER", variables);
}

// A chart whose layer names and texts are in the letters of one code page.
std::string named_chart(std::string_view version, std::string_view code_page,
                        const std::string& layer_name, const std::string& text) {
    // The layer name stands in the table and on both entities, so they turn green only if the name
    // is decoded the same way in each place. The text appears twice around \P to show that control
    // codes still work after decoding.
    return file_text(concat({
        header(version, code_page),
        tables({layer(layer_name, "3")}),
        entities({line(1, 2, 3, 4, {{8, layer_name}}),
                  {{0, "MTEXT"}, {8, layer_name}, {10, "1"}, {20, "2"}, {1, text + "\\P" + text}}}),
    }));
}

TEST_F(DxfReaderTest, OlderVersionsAreReadInTheirCodePage) {
    struct Case {
        const char* name;
        std::string_view version;
        std::string_view code_page;
        Page page;
        std::string layer;
        std::string text;
    };
    // The name of the code page is matched without regard to case.
    const Case cases[] = {
        {"ANSI_1251", "AC1015", "ANSI_1251", Page::Cp1251, "Берег Ёлкин", "Перекат Щучий, ёж"},
        {"lower case", "AC1018", "ansi_1251", Page::Cp1251, "Фарватер", "Буй 5"},
        {"ANSI_1252", "AC1015", "ANSI_1252", Page::Cp1252, "Rivière", "Écluse à 5 m"},
        {"DOS866", "AC1009", "DOS866", Page::Cp866, "Остров Ёж", "Пристань рыбаков"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = named_chart(c.version, c.code_page, c.layer, c.text);
        const DxfReadResult result = read(encoded(utf8, c.page));
        const DxfDrawing& drawing = result.drawing;
        ASSERT_EQ(drawing.polylines.size(), 1u);
        EXPECT_EQ(layer_of(drawing, 0), c.layer);
        EXPECT_EQ(drawing.polylines[0].color, green);  // the layer's, found by its name
        ASSERT_EQ(drawing.texts.size(), 1u);
        EXPECT_EQ(drawing.texts[0].text, c.text + "\n" + c.text);
        EXPECT_EQ(drawing.texts[0].color, green);
        // The same chart in UTF-8 must give an identical drawing although its header still names
        // the code page.
        expect_same_drawing(drawing, read(utf8).drawing);
    }

    // Refused as before: no known code page, a version whose text is UTF-8 anyway.
    const std::string layer = "Берег";
    const std::string text = "Буй";
    struct Refused {
        const char* name;
        std::string bytes;
    };
    // Each row lacks one condition for decoding: a code page that is known, a well-formed version
    // older than AC1021, or a header ahead of the other sections.
    const Refused refused[] = {
        {"no code page", encoded(named_chart("AC1015", "", layer, text), Page::Cp1251)},
        {"unknown code page",
         encoded(named_chart("AC1015", "ANSI_1250", layer, text), Page::Cp1251)},
        {"AutoCAD 2007", encoded(named_chart("AC1021", "ANSI_1251", layer, text), Page::Cp1251)},
        {"AutoCAD 2010", encoded(named_chart("AC1024", "ANSI_1251", layer, text), Page::Cp1251)},
        {"no version", encoded(named_chart("", "ANSI_1251", layer, text), Page::Cp1251)},
        {"odd version", encoded(named_chart("AC10x5", "ANSI_1251", layer, text), Page::Cp1251)},
        {"header not first",
         encoded(file_text(concat({entities({}), header("AC1015", "ANSI_1251"),
                                   entities({{{0, "TEXT"}, {10, "1"}, {20, "2"}, {1, text}}})})),
                 Page::Cp1251)},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        // Calls read_dxf directly because the fixture's read would count the expected error as a
        // failure.
        const auto drawing = read_dxf(write("old.dxf", c.bytes), reference);
        ASSERT_FALSE(drawing.has_value());
        EXPECT_EQ(drawing.error(), not_utf8_error);
    }

    // A UTF-8 file that names a code page is taken as it is, not converted again.
    for (const std::string_view version : {"AC1015", "AC1027"}) {
        SCOPED_TRACE(version);
        const DxfDrawing drawing = read(named_chart(version, "ANSI_1251", layer, text)).drawing;
        ASSERT_EQ(drawing.polylines.size(), 1u);
        EXPECT_EQ(layer_of(drawing, 0), layer);
        ASSERT_EQ(drawing.texts.size(), 1u);
        EXPECT_EQ(drawing.texts[0].text, text + "\n" + text);
    }
}

TEST_F(DxfReaderTest, NamedAfterTheFileStem) {
    const std::string text = file_text(entities({line(1, 1, 2, 2)}));
    struct Case {
        std::string file;
        std::string name;
    };
    // Just the last extension is cut off, in either case of letters, so "chart.v2.dxf" keeps its
    // inner dot. A stem that cannot be shown as UTF-8 is replaced by "DXF".
    const Case cases[] = {
        {"Лист 12.dxf", "Лист 12"},
        {"POLI-ALL210_12.DXF", "POLI-ALL210_12"},
        {"chart.v2.dxf", "chart.v2"},
#ifndef _WIN32                    // Windows names are UTF-16, never bytes
        {"\xFF\xFE.dxf", "DXF"},  // a name that is not UTF-8
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto drawing = read_dxf(write(c.file, text), reference);
        ASSERT_TRUE(drawing.has_value());
        EXPECT_EQ(drawing->name, c.name);
    }
}

TEST(DxfSamplesTest, RealDrawingsImport) {
    // Counted from each file's ENTITIES section by a separate script.
    struct Case {
        const char* file;
        std::size_t polylines;
        std::size_t points;
        std::size_t texts;
    };
    // Points include the one added when a polyline is closed, which is why five vertices count as
    // six. Files with zeros must still be read without an error, although nothing in them is
    // drawn.
    const Case cases[] = {
        {"POLI-ALL210_12.DXF", 30, 111, 0},
        {"byblock-bylayer.dxf", 0, 0, 0},
        {"hatch_as_multipolygon.dxf", 0, 0, 0},
        {"polyline_smooth.dxf", 1, 6, 0},  // five vertices, closed
        {"text-fancy.dxf", 0, 0, 2},
    };
    const fs::path folder = fs::path(KORVALIN_SAMPLE_DATA_DIR) / "dxf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto drawing = read_dxf(folder / c.file, reference);
        ASSERT_TRUE(drawing.has_value()) << drawing.error();
        std::size_t points = 0;
        for (const DxfPolyline& polyline : drawing->polylines) {
            // A polyline with fewer than two points must not reach the drawing.
            EXPECT_GE(polyline.point_count, 2u);
            points += polyline.point_count;
        }
        EXPECT_EQ(drawing->polylines.size(), c.polylines);
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(drawing->texts.size(), c.texts);
    }
}

}  // namespace
}  // namespace korvalin::dxf_reader_test
