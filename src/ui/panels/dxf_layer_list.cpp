/*
 * Draws one row per loaded DXF layer and then one per layer still loading, all inside the current
 * window. The loops only note what was clicked, and a single action is applied after both have
 * finished. That order keeps the row indices valid while the rows are being drawn.
 */
#include "ui/panels/dxf_layer_list.h"

#include <cfloat>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dxf_actions.h"
#include "app/nav_app.h"
#include "base/display_text.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"

namespace korvalin {

namespace {

constexpr std::size_t layer_name_chars = 24;  // longer names: their first 23 and "…"
constexpr const char* remove_label = "Удалить";

// Passes the end of the text explicitly, so a view without a terminating zero is measured
// correctly. The size must be the one the text is later drawn at.
float text_width(std::string_view text, float size_pt) {
    ImFont* font = ui_font(size_pt);
    return font
        ->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size())
        .x;
}

}  // namespace

void show_layer_list(NavApp& app, const FrameTime& now) {
    if (app.dxf_layers.empty() && app.dxf_loader.pending.empty()) return;
    const PanelColors& colours = panel_colors(app.ui_theme == UiTheme::Dark);
    styled_text("DXF-слои", body_text_pt, true, colours.title);

    // An index, not an immediate removal: taking a layer out inside the loop would shift the
    // layers after it and leave the row's reference dangling.
    std::optional<std::size_t> removed;
    bool visibility_changed = false;
    for (std::size_t i = 0; i < app.dxf_layers.size(); ++i) {
        DxfLayer& layer = app.dxf_layers[i];
        // Every row has a button with the same label, and two layers may share a name; the index
        // keeps their ImGui ids apart.
        ImGui::PushID(static_cast<int>(i));

        const std::string label = shorten_back(layer.name, layer_name_chars);
        // Makes a single item of the check box and its name, so that the hover test below covers
        // both.
        ImGui::BeginGroup();
        // The check box must be drawn in every row, hence |= and not a short-circuiting ||, which
        // would skip the rows after the first change.
        visibility_changed |= check_box(label.c_str(), &layer.visible);
        ImGui::EndGroup();
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(layer.name.c_str());
            ImGui::EndTooltip();
        }

        const std::string lines = fmt::format("{} линий", layer.line_count);
        // The panel is narrow: what no longer fits beside the name starts a line.
        same_line_if_fits(text_width(lines, body_text_pt), NextItem::Text);
        styled_text(lines, body_text_pt, false, colours.subtle);
        same_line_if_fits(plain_button_width(remove_label));
        // The button is called first so that it is drawn even when a removal is already noted; the
        // first one noted wins.
        if (plain_button(remove_label) && !removed) removed = i;

        ImGui::PopID();
    }

    std::optional<std::size_t> removed_pending;
    for (std::size_t i = 0; i < app.dxf_loader.pending.size(); ++i) {
        const PendingLayer& layer = app.dxf_loader.pending[i];
        // Past the loaded rows' ids, so no two rows share one.
        ImGui::PushID(static_cast<int>(app.dxf_layers.size() + i));
        styled_text(shorten_back(layer.name, layer_name_chars), body_text_pt, false, colours.body);
        const std::string progress = load_progress_text(layer);
        same_line_if_fits(text_width(progress, body_text_pt), NextItem::Text);
        styled_text(progress, body_text_pt, false, colours.subtle);
        same_line_if_fits(plain_button_width(remove_label));
        if (plain_button(remove_label) && !removed && !removed_pending) removed_pending = i;
        ImGui::PopID();
    }

    // At most one action runs per frame, and a loaded layer's removal goes before a pending one's.
    // The check box has already written the layer's visible flag, so the last branch only
    // announces the change.
    if (removed) {
        remove_dxf_layer(app, *removed, now);
    } else if (removed_pending) {
        remove_pending_layer(app, *removed_pending, now);
    } else if (visibility_changed) {
        dxf_visibility_changed(app, now);
    }
}

}  // namespace korvalin
