#include "app/dialog_actions.h"

#include <utility>
#include <vector>

#include "app/dxf_actions.h"
#include "app/nav_app.h"
#include "app/receiver_actions.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr const char* dxf_dialog_title = "Добавить DXF";
constexpr const char* data_log_dialog_title = "Сохранить лог данных";
constexpr const char* data_log_suggested_name = "antenna-nmea-log.txt";

void start(NavApp& app, DialogPurpose purpose, FileDialog (*open)()) {
    if (dialog_pending(app)) return;
    app.pending_dialog.emplace(PendingDialog{open(), purpose});
}

}  // namespace

bool dialog_pending(const NavApp& app) {
    return app.pending_dialog.has_value();
}

void start_add_dxf_dialog(NavApp& app) {
    start(app, DialogPurpose::AddDxfFiles, [] {
        return start_open_files_dialog(dxf_dialog_title, {{"DXF", {"dxf"}}});
    });
}

void start_save_data_log_dialog(NavApp& app) {
    start(app, DialogPurpose::SaveDataLog, [] {
        return start_save_file_dialog(data_log_dialog_title, data_log_suggested_name,
                                      {{"Text", {"txt", "log", "nmea"}}});
    });
}

void complete_pending_dialog(NavApp& app, const FrameTime& now) {
    if (!app.pending_dialog) return;
    auto answer = app.pending_dialog->dialog.poll();
    if (!answer) return;
    // Closed before the action runs: an action may well open the next dialog.
    const DialogPurpose purpose = app.pending_dialog->purpose;
    app.pending_dialog.reset();
    switch (purpose) {
        case DialogPurpose::AddDxfFiles:
            add_dxf_files(app, *answer, now);
            break;
        case DialogPurpose::SaveDataLog:
            if (!answer->empty()) save_data_log(app, answer->front());
            break;
    }
}

}  // namespace korvalin
