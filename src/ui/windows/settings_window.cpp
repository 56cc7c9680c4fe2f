/*
 * Draws the settings window as five cards, whose controls write straight into the shared
 * application state, so there is no apply button and no copy of the settings to discard. Ticking
 * autostart also calls the function that carries the change out. The folder button opens a dialog
 * whose answer arrives in a later frame, and the track card only sets the flag that opens the
 * track list. The help card and settings_guide() read the same constant table of texts, so the
 * guide has a single source. The window is rebuilt on each call while its flag is set.
 */
#include "ui/windows/settings_window.h"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/autostart_actions.h"
#include "app/dialog_actions.h"
#include "app/nav_app.h"
#include "platform/autostart.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// ImGui also identifies a window by its title, so with another text here it would count as a new
// window and lose its remembered place and size.
constexpr const char* settings_title = "Настройки";
// Sizes ending in _pt are in points; those used directly here go through pt(), so that they follow
// the screen scale.
constexpr float settings_width_pt = 860.0f;
constexpr float settings_height_pt = 720.0f;
constexpr float title_text_pt = 21.0f;
constexpr float csv_field_width_pt = 420.0f;
constexpr float guide_block_margin_pt = 6.0f;

// The guide texts are string literals in constant arrays, so the views and spans taken of them
// stay valid for the whole run. Adjacent literals without a comma between them join into one
// bullet: the folder bullet here spans two source lines yet is one element.
constexpr std::string_view launch_lines[] = {
    "◼ Приложение автоматически восстанавливает последнюю карту, DXF и настройки.",
    "◼ Карта работает локально: фон зависит от выбранной светлой или тёмной темы.",
    "◼ Основные рабочие границы лучше загружать DXF-файлами.",
    "◼ Колесо мыши меняет масштаб, перетаскивание двигает карту в режиме свободной карты.",
    "◼ При первом запуске выбирается папка «Данные Korvalin»: внутри неё settings, geometry, "
    "tracks и tracks-csv.",
    "◼ Настройки окна и COM — в settings/app-state.json; точки и зоны — в geometry; треки — в "
    "tracks/*.ndjson.",
};
constexpr std::string_view antenna_lines[] = {
    "◼ При запуске включается автоподключение к доступному COM-порту.",
    "◼ В карточке «Антенна / COM» кнопка «Лог данных» открывает окно со строками NMEA: GGA, RMC, "
    "VTG, GSV и другие.",
    "◼ Таймаут ожидания данных не считается ошибкой: он не пишется ни в лог, ни в ошибки, "
    "программа просто ждёт следующих строк. Пропавшие данные видны по значку карточки «Судно».",
    "◼ На стоянке координаты сглаживаются при низкой скорости (меньше «дрожания» маркера при "
    "слабом приёме); при ходе показывается текущий фикс без задержки.",
};
constexpr std::string_view dxf_lines[] = {
    "◼ DXF загружается кнопкой 'Добавить DXF'. Последний файл откроется сам при следующем "
    "запуске.",
    "◼ Цвета, линии и подписи берутся из AutoCAD-файла.",
    "◼ UTM 38N автоматически переводится в координаты карты.",
};
constexpr std::string_view map_tool_lines[] = {
    "◼ Нажмите ПКМ по карте и выберите действие: точка, зона, линейка.",
    "◼ Для точки и зоны сначала вводится название, потом ЛКМ ставится объект на карте.",
    "◼ Зона создается только квадратной/прямоугольной: выберите первый угол через ЛКМ, затем "
    "второй угол.",
    "◼ В карточке зоны можно изменить название, включить штриховку и выбрать ее цвет.",
    "◼ В карточке точки можно изменить название и подпись на карте.",
};
constexpr std::string_view track_lines[] = {
    "◼ Кнопки «Старт трек» / «Стоп трек» в верхней панели включают и выключают запись трека на "
    "карте и в файлы.",
    "◼ Если в настройках включена запись в CSV, точки дополнительно пишутся по дням в выбранную "
    "папку, но только пока запись не остановлена.",
    "◼ Окно 'История' позволяет выбрать дату и время и показать ближайшее место на карте.",
    "◼ Треки всегда пишутся в tracks/ папки данных; в окне «Настройки» меняется только папка "
    "дневных CSV («Папка CSV:»).",
};
constexpr std::string_view cursor_lines[] = {
    "◼ В окне 'Модель курсора' можно нарисовать свою форму судна.",
    "◼ Центр рисунка - фактическая координата GPS.",
    "◼ Форма сохраняется автоматически.",
};

// The badge names and the limits of 5, 14 and 15 seconds are plain text, not built from constants,
// so a change to the limits or to the names does not reach these lines by itself.
constexpr std::string_view badge_lines[] = {
    "◼ «GPS в норме» (зелёный): координата свежая и пишется в трек.",
    "◼ «GPS нестабилен» (жёлтый): координата не обновлялась 5–14 с. Она ещё используется; "
    "следите за сигналом.",
    "◼ Красные значки — координате верить нельзя, в трек она не пишется:",
    "◼ «GPS не получает данные»: строк от приёмника нет. Проверьте порт в «Антенна / COM», "
    "питание и кабель; «Лог данных» покажет, идёт ли что-нибудь.",
    "◼ «GPS без фикса» и «GPS ждёт координаты»: строки идут, координаты нет. Нужен обзор неба; "
    "возможна работа РЭБ.",
    "◼ «GPS устарел»: координата не обновлялась 15 с и дольше.",
    "◼ «Проблема GPS: возможно РЭБ»: приёмник дал нереальный скачок позиции, карта держит "
    "прежнюю. Если новая позиция верна, нажмите «Принять позицию приёмника».",
    "◼ Под плитками полоса «Помеха …» держится, пока не нажата «Принято»; «Журнал помех» "
    "показывает все помехи дня.",
    "◼ «Счисление: … с без GPS»: без GPS позиция судна рассчитывается по последним курсу и "
    "скорости. Сверяйте её с берегом.",
};

// The order here is the order on screen, and the numbers are part of the headings, so a block put
// in the middle means renumbering those after it. A line added to one of the arrays needs no
// change here, because the span takes its length from the array.
constexpr GuideBlock guide[] = {
    {"1. Запуск и карта", launch_lines},
    {"2. Антенна и NMEA", antenna_lines},
    {"3. DXF", dxf_lines},
    {"4. Инструменты карты", map_tool_lines},
    {"5. Автотрек и история", track_lines},
    {"6. Курсор судна", cursor_lines},
    {"7. Значок карточки «Судно»", badge_lines},
};

void hint(bool dark, std::string_view text) {
    styled_text(text, small_text_pt, false, panel_colors(dark).subtle);
}

void storage_card(bool dark) {
    // The folders are asked for again whenever the card is drawn, so the rows show the ones in use
    // now. ImGui expects UTF-8, hence the conversion from the path.
    path_row(dark, "Каталог данных", path_to_utf8(data_root()), settings_path_max_chars);
    path_row(dark, "Состояние окна и COM", path_to_utf8(settings_dir() / app_state_file_name),
             settings_path_max_chars);
    hint(dark, "Точки и зоны: geometry/   ·   Треки: tracks/   ·   Резервные копии: backups/");
}

void start_and_map_card(NavApp& app, const FrameTime& now, bool dark) {
    check_box("Автоподключение к свободному COM-порту при запуске", &app.auto_connect_enabled);
    // The box has already flipped the field when this call is made, so change_autostart finds the
    // wanted state in it. It runs only in the frame of the click, not while the box merely stays
    // ticked.
    if (check_box(autostart_check_label, &app.autostart_enabled)) change_autostart(app, now);
    check_box("Показывать схематичный слой региона", &app.map_view.schematic_overlay_enabled);
    // Lowers the plain text to the baseline of framed controls, so that it lines up with the chips
    // that follow on the same line.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Тема интерфейса:");
    ImGui::SameLine();
    // Both chips share one field and differ in the value they stand for, so one theme is current
    // at a time. `dark` was read before the cards were drawn, so the rest of this frame keeps the
    // old card colours.
    choice_chip(dark, app.ui_theme, UiTheme::Light, "Светлая");
    ImGui::SameLine();
    choice_chip(dark, app.ui_theme, UiTheme::Dark, "Тёмная");
    hint(dark, "Фон карты зависит от темы интерфейса.");
}

void track_recording_card(NavApp& app, bool dark) {
    hint(dark, "Старт/Стоп создаёт отдельный файл tracks/track-xxxxx.ndjson.");
    check_box("Дополнительно писать точки в дневные CSV-файлы", &app.auto_track_enabled);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Папка CSV:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(pt(csv_field_width_pt));
    // The field edits UTF-8 text, not a path, so it works on a copy made anew in each frame. The
    // copy goes back only when the text has changed, which leaves an untouched path exactly as it
    // was. Typing takes effect with each keystroke: a half-typed folder is already the setting.
    std::string folder = path_to_utf8(app.auto_track_dir);
    if (ImGui::InputText("##csv_folder", &folder)) app.auto_track_dir = utf8_to_path(folder);
    ImGui::SameLine();
    // One dialog may be open at a time, whichever command opened it, so the button is grey until
    // that one is answered. The frames go on meanwhile, and the chosen folder replaces the setting
    // later, not on this line.
    ImGui::BeginDisabled(dialog_pending(app));
    if (plain_button("Выбрать")) start_csv_folder_dialog(app);
    ImGui::EndDisabled();
    hint(dark, "История ищет точки и в tracks/, и в tracks-csv/.");
}

void tracks_on_map_card(NavApp& app, bool dark) {
    hint(dark, "В отдельном окне можно включать треки, менять название и цвет.");
    // Only raises the flag: the list is a window of its own, so it must not be drawn from inside
    // this card.
    if (accent_button(dark, "Открыть список")) app.show_track_list = true;
}

void guide_block(bool dark, const GuideBlock& block) {
    // The frame encloses whatever the callback draws, so heading and bullets must both be drawn
    // inside it.
    framed_group(dark, guide_block_margin_pt, [&] {
        styled_text(block.heading, body_text_pt, true, panel_colors(dark).title);
        for (std::string_view line : block.lines) {
            styled_text(line, body_text_pt, false, panel_colors(dark).body);
        }
    });
}

void help_card(bool dark) {
    // The header starts folded, and while it is folded none of the guide's text is laid out.
    if (!ImGui::CollapsingHeader("Показать инструкцию")) return;
    for (const GuideBlock& block : guide) guide_block(dark, block);
}

}  // namespace

std::span<const GuideBlock> settings_guide() {
    // The span refers to the constant table itself, so a caller may keep it without copying.
    return guide;
}

void show_settings_window(NavApp& app, const ScreenRect& map_rect, const FrameTime& now) {
    if (!app.show_settings) return;
    const bool dark = app.ui_theme == UiTheme::Dark;
    // Comes before Begin because it prepares the place and size of the window that is opened next.
    place_in_map_corner_on_first_use(map_rect, settings_width_pt, settings_height_pt);
    if (ImGui::Begin(settings_title, &app.show_settings)) {
        // Takes the same flag as the close control. When Esc clears it, the rest of the window is
        // still drawn in this frame, and the next call returns at the top.
        close_on_escape(app.show_settings);
        styled_text("Настройки Korvalin", title_text_pt, false, panel_colors(dark).title);
        add_space(8.0f);
        // The callbacks capture by reference, which suits a card drawn during the call; they must
        // not be stored for later.
        section_card(dark, "Файлы и хранение", [&] { storage_card(dark); });
        section_card(dark, "Запуск и карта", [&] { start_and_map_card(app, now, dark); });
        section_card(dark, "Запись трека", [&] { track_recording_card(app, dark); });
        section_card(dark, "Треки на карте", [&] { tracks_on_map_card(app, dark); });
        section_card(dark, "Справка", [&] { help_card(dark); });
    }
    // Stands outside the condition because ImGui wants End after every Begin, even when Begin
    // returns false for a folded window.
    ImGui::End();
}

}  // namespace korvalin
