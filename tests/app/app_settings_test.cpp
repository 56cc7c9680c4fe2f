/*
 * Checks the text form of the settings through parse_app_settings and format_app_settings: which
 * texts load, what stands in for absent members, and how a record is written. Many cases start
 * from required_only and either add a member before the closing brace or swap one value. Refusals
 * come back as an empty result with an error. The central rule is that whatever loads can be saved
 * and loaded again unchanged. upgrade_legacy_settings works on the parsed JSON object of an older
 * file, not on a record.
 */
#include "app/app_settings.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace korvalin::app_settings_test {
namespace {

// The text has to end in a line break and a closing brace, because the helpers named with cut
// exactly two characters to add a member. The values 9600, 120000.0 and 56.3 each occur once,
// because the helpers named replaced change the first match.
constexpr const char* required_only = R"({
  "selected_port": "COM3",
  "baud_rate": 9600,
  "map_center": {"lat": 56.3, "lon": 44.0},
  "zoom": 120000.0,
  "follow_mode": "FreePan",
  "schematic_overlay_enabled": true
})";

// The written form of a settings record with every member filled in.
constexpr const char* full_text = R"({
  "selected_port": "/dev/ttyUSB0",
  "baud_rate": 115200,
  "map_center": {
    "lat": 56.2965,
    "lon": 43.9361
  },
  "zoom": 0.1,
  "follow_mode": "VesselCentered",
  "schematic_overlay_enabled": false,
  "map_backdrop": "Dark",
  "dxf_path": "maps/река.dxf",
  "dxf_layers": [
    {
      "path": "maps/река.dxf",
      "visible": true
    },
    {
      "path": "/charts/b.dxf",
      "visible": false
    }
  ],
  "vessel_model": {
    "points": [
      [
        0.0,
        -18.5
      ],
      [
        10.1,
        12.0
      ]
    ],
    "closed": false
  },
  "auto_connect_enabled": false,
  "auto_track_enabled": true,
  "autostart_enabled": true,
  "ui_theme": "Dark",
  "auto_track_dir": "/home/op/Korvalin/tracks-csv",
  "next_id": 18446744073709551615
})";

// Pins the value each optional member takes when it is absent. The switches differ: auto-connect
// and auto-track start on, autostart starts off. next_id starts at 1, the same value a stored 0 is
// read as.
TEST(AppSettings, RequiredMembersAloneGiveTheDefaults) {
    const auto s = parse_app_settings(required_only);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->selected_port, "COM3");
    EXPECT_EQ(s->baud_rate, 9600u);
    EXPECT_EQ(s->map_center, (GeoPoint{56.3, 44.0}));
    EXPECT_EQ(s->zoom, 120000.0f);
    EXPECT_EQ(s->follow_mode, FollowMode::FreePan);
    EXPECT_TRUE(s->schematic_overlay_enabled);
    EXPECT_EQ(s->map_backdrop, MapBackdrop::Light);
    EXPECT_EQ(s->dxf_path, std::nullopt);
    EXPECT_TRUE(s->dxf_layers.empty());
    EXPECT_EQ(s->vessel_model, default_vessel_model());
    EXPECT_TRUE(s->auto_connect_enabled);
    EXPECT_TRUE(s->auto_track_enabled);
    EXPECT_FALSE(s->autostart_enabled);
    EXPECT_EQ(s->ui_theme, UiTheme::Light);
    EXPECT_EQ(s->auto_track_dir, std::nullopt);
    EXPECT_EQ(s->next_id, 1u);
}

// full_text is both input and expected output, so member order, indentation and unescaped Cyrillic
// are pinned byte for byte. next_id holds 2^64 - 1, which a double cannot represent, so it has to
// pass through as an integer.
TEST(AppSettings, WrittenFormIsExactAndRoundTrips) {
    const auto s = parse_app_settings(full_text);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->zoom, 0.1f);
    EXPECT_EQ(s->vessel_model.points[1].x, 10.1f);
    EXPECT_EQ(s->dxf_layers.size(), 2u);
    EXPECT_EQ(s->next_id, 18446744073709551615u);
    const auto written = format_app_settings(*s);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, full_text);
    EXPECT_EQ(parse_app_settings(*written), s);
}

// A float is written with the fewest digits that read back to the same float. Widened to a double
// first, 0.1f would come out as 0.10000000149011612. A whole number keeps its decimal point: 90000
// is written as 90000.0.
TEST(AppSettings, NumbersAreWrittenInTheirShortestForm) {
    AppSettings s;
    s.map_center = {56.2965, 43.9361};
    struct Case {
        float zoom;
        const char* text;
    };
    const Case cases[] = {
        {90000.0f, "\"zoom\": 90000.0,"},
        {0.1f, "\"zoom\": 0.1,"},
        {1234.5677f, "\"zoom\": 1234.5677,"},
        {3.4028235e38f, "\"zoom\": 3.4028235e+38,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        s.zoom = c.zoom;
        const auto written = format_app_settings(s);
        ASSERT_TRUE(written);
        EXPECT_NE(written->find(c.text), std::string::npos) << *written;
        EXPECT_NE(written->find("\"lat\": 56.2965,"), std::string::npos);
        EXPECT_EQ(written->back(), '}');
        EXPECT_EQ(parse_app_settings(*written)->zoom, c.zoom);
    }
}

TEST(AppSettings, InvalidFilesAreRejected) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string base = required_only;
    // Cuts the line break and brace from the end of base, adds the new member after a comma and
    // closes the object again, so the text stays well-formed as long as the extra is.
    auto with = [&](const std::string& extra) {
        return base.substr(0, base.size() - 2) + ",\n  " + extra + "\n}";
    };
    const Case cases[] = {
        {"not JSON", "selected_port = COM3"},
        {"an array", "[]"},
        {"missing zoom",
         R"({"selected_port": "COM3", "baud_rate": 9600, "map_center": {"lat": 1, "lon": 2},
            "follow_mode": "FreePan", "schematic_overlay_enabled": true})"},
        {"missing lon", with("\"map_center\": {\"lat\": 1}")},
        {"member given twice", with("\"selected_port\": \"COM4\"")},
        {"nested member given twice", with("\"vessel_model\": {\"points\": [], \"closed\": true, "
                                           "\"closed\": false}")},
        {"trailing garbage", base + " x"},
        {"second object", base + "{}"},
        {"port as number", with("\"selected_port\": 3")},
        {"baud as string", with("\"baud_rate\": \"9600\"")},
        {"baud negative", with("\"baud_rate\": -1")},
        {"baud fraction", with("\"baud_rate\": 9600.5")},
        {"baud beyond 32 bits", with("\"baud_rate\": 4294967296")},
        {"unknown follow mode", with("\"follow_mode\": \"Follow\"")},
        {"old theme name", with("\"ui_theme\": \"Design\"")},
        {"unknown backdrop", with("\"map_backdrop\": \"Blue\"")},
        {"overlay flag as number", with("\"schematic_overlay_enabled\": 1")},
        {"dxf layer without path", with("\"dxf_layers\": [{\"visible\": true}]")},
        {"dxf layers null", with("\"dxf_layers\": null")},
        {"vessel point of three", with("\"vessel_model\": {\"points\": [[1, 2, 3]], \"closed\": "
                                       "true}")},
        {"vessel without closed", with("\"vessel_model\": {\"points\": []}")},
        {"next_id negative", with("\"next_id\": -5")},
        {"auto_track_dir number", with("\"auto_track_dir\": 7")},
        {"zoom beyond a float", with("\"zoom\": 1e39")},
        {"zoom just beyond a float", with("\"zoom\": 3.4028236e38")},
        {"vessel point beyond a float",
         with("\"vessel_model\": {\"points\": [[0, -1e39]], \"closed\": true}")},
        {"vessel point as text",
         with("\"vessel_model\": {\"points\": [[0, \"1\"]], \"closed\": true}")},
        {"nested too deep",
         with("\"unknown_member\": " + std::string(300, '[') + std::string(300, ']'))},
    };
    // A control for the table: an unknown member with shallow nesting loads. The last case is
    // therefore refused for its 300 levels, not for its unknown name.
    ASSERT_TRUE(parse_app_settings(with("\"unknown_member\": [1, {\"a\": 2}]")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse_app_settings(c.text)) << c.text;
    }
}

// These texts all load, and what counts is how they are read: next_id 0 becomes 1, a null
// auto_track_dir equals an absent one, and a layer without visible is shown.
TEST(AppSettings, ReadingRulesForOptionalMembers) {
    const std::string base = required_only;
    auto with = [&](const std::string& extra) {
        return parse_app_settings(base.substr(0, base.size() - 2) + ",\n  " + extra + "\n}");
    };
    EXPECT_EQ(with("\"next_id\": 0")->next_id, 1u);
    EXPECT_EQ(with("\"next_id\": 42")->next_id, 42u);
    EXPECT_EQ(with("\"auto_track_dir\": null")->auto_track_dir, std::nullopt);
    EXPECT_EQ(with("\"dxf_path\": \"a.dxf\"")->dxf_path, "a.dxf");
    EXPECT_TRUE(with("\"dxf_layers\": [{\"path\": \"a.dxf\"}]")->dxf_layers[0].visible);
    EXPECT_EQ(with("\"map_backdrop\": \"Dark\"")->map_backdrop, MapBackdrop::Dark);
    // Swaps a value in place, so the member still occurs once. The searched text has to be in
    // base: otherwise find gives npos and std::string::replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = base;
        text.replace(text.find(from), from.size(), to);
        return parse_app_settings(text);
    };
    EXPECT_EQ(replaced("9600", "4294967295")->baud_rate, 4294967295u);
    EXPECT_EQ(replaced("120000.0", "250")->zoom, 250.0f);
}

TEST(AppSettings, WhateverLoadsSavesAndLoadsAgainEqual) {
    // Numbers at the edges of their fields; each file either is refused, or
    // loads, saves and loads again to the same record and the same text.
    const std::string base = required_only;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = base;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto with = [&](const std::string& extra) {
        return base.substr(0, base.size() - 2) + ",\n  " + extra + "\n}";
    };
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    // The largest float is about 3.40282347e38 and the next step would be 2^128, about
    // 3.40282367e38. The midpoint, about 3.40282357e38, decides: 3.40282356e38 lies below it and
    // rounds to the largest float, while 3.4028236e38 lies above it, would become infinity and is
    // refused. At the small end nothing is refused: 1e-50 becomes zero and still loads. Latitude
    // is a double, so its limit is near 1.8e308 instead.
    const Case cases[] = {
        {"largest float zoom", replaced("120000.0", "3.4028235e38"), true},
        {"zoom rounding to the largest float", replaced("120000.0", "3.40282356e38"), true},
        {"zoom rounding to infinity", replaced("120000.0", "3.4028236e38"), false},
        {"zoom 1e39", replaced("120000.0", "1e39"), false},
        {"negative zoom beyond a float", replaced("120000.0", "-1e39"), false},
        {"zoom below the smallest float", replaced("120000.0", "1e-50"), true},
        {"smallest float zoom", replaced("120000.0", "1.4e-45"), true},
        {"negative zero zoom", replaced("120000.0", "-0.0"), true},
        {"zoom as a large integer", replaced("120000.0", "18446744073709551615"), true},
        {"zoom beyond 64 bits", replaced("120000.0", "18446744073709551616"), true},
        {"largest double latitude", replaced("56.3", "1.7976931348623157e308"), true},
        {"latitude beyond a double", replaced("56.3", "1e309"), false},
        {"vessel point -1e39",
         with("\"vessel_model\": {\"points\": [[0, -1e39]], \"closed\": true}"), false},
        {"vessel points at the float's edges",
         with("\"vessel_model\": {\"points\": [[-3.4028235e38, 1e-46], [1e-45, 2]], "
              "\"closed\": true}"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = parse_app_settings(c.text);
        ASSERT_EQ(loaded.has_value(), c.loads) << c.text;
        if (!loaded) continue;
        const auto saved = format_app_settings(*loaded);
        ASSERT_TRUE(saved) << saved.error();
        const auto again = parse_app_settings(*saved);
        ASSERT_TRUE(again) << *saved;
        EXPECT_EQ(*again, *loaded);
        // -0.0 compares equal to 0.0, so a sign lost in reloading would show only in the text.
        EXPECT_EQ(format_app_settings(*again), saved);
    }
}

TEST(AppSettings, NumbersThatAreNotFiniteAreNeverWritten) {
    // Written as null, they would make the whole file unreadable at the next start.
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The vessel case
        // indexes points[1], so a default-built record needs at least two points.
        void (*spoil)(AppSettings&);
    };
    const Case cases[] = {
        {"zoom", [](AppSettings& s) { s.zoom = std::numeric_limits<float>::infinity(); }},
        {"latitude", [](AppSettings& s) { s.map_center.lat = std::nan(""); }},
        {"longitude",
         [](AppSettings& s) { s.map_center.lon = -std::numeric_limits<double>::infinity(); }},
        {"vessel point", [](AppSettings& s) { s.vessel_model.points[1].y = std::nanf(""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings s;
        s.zoom = 1.0f;
        c.spoil(s);
        const auto written = format_app_settings(s);
        ASSERT_FALSE(written);
        // The text is checked as well, so that a refusal for some other reason does not pass for
        // this one.
        EXPECT_NE(written.error().find("not a finite number"), std::string::npos);
    }
}

// Neither 0xff nor 0xfe occurs in valid UTF-8, though a POSIX file name may hold them. Such a path
// makes the whole save fail with an error; it is not altered or left out.
TEST(AppSettings, InvalidUtf8CannotBeWritten) {
    AppSettings s;
    s.auto_track_dir = std::string("/home/\xff\xfe");
    EXPECT_FALSE(format_app_settings(s));
}

// The object is edited in place, and the result tells whether anything changed. In this table the
// backdrop ends as Light whether it was missing, Dark or a number, while an absent theme is not
// added. parse_app_settings refuses the theme name Design, so the upgrade has to come before the
// reading.
TEST(AppSettings, OlderFilesAreUpgraded) {
    struct Case {
        const char* name;
        const char* before;
        bool changed;
        const char* theme;     // expected ui_theme afterwards, "" = absent
        const char* backdrop;  // expected map_backdrop afterwards
    };
    const Case cases[] = {
        {"Design theme", R"({"ui_theme": "Design", "map_backdrop": "Light"})", true, "Light",
         "Light"},
        {"current file", R"({"ui_theme": "Dark", "map_backdrop": "Light"})", false, "Dark",
         "Light"},
        {"missing backdrop", R"({"ui_theme": "Dark"})", true, "Dark", "Light"},
        {"dark backdrop", R"({"map_backdrop": "Dark"})", true, "", "Light"},
        {"backdrop of wrong type", R"({"map_backdrop": 3})", true, "", "Light"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json object = Json::parse(c.before);
        EXPECT_EQ(upgrade_legacy_settings(object), c.changed);
        EXPECT_EQ(object.value("ui_theme", ""), c.theme);
        EXPECT_EQ(object["map_backdrop"], c.backdrop);
    }
}

}  // namespace
}  // namespace korvalin::app_settings_test
