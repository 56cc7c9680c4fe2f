#pragma once
// Native file dialogs that run beside the frame loop: starting one returns at
// once, and the frame polls it until the operator answers. On Linux the dialog
// is a child process (zenity, else kdialog) whose output is collected without
// waiting; on Windows the common item dialog runs on a thread of its own, in
// its own COM apartment, owned by the window that was active when it started.
// A missing dialog program or any failure counts as "cancelled".

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvalin {

struct FileFilter {
    std::string name;                     // shown to the operator, e.g. "DXF"
    std::vector<std::string> extensions;  // without the dot, e.g. {"dxf"}
};

// One open dialog. Move-only. Dropping it while the operator has not answered
// closes the dialog on Linux (the child is killed and reaped); on Windows the
// dialog's thread is left to end with the dialog, its answer unread.
class FileDialog {
  public:
    struct State;

    explicit FileDialog(std::unique_ptr<State> state);
    FileDialog(FileDialog&&) noexcept;
    FileDialog& operator=(FileDialog&&) noexcept;
    ~FileDialog();

    // Never blocks. nullopt while the dialog is open; then the chosen paths
    // (empty = cancelled), the same answer on every later call.
    std::optional<std::vector<std::filesystem::path>> poll();

    // Blocks until the operator answers. Only where no frame is running yet.
    std::vector<std::filesystem::path> wait();

  private:
    std::unique_ptr<State> state_;
};

// The folder and save dialogs' choice is the answer's first path.
FileDialog start_folder_dialog(const std::string& title, const std::filesystem::path& start_dir);
FileDialog start_open_files_dialog(const std::string& title,
                                   const std::vector<FileFilter>& filters);
FileDialog start_save_file_dialog(const std::string& title, const std::string& suggested_name,
                                  const std::vector<FileFilter>& filters);

// Shows `text` in a modal error box and blocks until the operator closes it:
// only where no frame runs (before the window opens). Nothing is shown when no
// dialog program is installed.
void show_error_message(const std::string& title, const std::string& text);

// Blocks until the operator answers: only for start-up, before any window
// exists (the data folder's first choice). nullopt when cancelled.
std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                 const std::filesystem::path& start_dir);

}  // namespace korvalin
