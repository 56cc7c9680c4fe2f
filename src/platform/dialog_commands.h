#pragma once
// Command lines of the Linux dialog programs (zenity, kdialog) and the runner
// that starts one. Internal to the POSIX dialogs; separate so it can be tested.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace korvalin {

enum class DialogProgram { Zenity, KDialog };

// Each element is one argument of the child process; the first is the program name.
std::vector<std::string> folder_dialog_command(DialogProgram program, const std::string& title,
                                               const std::filesystem::path& start_dir);
std::vector<std::string> open_files_dialog_command(DialogProgram program, const std::string& title,
                                                   const std::vector<FileFilter>& filters);
std::vector<std::string> save_file_dialog_command(DialogProgram program, const std::string& title,
                                                  const std::string& suggested_name,
                                                  const std::vector<FileFilter>& filters);

// The paths a dialog printed, one per line; blank lines are dropped.
std::vector<std::filesystem::path> dialog_output_paths(const std::string& output);

struct ProgramRun {
    int exit_status = -1;  // -1 when ended by a signal
    std::string output;    // everything written to standard output
};

// Runs argv[0] (searched in PATH) and waits for it. The child gets standard
// input, a pipe as standard output and /dev/null as standard error; no other
// descriptor of this process. nullopt when it cannot be started.
std::optional<ProgramRun> run_program(const std::vector<std::string>& argv);

}  // namespace korvalin
