// The window "Журнал помех", opened from the top bar and from the incident
// band, in real frames of the main window.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/nav_app.h"
#include "platform/env_scope.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "tracks/incident_journal.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

using namespace std::chrono;

const ImU32 marker_red = rgb(185, 28, 28);

// An earlier run's ended incident, as its end line left it.
Incident journalled(UtcTime start, IncidentKind kind, GeoPoint before) {
    Incident incident;
    incident.start_at = start;
    incident.end_at = start + 3s;
    incident.ended = true;
    incident.kind = kind;
    incident.trusted_before = before;
    incident.port = "/dev/ttyUSB0";
    return incident;
}

TEST_F(UiTest, TheJournalListsTheDayAndShowsAnIncidentOnTheMapUntilItCloses) {
    EnvScope zone("TZ", "UTC");
    // Noon, so that the hour before it is the same local day.
    now.utc = floor<days>(now.utc) + 12h;
    const GeoPoint before{56.3268, 44.0065};
    ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::End,
                                    journalled(now.utc - 1h, IncidentKind::NoData, before)));
    ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::End,
                                    journalled(now.utc - 30min, IncidentKind::Stale, before)));
    frame();
    click_text("Помехи");
    ASSERT_TRUE(app.show_incident_journal);
    frame();
    EXPECT_TRUE(find_text("Помех за день: 2"));
    const auto newest = find_text("11:30:00–11:30:03, 3 с: координата устарела");
    const auto older = find_text("11:00:00–11:00:03, 3 с: нет данных");
    ASSERT_TRUE(newest);
    ASSERT_TRUE(older);
    EXPECT_LT(newest->min.y, older->min.y);
    EXPECT_FALSE(colour_bounds(marker_red));

    // The row's own button, on the line below its text.
    std::optional<DrawnText> show;
    for (const DrawnText& text : drawn_texts()) {
        if (text.text == "Показатьнакарте" && text.min.y > newest->max.y) {
            show = text;
            break;
        }
    }
    ASSERT_TRUE(show);
    EXPECT_LT(show->max.y, older->min.y);
    click(show->centre());
    ASSERT_TRUE(app.incident_marker);
    EXPECT_EQ(app.map_view.map_center, before);
    frame();
    EXPECT_TRUE(colour_bounds(marker_red));
    EXPECT_TRUE(find_text("Помеха 11:30:00"));

    // The top bar's button closes it again, and the mark goes with it.
    click_text("Помехи");
    frame();
    EXPECT_FALSE(app.show_incident_journal);
    EXPECT_FALSE(colour_bounds(marker_red));
    EXPECT_FALSE(find_text("Помеха 11:30:00"));
}

// This run's jump is in the window from the band's button, with "Принято" of
// its own; an empty day says so.
TEST_F(UiTest, TheBandOpensTheJournalWhereThisRunsIncidentCanBeSeen) {
    ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);
    receive_rmc("5617.790");
    frame();
    receive_rmc("5619.300");  // 2.8 km north within a second
    frame();
    ASSERT_TRUE(find_text("скачок позиции 2798 м"));
    click_text("Журнал помех");  // the band's
    ASSERT_TRUE(app.show_incident_journal);
    frame();
    EXPECT_TRUE(find_text("Помех за день: 1"));
    EXPECT_TRUE(find_text(", идёт "));
    EXPECT_EQ(find_text(", идёт ")->colour, theme_palette(false).error);  // not yet seen

    app.journal_view.date_text = "2000-01-01";
    click_text("Показать");
    frame();
    EXPECT_TRUE(find_text("За этот день помех нет."));
}

// On a 1024-pixel screen the bar leaves the program's name out rather than the
// count of incidents; a wide one shows both.
TEST_F(UiTest, TheCountOfUnseenIncidentsStaysInTheTopBarOnANarrowWindow) {
    Incident unseen;
    unseen.start_at = now.utc;
    app.incident_watch.incidents = {unseen, unseen};
    struct Case {
        float width;
        bool name_shown;
    };
    for (const Case c : {Case{1024.0f, false}, Case{1440.0f, true}, Case{1024.0f, false}}) {
        SCOPED_TRACE(c.width);
        ImGui::GetIO().DisplaySize = ImVec2(c.width, 700.0f);
        frames(2);
        const auto count = find_text("Помехи: 2");
        ASSERT_TRUE(count);
        EXPECT_LE(count->max.x, c.width);
        EXPECT_EQ(count->colour, theme_palette(false).error);
        const auto name = find_text("Korvalin");
        EXPECT_EQ(name && name->max.y < count->max.y + 20.0f, c.name_shown);
    }
}

}  // namespace
}  // namespace korvalin::testing
