// The settings window in real frames of the main window: opened from the top
// bar, its controls bound to the settings, the theme switched, the guide's
// glyphs all in the baked faces, and every control the guide names drawn.

#include "ui/windows/settings_window.h"

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_settings.h"
#include "app/autostart_actions.h"
#include "app/nav_app.h"
#include "base/display_text.h"
#include "gnss/serial_link.h"
#include "platform/autostart.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "test_support.h"
#include "ui/ui_fixture.h"
#include "ui/widgets/theme.h"

namespace korvalin::testing {
namespace {

namespace fs = std::filesystem;

const ImU32 dark_card_fill = rgb(26, 34, 48);
const ImU32 dark_card_border = rgb(52, 62, 80);

class SettingsWindowTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        fs::remove_all(autostart_entry_file()->parent_path());
        app.find_executable = [] {
            return std::expected<fs::path, std::string>(fs::path("/opt/korvalin/korvalin"));
        };
    }
    void TearDown() override {
        fs::remove_all(autostart_entry_file()->parent_path());
        UiTest::TearDown();
    }

    // Opened, and made tall enough to show all of its content unscrolled.
    void open_settings(float height = 1400.0f) {
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, height + 200.0f);
        frame();
        click_text("Настройки");
        ImGui::SetWindowSize("Настройки", ImVec2(860.0f, height));
        frames(2);  // a new window is laid out on its second frame
        ASSERT_TRUE(app.show_settings);
        ASSERT_TRUE(find_text("НастройкиKorvalin"));
    }

    // The title bar's close control, at its right end.
    void click_close_control() {
        ImGuiWindow* window = ImGui::FindWindowByName("Настройки");
        ASSERT_NE(window, nullptr);
        const ImRect bar = window->TitleBarRect();
        const float size = ImGui::GetFontSize();
        click(ImVec2(bar.Max.x - ImGui::GetStyle().FramePadding.x - size * 0.5f,
                     (bar.Min.y + bar.Max.y) * 0.5f));
    }
};

TEST_F(SettingsWindowTest, TheTopBarOpensItAndItsCloseControlClosesIt) {
    open_settings();
    for (const char* heading :
         {"Файлыихранение", "Запускикарта", "Записьтрека", "Трекинакарте", "Справка"}) {
        EXPECT_TRUE(find_text(heading)) << heading;
    }
    EXPECT_TRUE(find_text(shorten_front(path_to_utf8(data_root()), settings_path_max_chars)));
    EXPECT_TRUE(find_text(shorten_front(path_to_utf8(settings_dir() / app_state_file_name),
                                        settings_path_max_chars)));
    const auto hint = find_text("Точкиизоны:geometry/·Треки:tracks/·Резервныекопии:backups/");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->colour, rgb(80, 90, 110));

    click_close_control();
    frame();
    EXPECT_FALSE(app.show_settings);
    EXPECT_FALSE(find_text("НастройкиKorvalin"));
}

TEST_F(SettingsWindowTest, TheAutostartBoxRegistersAndSaves) {
    open_settings();
    click_text("Автозапускпривходе");
    EXPECT_TRUE(app.autostart_enabled);
    EXPECT_EQ(app.status_message, autostart_on_message);
    EXPECT_TRUE(fs::exists(*autostart_entry_file()));
    auto saved = parse_app_settings(read_text(settings_dir() / app_state_file_name));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(saved->autostart_enabled);

    click_text("Автозапускпривходе");
    EXPECT_FALSE(app.autostart_enabled);
    EXPECT_EQ(app.status_message, autostart_off_message);
    EXPECT_FALSE(fs::exists(*autostart_entry_file()));

    // The entry cannot be written: the box springs back.
    fs::remove_all(autostart_entry_file()->parent_path());
    write_text(autostart_entry_file()->parent_path(), "a file");
    click_text("Автозапускпривходе");
    EXPECT_FALSE(app.autostart_enabled);
    EXPECT_TRUE(app.status_message.starts_with("Автозапуск: ")) << app.status_message;
    fs::remove(autostart_entry_file()->parent_path());
}

TEST_F(SettingsWindowTest, TheBoxesAndTheFolderFieldEditTheSettings) {
    open_settings();
    click_text("Автоподключение");
    EXPECT_FALSE(app.auto_connect_enabled);
    click_text("Показыватьсхематичный");
    EXPECT_TRUE(app.map_view.schematic_overlay_enabled);
    click_text("Дополнительнописать");
    EXPECT_FALSE(app.auto_track_enabled);

    // Every edit of the folder field replaces the setting. (In the dark theme
    // the field's fill is the only one of its colour on its row.)
    app.ui_theme = UiTheme::Dark;
    frame();
    const auto label = find_text("ПапкаCSV:");
    ASSERT_TRUE(label);
    const float row_margin = 12.0f;
    const auto field = colour_bounds_in(
        rgb(12, 18, 28),
        ImRect(label->min.x, label->min.y - row_margin, FLT_MAX, label->max.y + row_margin));
    ASSERT_TRUE(field);
    click(ImVec2(field->max.x - 4.0f, (field->min.y + field->max.y) * 0.5f));  // after the text
    ImGui::GetIO().AddInputCharactersUTF8("/ё");
    frame();
    EXPECT_EQ(app.auto_track_dir, utf8_to_path(path_to_utf8(tracks_csv_dir()) + "/ё"));

    click_text("Открытьсписок");
    EXPECT_TRUE(app.show_track_list);
}

// "Тёмная" repaints the cards in the dark colours on the next frame.
TEST_F(SettingsWindowTest, TheDarkChipSwitchesTheCardColours) {
    open_settings();
    EXPECT_FALSE(colour_bounds(dark_card_fill));
    click_text("Тёмная");
    EXPECT_EQ(app.ui_theme, UiTheme::Dark);
    frame();
    EXPECT_TRUE(colour_bounds(dark_card_fill));
    EXPECT_TRUE(colour_bounds(dark_card_border));
    EXPECT_EQ(find_text("Файлыихранение")->colour, rgb(235, 240, 250));
    click_text("Светлая");
    frame();
    EXPECT_EQ(app.ui_theme, UiTheme::Light);
    EXPECT_FALSE(colour_bounds(dark_card_fill));
}

TEST_F(SettingsWindowTest, TheGuideOpensClosedAndShowsEveryBlock) {
    open_settings(3600.0f);
    EXPECT_FALSE(find_text("1.Запускикарта"));
    click_text("Показатьинструкцию");
    frame();
    for (const GuideBlock& block : settings_guide()) {
        std::string heading(block.heading);
        std::erase(heading, ' ');
        EXPECT_TRUE(find_text(heading)) << heading;
    }
    EXPECT_TRUE(find_text("◼Формасохраняетсяавтоматически."));
}

// Every character of the guide is in the faces it is drawn with: none falls
// back to the atlas's replacement glyph.
TEST_F(SettingsWindowTest, EveryGuideGlyphIsInTheAtlas) {
    for (const GuideBlock& block : settings_guide()) {
        std::string text(block.heading);
        for (std::string_view line : block.lines) text += line;
        for (const char* p = text.data(); p < text.data() + text.size();) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, text.data() + text.size());
            EXPECT_NE(ui_font(body_text_pt)->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "U+" << std::hex << c;
            EXPECT_NE(ui_font(body_text_pt, true)->FindGlyphNoFallback(static_cast<ImWchar>(c)),
                      nullptr)
                << "U+" << std::hex << c << " strong";
        }
    }
}

// [SECTION] Every control the guide names exists

// A name the guide quotes, in «…» or '…', and the control panel card its
// line puts it in ("В карточке «Антенна / COM» кнопка …"), if any.
struct GuideName {
    std::string name;
    std::string card;
    friend void PrintTo(const GuideName& n, std::ostream* out) { *out << n.name; }
};

constexpr std::string_view card_phrase = "карточке «";

std::vector<GuideName> guide_names() {
    std::vector<GuideName> names;
    const auto take = [&](std::string_view text) {
        std::string card;
        if (const std::size_t at = text.find(card_phrase); at != std::string_view::npos) {
            const std::size_t begin = at + card_phrase.size();
            card = text.substr(begin, text.find("»", begin) - begin);
        }
        for (const auto& [open, close] :
             {std::pair<std::string_view, std::string_view>{"«", "»"}, {"'", "'"}}) {
            for (std::size_t at = text.find(open); at != std::string_view::npos;) {
                const std::size_t begin = at + open.size();
                const std::size_t end = text.find(close, begin);
                if (end == std::string_view::npos) break;
                std::string name(text.substr(begin, end - begin));
                names.push_back({name, name == card ? std::string() : card});
                at = text.find(open, end + close.size());
            }
        }
    };
    for (const GuideBlock& block : settings_guide()) {
        for (std::string_view line : block.lines) take(line);
    }
    return names;
}

// The drawn part of a name: a "…" stands for what changes (a time, a count).
std::string fixed_part(std::string_view name) {
    std::string part(name.substr(0, name.find("…")));
    while (part.ends_with(' ')) part.pop_back();
    return part;
}

class GuideNameTest : public UiTest, public ::testing::WithParamInterface<GuideName> {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(1440.0f, 1800.0f);  // every card in view
        frame();
    }

    void receive(std::string_view sentence) {
        if (!channel_) {
            channel_ = std::make_shared<SerialChannel>();
            app.serial_events.emplace(channel_);
        }
        push_serial_event(*channel_, {SerialEventKind::Line, with_checksum(sentence), now.utc});
        frame();
    }

    void seconds_without_fix(int seconds) {
        receive_rmc("5617.790");
        frames(seconds * 1000 / 33 + 1);
    }

    void jump() {
        receive_rmc("5617.790");
        frame();
        receive_rmc("5619.300");  // 2.8 km north within a second
        frames(2);
    }

  private:
    std::shared_ptr<SerialChannel> channel_;
};

// A name the guide uses that the program does not draw fails here, and so does
// a name no entry below knows how to bring on screen.
TEST_P(GuideNameTest, IsDrawnOnceItsPlaceIsOpen) {
    struct Place {
        std::string_view name;
        std::function<void()> open;  // brings it on screen; empty: drawn from the start
    };
    // The top bar's button: the topmost run of its text (the map repeats some).
    const auto click_first = [this](std::string_view text) {
        return [this, text] {
            std::string wanted(text);
            std::erase(wanted, ' ');
            std::optional<DrawnText> topmost;
            for (const DrawnText& run : drawn_texts()) {
                if (run.text == wanted && (!topmost || run.min.y < topmost->min.y)) topmost = run;
            }
            ASSERT_TRUE(topmost) << "not drawn: " << text;
            click(topmost->centre());
            frame();  // a new window is laid out on its second frame
        };
    };
    const auto after_jump = [this] { jump(); };
    const Place places[] = {
        {"Антенна / COM", {}},
        {"Лог данных", {}},
        {"Судно", {}},
        {"Добавить DXF", {}},
        {"Старт трек", {}},
        {"Стоп трек", click_first("Старт трек")},
        {"История", click_first("История")},
        {"Модель курсора", click_first("Курсор")},
        {"Настройки", {}},
        {"Папка CSV:", click_first("Настройки")},
        {"GPS в норме",
         [this] {
             receive_rmc("5617.790");
             frame();
         }},
        {"GPS нестабилен", [this] { seconds_without_fix(6); }},
        {"GPS не получает данные", {}},
        {"GPS без фикса", [this] { receive("GPRMC,090000.00,V,,,,,,,130526,,,N"); }},
        {"GPS ждёт координаты", [this] { receive("GPGGA,090000.00,,,,,1,08,0.9,,M,,M,,"); }},
        {"GPS устарел", [this] { seconds_without_fix(16); }},
        {"Проблема GPS: возможно РЭБ", after_jump},
        {"Принять позицию приёмника", after_jump},
        {"Помеха", after_jump},
        {"Принято", after_jump},
        {"Журнал помех", after_jump},
        {"Счисление:", [this] { seconds_without_fix(16); }},
    };
    // Quoted in the guide, but not controls.
    const std::string_view not_controls[] = {"Данные Korvalin", "дрожания"};

    const std::string name = fixed_part(GetParam().name);
    const std::string& card = GetParam().card;
    SCOPED_TRACE(name);
    if (std::ranges::find(not_controls, name) != std::end(not_controls)) return;
    const auto place = std::ranges::find(places, name, &Place::name);
    ASSERT_NE(place, std::end(places)) << "the guide names something this test does not know";
    if (place->open) place->open();
    const auto drawn = find_text(name);
    ASSERT_TRUE(drawn);
    if (card.empty()) return;

    // Below its card's title and above the next card's.
    std::vector<DrawnText> titles;
    for (const char* title : {"Судно", "Антенна / COM", "Карта", "Инструменты", "Данные"}) {
        std::string wanted(title);
        std::erase(wanted, ' ');
        for (const DrawnText& run : drawn_texts()) {
            if (run.text == wanted && run.max.x < drawn->max.x + 200.0f) titles.push_back(run);
        }
    }
    std::string card_above;
    float nearest_y = -FLT_MAX;
    for (const DrawnText& title : titles) {
        if (title.max.y < drawn->min.y && title.min.y > nearest_y) {
            nearest_y = title.min.y;
            card_above = title.text;
        }
    }
    std::string wanted_card(card);
    std::erase(wanted_card, ' ');
    EXPECT_EQ(card_above, wanted_card);
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideNameTest, ::testing::ValuesIn(guide_names()));

}  // namespace
}  // namespace korvalin::testing
