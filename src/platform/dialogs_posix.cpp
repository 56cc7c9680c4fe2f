/*
 * Shows file dialogs by running an external program, and maps its exit status and output to paths.
 * The start functions wrap their arguments in a command maker and hand it to start_dialog, which
 * keeps the running program in State. poll and wait later pass the finished run through answer_of,
 * so a cancelled dialog gives an empty list.
 */
#include "platform/dialogs.h"

#include "platform/dialog_commands.h"

namespace korvalin {

namespace fs = std::filesystem;

// The dialog program's run; no program at all when neither could be started.
struct FileDialog::State {
    std::optional<RunningProgram> program;
};

namespace {

// zenity first, kdialog when zenity is not installed.
template <class MakeCommand>
FileDialog start_dialog(MakeCommand make_command) {
    // The command is built again for the second program, since make_command takes the program as
    // its argument.
    auto state = std::make_unique<FileDialog::State>();
    for (DialogProgram program : {DialogProgram::Zenity, DialogProgram::KDialog}) {
        state->program = RunningProgram::start(make_command(program));
        if (state->program) break;
    }
    return FileDialog(std::move(state));
}

// A failed or cancelled run answers nothing.
std::vector<fs::path> answer_of(const ProgramRun& run) {
    if (run.exit_status != 0) return {};
    return dialog_output_paths(run.output);
}

}  // namespace

// The special members are defined here, where State is complete, because unique_ptr needs the full
// type to delete it.
FileDialog::FileDialog(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileDialog::FileDialog(FileDialog&&) noexcept = default;
FileDialog& FileDialog::operator=(FileDialog&&) noexcept = default;
FileDialog::~FileDialog() = default;

std::optional<std::vector<fs::path>> FileDialog::poll() {
    // A moved-from handle or a program that never started counts as a finished, empty answer;
    // nullopt would tell the caller to keep polling.
    if (!state_ || !state_->program) return std::vector<fs::path>{};
    auto run = state_->program->poll();
    if (!run) return std::nullopt;
    return answer_of(*run);
}

std::vector<fs::path> FileDialog::wait() {
    if (!state_ || !state_->program) return {};
    return answer_of(state_->program->wait());
}

FileDialog start_folder_dialog(const std::string& title, const fs::path& start_dir) {
    return start_dialog(
        [&](DialogProgram p) { return folder_dialog_command(p, title, start_dir); });
}

FileDialog start_open_files_dialog(const std::string& title,
                                   const std::vector<FileFilter>& filters) {
    return start_dialog(
        [&](DialogProgram p) { return open_files_dialog_command(p, title, filters); });
}

FileDialog start_save_file_dialog(const std::string& title, const std::string& suggested_name,
                                  const std::vector<FileFilter>& filters) {
    return start_dialog([&](DialogProgram p) {
        return save_file_dialog_command(p, title, suggested_name, filters);
    });
}

void show_error_message(const std::string& title, const std::string& text) {
    for (DialogProgram program : {DialogProgram::Zenity, DialogProgram::KDialog}) {
        // Waiting keeps the call blocked until the message is dismissed; the exit status does not
        // matter here.
        if (auto run = RunningProgram::start(error_message_command(program, title, text))) {
            (void)run->wait();
            return;
        }
    }
}

}  // namespace korvalin
