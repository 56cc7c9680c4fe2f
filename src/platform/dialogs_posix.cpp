#include "platform/dialogs.h"

#include "platform/dialog_commands.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// zenity first, kdialog when zenity is not installed. nullopt = cancelled,
// failed, or no dialog program at all.
template <class MakeCommand>
std::optional<std::vector<fs::path>> run_dialog(MakeCommand make_command) {
    for (DialogProgram program : {DialogProgram::Zenity, DialogProgram::KDialog}) {
        auto run = run_program(make_command(program));
        if (!run) continue;
        if (run->exit_status != 0) return std::nullopt;
        auto paths = dialog_output_paths(run->output);
        if (paths.empty()) return std::nullopt;
        return paths;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> pick_folder(const std::string& title, const fs::path& start_dir) {
    auto paths =
        run_dialog([&](DialogProgram p) { return folder_dialog_command(p, title, start_dir); });
    if (!paths) return std::nullopt;
    return paths->front();
}

std::vector<fs::path> pick_open_files(const std::string& title,
                                      const std::vector<FileFilter>& filters) {
    auto paths =
        run_dialog([&](DialogProgram p) { return open_files_dialog_command(p, title, filters); });
    return paths ? std::move(*paths) : std::vector<fs::path>{};
}

std::optional<fs::path> pick_save_file(const std::string& title, const std::string& suggested_name,
                                       const std::vector<FileFilter>& filters) {
    auto paths = run_dialog([&](DialogProgram p) {
        return save_file_dialog_command(p, title, suggested_name, filters);
    });
    if (!paths) return std::nullopt;
    return paths->front();
}

}  // namespace korvalin
