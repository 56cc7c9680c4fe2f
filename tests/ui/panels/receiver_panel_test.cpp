// The receiver's part of the control panel and the data log window, driven
// through real frames and clicks.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pty.h>
#include <unistd.h>
#endif

#include <fmt/format.h>
#include <gtest/gtest.h>
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include "gnss/receiver_text.h"
#include "platform/serial_port.h"
#include "test_support.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

using namespace std::chrono_literals;

// Feeds NMEA lines with chosen arrival times into app.gps, or sets ports, errors and log lines in
// app, then draws a frame and checks which text runs appear, where and in which colour. A fix ages
// by the gap between its arrival time and now.utc, so tests backdate a line or move now.utc on
// instead of waiting. Connecting to a port is different: a reader thread reports there, and frames
// have to run until its event is taken. Drawn runs carry no spaces, and the two helpers below
// compare whole runs.
const std::string rmc =
    with_checksum("GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,123.6,130526,,,A");
// Fix quality 1, 8 satellites and HDOP 0.9 come from this line; speed and course come from the one
// above.
const std::string gga =
    with_checksum("GPGGA,090000.00,5617.790,N,04356.166,E,1,08,0.9,120.0,M,14.0,M,,");

// The badge's title; the map's warning card repeats it right of the control panel.
std::optional<DrawnText> badge_title(std::string_view title) {
    // Spaces are taken out because the drawn runs have none. Runs that reach x = 340 or beyond are
    // skipped, which leaves out the same title on the map's card.
    std::string wanted(title);
    std::erase(wanted, ' ');
    for (const DrawnText& run : drawn_texts()) {
        if (run.text == wanted && run.max.x < 340.0f) return run;
    }
    return std::nullopt;
}

// Gives the runs whose whole text is the given one, in the order of drawn_texts(), and an empty
// list if there are none. Unlike badge_title it does not strip spaces, so a caller writes
// "20сназад". Since a longer run does not count, the size of the result tells how often a short
// text such as "-" is drawn by itself.
std::vector<DrawnText> runs_equal_to(std::string_view text) {
    std::vector<DrawnText> found;
    for (const DrawnText& run : drawn_texts()) {
        if (run.text == text) found.push_back(run);
    }
    return found;
}

class ReceiverPanelTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1600.0f);  // room for every section
        // Start-up may have auto-connected to a serial port of this machine.
        app.serial_events.reset();
        app.error_list.clear();
        app.data_log.lines.clear();
    }
};

TEST_F(ReceiverPanelTest, SectionsStandInTheirOrderAndErrorsOnlyWhenThereAreSome) {
    frame();
    EXPECT_TRUE(runs_equal_to("Ошибки").empty());

    app.error_list = {"Ошибка 1", "Ошибка 2", "Ошибка 3", "Ошибка 4", "Ошибка 5"};
    frame();
    std::vector<float> heading_tops;
    for (const char* heading : {"Судно", "Антенна/COM", "Карта", "Данные", "Ошибки"}) {
        SCOPED_TRACE(heading);
        const auto runs = runs_equal_to(heading);
        ASSERT_EQ(runs.size(), 1u);
        heading_tops.push_back(runs[0].min.y);
    }
    EXPECT_TRUE(std::is_sorted(heading_tops.begin(), heading_tops.end()));

    // Labels of one colour in a row are one run: the newest three, newest first.
    const auto shown = find_text("Ошибка 5");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Ошибка5Ошибка4Ошибка3");
    EXPECT_EQ(shown->colour, rgb(255, 128, 128));
    EXPECT_GT(shown->min.y, heading_tops.back());
}

TEST_F(ReceiverPanelTest, HealthBadgeIsColouredByTheVerdict) {
    struct Case {
        const char* name;
        UiTheme theme;
        std::chrono::seconds fix_age;  // negative: no data at all
        const char* title;
        ImU32 text, fill, border;
    };
    const Case cases[] = {
        {"no data", UiTheme::Light, -1s, "GPS не получает данные", rgb(127, 29, 29),
         rgb(254, 226, 226), rgb(239, 68, 68)},
        {"fresh fix", UiTheme::Light, 1s, "GPS в норме", rgb(22, 101, 52), rgb(220, 252, 231),
         rgb(34, 197, 94)},
        {"ageing fix", UiTheme::Light, 6s, "GPS нестабилен", rgb(146, 64, 14), rgb(254, 243, 199),
         rgb(245, 158, 11)},
        {"no data, dark", UiTheme::Dark, -1s, "GPS не получает данные", rgb(254, 202, 202),
         rgb(69, 10, 10), rgb(239, 68, 68)},
        {"fresh fix, dark", UiTheme::Dark, 1s, "GPS в норме", rgb(187, 247, 208), rgb(5, 46, 22),
         rgb(34, 197, 94)},
        {"ageing fix, dark", UiTheme::Dark, 6s, "GPS нестабилен", rgb(253, 230, 138),
         rgb(69, 43, 6), rgb(245, 158, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.ui_theme = c.theme;
        // Each case starts from an empty state, or the fix of the case before would still be there
        // in the "no data" one.
        app.gps = {};
        if (c.fix_age >= 0s) {
            // The line is dated back by fix_age, so with 6 s the first frame already sees a fix
            // six seconds old.
            app.gps.apply_line(rmc, now.utc - c.fix_age);
            app.gps.apply_line(gga, now.utc - c.fix_age);
        }
        frame();
        const auto title = badge_title(c.title);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->colour, c.text);
        const auto fill = colour_bounds(c.fill);
        const auto border = colour_bounds(c.border);
        ASSERT_TRUE(fill && border);
        // The title sits inside the frame, 12 points from its rounded ends.
        EXPECT_LE(border->min.x, title->min.x - 12.0f);
        EXPECT_GE(border->max.x, title->max.x + 12.0f);
        EXPECT_LT(border->min.y, title->min.y);
        EXPECT_GT(border->max.y, title->max.y);
        EXPECT_GE(fill->min.x, border->min.x);
        EXPECT_LE(fill->max.x, border->max.x);
    }
}

TEST_F(ReceiverPanelTest, TilesShowADashUntilTheReceiverReports) {
    frame();
    // Six tiles have a caption, and the fix tile says "нет фикса" instead of a dash, which leaves
    // five.
    EXPECT_EQ(runs_equal_to("-").size(), 5u);
    ASSERT_TRUE(find_text("нет фикса"));
    // Nothing has come yet: muted, with no age to tell.
    EXPECT_EQ(find_text("нетфикса")->colour, rgb(80, 90, 110));
    EXPECT_FALSE(find_text("назад"));
    for (const char* caption : {"Координаты", "Фикс", "Спутники", "HDOP", "Скорость", "Курс"}) {
        SCOPED_TRACE(caption);
        ASSERT_EQ(runs_equal_to(caption).size(), 1u);
        EXPECT_EQ(runs_equal_to(caption)[0].colour, rgb(80, 90, 110));
    }

    app.gps.apply_line(rmc, now.utc);
    app.gps.apply_line(gga, now.utc);
    frame();
    EXPECT_TRUE(runs_equal_to("-").empty());
    EXPECT_EQ(runs_equal_to("GPS").at(0).colour, rgb(30, 41, 59));
    ASSERT_TRUE(app.gps.position);
    // 5.0 knots times 1.852 is 9.26, shown as 9.3 km/h; the course 123.6 is rounded to 124, and
    // the satellite field 08 loses its leading zero.
    for (const std::string& value :
         {coordinates_text(app.gps.position), std::string("GPS"), std::string("8"),
          std::string("0.9"), std::string("9.3 км/ч"), std::string("124°")}) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(find_text(value));
    }
}

// A silent receiver's last values must not pass for live ones: while the
// verdict is stale they are muted and say how old they are, in their own
// places, and come back as before with the next fix.
TEST_F(ReceiverPanelTest, OldValuesAreMutedWithTheirAgeInPlace) {
    const std::string values[] = {"GPS", "8", "0.9", "9.3км/ч", "124°"};
    // One caption for each line that carries an age besides the coordinates: the fix tile, the row
    // with HDOP and the row with the course.
    const char* right_captions[] = {"Фикс", "HDOP", "Курс"};
    struct Case {
        const char* name;
        UiTheme theme;
        ImU32 body;
        ImU32 subtle;
    };
    const Case cases[] = {
        {"light", UiTheme::Light, rgb(30, 41, 59), rgb(80, 90, 110)},
        {"dark", UiTheme::Dark, rgb(215, 224, 238), rgb(160, 175, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.ui_theme = c.theme;
        app.gps = {};
        app.gps.apply_line(rmc, now.utc);
        app.gps.apply_line(gga, now.utc);
        const std::string coordinates = coordinates_text(app.gps.position);
        // Collects the runs in a fixed order, the coordinates last, so that fresh[i] and old[i]
        // below are the same value before and after ageing.
        auto value_runs = [&] {
            std::vector<DrawnText> runs;
            for (const std::string& value : values) runs.push_back(runs_equal_to(value).at(0));
            runs.push_back(*find_text(coordinates));
            return runs;
        };
        frame();
        const std::vector<DrawnText> fresh = value_runs();
        for (const DrawnText& run : fresh) EXPECT_EQ(run.colour, c.body) << run.text;
        EXPECT_FALSE(find_text("назад"));

        now.utc += 7s;  // unstable is still shown as live
        frame();
        EXPECT_FALSE(find_text("назад"));
        EXPECT_EQ(runs_equal_to("GPS").at(0).colour, c.body);

        now.utc += 13s;  // stale: 20 s since the fix and the last line
        frame();
        const std::vector<DrawnText> old = value_runs();
        for (std::size_t i = 0; i < old.size(); ++i) {
            SCOPED_TRACE(old[i].text);
            EXPECT_EQ(old[i].colour, c.subtle);
            EXPECT_EQ(old[i].min.x, fresh[i].min.x);
            EXPECT_EQ(old[i].min.y, fresh[i].min.y);
        }
        // One age per tile of the coordinates and of the fix, one per row of the rest,
        // each on its caption's line, clear of the caption, inside the pane.
        const auto ages = runs_equal_to("20сназад");
        ASSERT_EQ(ages.size(), 4u);
        const auto coordinates_caption = runs_equal_to("Координаты").at(0);
        EXPECT_GT(ages[0].min.x, coordinates_caption.max.x);
        EXPECT_LT(ages[0].min.y, coordinates_caption.max.y);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(right_captions[i]);
            const auto caption = runs_equal_to(right_captions[i]).at(0);
            // ages[0] belongs to the coordinates, so the captions on the right start from ages[1].
            const DrawnText& age = ages[i + 1];
            EXPECT_EQ(age.colour, c.subtle);
            EXPECT_GT(age.min.x, caption.max.x);
            // Together with the next check this asks for vertical overlap, which puts the age on
            // the caption's line even if their tops differ.
            EXPECT_LT(age.min.y, caption.max.y);
            EXPECT_GT(age.max.y, caption.min.y);
            EXPECT_LT(age.max.x, 340.0f);
        }

        // RMC alone, without a new GGA, is enough to make the fix live again.
        app.gps.apply_line(rmc, now.utc);
        frame();
        EXPECT_FALSE(find_text("назад"));
        EXPECT_EQ(runs_equal_to("GPS").at(0).colour, c.body);
    }
}

TEST_F(ReceiverPanelTest, PortListBaudRateAndRefresh) {
    app.serial_ports = {"COM10", "COM3"};
    app.selected_port = "COM3";
    frame();
    click_text("COM3");
    frame();  // a popup shows from its second frame
    click_text("COM10");
    EXPECT_EQ(app.selected_port, "COM10");

    // The box shows the end of a long path, what tells ports apart; hovering
    // shows it whole.
    const std::string long_port = "/run/user/1000/korvalin/ports/sim-4242";
    app.selected_port = long_port;
    frame();
    EXPECT_TRUE(runs_equal_to(long_port).empty());
    EXPECT_FALSE(find_text("/run/"));
    const auto cut = find_text("sim-4242");
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->text.starts_with("sim-4242")) << cut->text;
    hover(ImVec2(cut->min.x + 4.0f, cut->centre().y));
    frame();
    EXPECT_EQ(runs_equal_to(long_port).size(), 1u);
    app.selected_port = "COM10";

    // 100 per point of drag, within 1200..115200.
    const auto drag = [this](float dx) {
        const auto field = find_text(std::to_string(app.baud_rate));
        ASSERT_TRUE(field);
        ImGuiIO& io = ImGui::GetIO();
        hover(field->centre());
        io.MouseDown[0] = true;
        frame();
        io.MousePos.x += dx;
        frame();
        io.MouseDown[0] = false;
        frames(10);  // the next press must not count as a double click
    };
    app.baud_rate = 9600;
    frame();
    drag(20.0f);
    EXPECT_EQ(app.baud_rate, 11600u);
    drag(-1000.0f);
    EXPECT_EQ(app.baud_rate, 1200u);
    drag(3000.0f);
    EXPECT_EQ(app.baud_rate, 115200u);

    struct Case {
        const char* name;
        std::vector<std::string> enumerated;
    };
    const Case cases[] = {
        {"kept as enumerated, not sorted", {"COM3", "COM10", "COM1"}},
        {"sorted", {"COM1", "COM2"}},
        {"none left", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.serial_ports = {"COM7", "COM8"};
        app.selected_port = "COM7";
        app.list_ports = [&] { return c.enumerated; };
        frame();
        click_text("Обновить");
        EXPECT_EQ(app.serial_ports, c.enumerated);
        EXPECT_EQ(app.selected_port, "COM7");
    }
}

// A typed network source is chosen with Enter or "Выбрать", and only then;
// the baud field stays but says it is not used.
TEST_F(ReceiverPanelTest, ATypedNetworkSourceIsChosenAndTheBaudRateSetAside) {
    app.serial_ports = {"COM3"};
    app.selected_port = "COM3";
    frame();
    EXPECT_FALSE(find_text("Скоростьненужнасетевомуисточнику"));
    const auto field = find_text("tcp://ХОСТ:ПОРТ");
    ASSERT_TRUE(field);
    click(field->centre());
    ImGui::GetIO().AddInputCharactersUTF8("tcp://127.0.0.1:10110");
    frame();
    EXPECT_EQ(app.network_source_input, "tcp://127.0.0.1:10110");
    EXPECT_EQ(app.selected_port, "COM3");
    click_text("Выбрать");
    EXPECT_EQ(app.selected_port, "tcp://127.0.0.1:10110");
    EXPECT_FALSE(app.serial_events);
    frame();
    EXPECT_TRUE(find_text("Скоростьненужнасетевомуисточнику"));
    EXPECT_TRUE(find_text("tcp://127.0.0.1:10110"));

    app.network_source_input = "udp://:70000";
    frame();
    click_text("Выбрать");
    EXPECT_EQ(app.selected_port, "tcp://127.0.0.1:10110");
    EXPECT_EQ(app.status_message, "Порт сетевого источника — число от 1 до 65535");

    // Back to a serial port: its baud rate counts again. (The box shows the
    // source's end.)
    click_text(":10110");
    frame();  // a popup shows from its second frame
    click_text("COM3");
    EXPECT_EQ(app.selected_port, "COM3");
    frame();
    EXPECT_FALSE(find_text("Скоростьненужнасетевомуисточнику"));
}

// A name longer than the box keeps its end, cut at the front.
TEST_F(ReceiverPanelTest, APortNameWiderThanTheBoxKeepsItsEnd) {
    app.selected_port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    frame();
    const auto box = find_text("-port0");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text.starts_with("…")) << box->text;
    EXPECT_FALSE(find_text("usb-FTDI"));
}

#ifndef _WIN32
TEST_F(ReceiverPanelTest, TheLineUnderTheButtonsSaysWhatIsConnected) {
    frame();
    const auto none = find_text("Не подключено");
    ASSERT_TRUE(none);
    EXPECT_GT(none->min.y, find_text("Подключить")->max.y);

    int receiver_end = -1;
    int port_end = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&receiver_end, &port_end, name, nullptr, nullptr), 0);
    const std::string port = name;
    app.selected_port = port;
    app.baud_rate = 9600;
    frame();
    click_text("Подключить");
    app.baud_rate = 4800;  // takes effect at the next connect only
    frame();
    const std::string connected =
        fmt::format("Подключено: {} @ 9600", port.substr(port.rfind('/') + 1));
    const auto line = find_text(connected);
    ASSERT_TRUE(line) << connected;
    EXPECT_FALSE(find_text("Не подключено"));
    hover(line->centre());
    frame();
    EXPECT_EQ(runs_equal_to(port).size(), 1u);  // the tooltip
    close(receiver_end);
    close(port_end);

    // A port that never opens is lost.
    TempDir dir;
    app.selected_port = (dir.path() / "COM9").string();
    frame();
    click_text("Подключить");
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!find_text("Приёмник отключён") && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(10ms);
        frame();
    }
    const auto lost = find_text("Приёмник отключён: COM9");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->colour, theme_palette(false).error);
    EXPECT_FALSE(find_text("Подключено"));
}
#endif

TEST_F(ReceiverPanelTest, ConnectToAMissingPortShowsTheErrorInThePanel) {
    TempDir dir;
    // Nothing is put into the fresh directory, so opening this path has to fail.
    const std::string missing = (dir.path() / "COM9").string();
    app.selected_port = missing;
    // An error from before: connecting has to clear it, or the loop below would end at once and
    // the final comparison would find it.
    app.error_list = {"старая ошибка"};
    frame();
    click_text("Подключить");
    // No rate is set in this test, so 4800 is the one the application starts with.
    EXPECT_EQ(app.status_message, fmt::format("Подключение к {} @ 4800", missing));
    EXPECT_TRUE(app.serial_events);

    // The reader reports from its own thread; frames take its events.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (app.error_list.empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(10ms);
        frame();
    }
    const std::string error = "Не удалось открыть " + missing;
    ASSERT_EQ(app.error_list, std::vector<std::string>{error});
    frame();
    const auto shown = find_text("Не удалось открыть");  // the path may wrap
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->colour, rgb(255, 128, 128));
    EXPECT_TRUE(app.data_log.lines.back().ends_with("] ERR " + error));
}

TEST_F(ReceiverPanelTest, DataLogWindowOpensClearsAndCloses) {
    append_data_log(app.data_log, "OPEN COM3 @ 4800", now.utc);
    append_data_log(app.data_log, "RX " + rmc, now.utc);
    frame();
    EXPECT_FALSE(find_text("Лог проверки данных антенны"));
    click_text("Лог данных");
    EXPECT_TRUE(app.show_data_log);
    frame();
    EXPECT_TRUE(find_text("Лог проверки данных антенны"));
    EXPECT_TRUE(find_text("Строк: 2"));
    EXPECT_TRUE(find_text("RX " + rmc));
    EXPECT_TRUE(find_text("Сырые строки COM/NMEA."));

    // ImGui knows a window by its title, which gives access to its size here and to its place for
    // the close control below.
    ImGuiWindow* window = ImGui::FindWindowByName("Лог проверки данных антенны");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Size.x, 900.0f);
    EXPECT_EQ(window->Size.y, 520.0f);

    click_text("Очистить");
    EXPECT_TRUE(app.data_log.lines.empty());
    frame();
    EXPECT_TRUE(find_text("Строк: 0"));
    EXPECT_TRUE(app.show_data_log);

    // The close control in the title bar's right end.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFontSize();
    // ImGui puts the close control two frame paddings in from the right edge and one down from the
    // top, as a square of font size. With a padding of 4 and a font of 16, its centre is 900 - 8 -
    // 8 = 884 from the window's left.
    const ImVec2 close_centre(
        window->Pos.x + window->Size.x - 2.0f * style.FramePadding.x - button * 0.5f,
        window->Pos.y + style.FramePadding.y + button * 0.5f);
    click(close_centre);
    EXPECT_FALSE(app.show_data_log);
    frame();
    EXPECT_FALSE(find_text("Лог проверки данных антенны"));
}

}  // namespace
}  // namespace korvalin::testing
