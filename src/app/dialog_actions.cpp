/*
 * Runs the operator's file dialogs across frames. Each command hands `start` a callable that opens
 * its dialog, and the open dialog is kept with its purpose in app.pending_dialog, the single slot
 * for all of them. complete_pending_dialog polls that slot, empties it once an answer is there and
 * passes the answer to the action the purpose names. It has to be called again and again, since an
 * unanswered dialog keeps the slot and blocks the other commands.
 */
#include "app/dialog_actions.h"

#include <functional>
#include <utility>
#include <vector>

#include "app/dxf_actions.h"
#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "app/track_actions.h"
#include "tracks/track_export.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr const char* dxf_dialog_title = "Добавить DXF";
constexpr const char* data_log_dialog_title = "Сохранить лог данных";
constexpr const char* data_log_suggested_name = "antenna-nmea-log.txt";
constexpr const char* export_dialog_title = "Экспорт трека";
constexpr const char* export_suggested_name = "track.gpx";
constexpr const char* no_track_to_export_message = "Нет сохранённых треков для экспорта.";
constexpr const char* csv_folder_dialog_title = "Папка для дневных CSV-файлов";
constexpr const char* journal_dialog_title = "Экспорт журнала помех";

// `open` is called only once the slot is known to be free, so a refused request opens no dialog.
// It runs before this returns, so callers may capture locals by reference.
void start(NavApp& app, DialogPurpose purpose, const std::function<FileDialog()>& open,
           std::uint64_t track_id = 0) {
    if (dialog_pending(app)) return;
    app.pending_dialog.emplace(PendingDialog{open(), purpose, track_id});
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

void start_export_dialog(NavApp& app) {
    // Tested here as well as in `start`: otherwise a request made during another dialog could
    // still replace the status message when there is no track.
    if (dialog_pending(app)) return;
    const TrackFileEntry* newest = newest_track(app.tracks.index());
    if (!newest) {
        app.status_message = no_track_to_export_message;
        return;
    }
    // The id is kept rather than the entry's pointer, since the index may change in the frames
    // before the answer arrives.
    start(
        app, DialogPurpose::ExportTrack,
        [] {
            return start_save_file_dialog(
                export_dialog_title, export_suggested_name,
                {{"GPX", {"gpx"}}, {"GeoJSON", {"geojson"}}, {"CSV", {"csv"}}});
        },
        newest->id);
}

void start_csv_folder_dialog(NavApp& app) {
    start(app, DialogPurpose::ChooseCsvFolder,
          [&] { return start_folder_dialog(csv_folder_dialog_title, app.auto_track_dir); });
}

void start_export_journal_dialog(NavApp& app) {
    // "incidents-2026-05-13.ndjson" becomes "incidents-2026-05-13.csv".
    const std::string name =
        std::filesystem::path(journal_file_name(app.journal_view.day)).replace_extension(".csv")
            .string();
    start(app, DialogPurpose::ExportJournal, [&] {
        return start_save_file_dialog(journal_dialog_title, name, {{"CSV", {"csv"}}});
    });
}

void complete_pending_dialog(NavApp& app, const FrameTime& now) {
    if (!app.pending_dialog) return;
    auto answer = app.pending_dialog->dialog.poll();
    if (!answer) return;
    // Closed before the action runs: an action may well open the next dialog.
    const DialogPurpose purpose = app.pending_dialog->purpose;
    // Copied out first: the reset destroys the PendingDialog that holds it.
    const std::uint64_t track_id = app.pending_dialog->track_id;
    app.pending_dialog.reset();
    switch (purpose) {
        case DialogPurpose::AddDxfFiles:
            // An empty answer may go straight in, as add_dxf_files returns at once on an empty
            // list. The other actions take front(), so they test for empty first.
            add_dxf_files(app, *answer, now);
            break;
        case DialogPurpose::SaveDataLog:
            if (!answer->empty()) save_data_log(app, answer->front());
            break;
        case DialogPurpose::ExportTrack:
            if (!answer->empty()) export_track_to(app, track_id, answer->front());
            break;
        case DialogPurpose::ChooseCsvFolder:
            if (!answer->empty()) app.auto_track_dir = answer->front();
            break;
        case DialogPurpose::ExportJournal:
            if (!answer->empty()) export_journal_to(app, answer->front());
            break;
    }
}

}  // namespace korvalin
