#pragma once
// The file dialogs the operator opens from the main window. They run beside
// the frame loop, one at a time; the action a dialog was opened for runs in
// the frame in which its answer arrives.

#include <cstdint>

#include "base/frame_time.h"
#include "platform/dialogs.h"

namespace korvalin {

struct NavApp;

// What the answer of the open dialog is for.
enum class DialogPurpose { AddDxfFiles, SaveDataLog, ExportTrack, ChooseCsvFolder, ExportJournal };

struct PendingDialog {
    FileDialog dialog;
    DialogPurpose purpose;
    std::uint64_t track_id = 0;  // ExportTrack: the track chosen when the dialog opened
};

// True while a dialog is open; the commands that would open another are disabled.
bool dialog_pending(const NavApp& app);

// "Добавить DXF": opens the file dialog; add_dxf_files takes its answer.
// Nothing happens while another dialog is open.
void start_add_dxf_dialog(NavApp& app);

// "Сохранить в файл" of the data log: opens the save dialog; save_data_log
// writes the log as it stands when the answer arrives. Nothing happens while
// another dialog is open.
void start_save_data_log_dialog(NavApp& app);

// "Экспорт": the newest track (highest number) to the file the save dialog
// names, in the format its extension names. With no track only a message.
// Nothing happens while another dialog is open.
void start_export_dialog(NavApp& app);

// "Выбрать" of the settings window: the folder dialog, opening in the current
// daily CSV folder; a chosen folder replaces it. Nothing happens while another
// dialog is open.
void start_csv_folder_dialog(NavApp& app);

// "Экспорт CSV" of the incident journal: the save dialog, suggesting the
// day's name; export_journal_to writes the listing as it stands when the
// answer arrives. Nothing happens while another dialog is open.
void start_export_journal_dialog(NavApp& app);

// Once per frame: when the open dialog has been answered, its action runs
// now (a cancelled dialog does nothing) and the dialog is closed.
void complete_pending_dialog(NavApp& app, const FrameTime& now);

}  // namespace korvalin
