#pragma once
// Command lines of the Linux dialog programs (zenity, kdialog) and the runner
// that starts one and collects its answer without waiting. Internal to the
// POSIX dialogs; separate so it can be tested.

#include <sys/types.h>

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

// An error box with an OK button; the text is shown as it is (no markup).
std::vector<std::string> error_message_command(DialogProgram program, const std::string& title,
                                               const std::string& text);

// The paths a dialog printed, one per line; blank lines are dropped.
std::vector<std::filesystem::path> dialog_output_paths(const std::string& output);

struct ProgramRun {
    int exit_status = -1;  // -1 when ended by a signal
    std::string output;    // everything written to standard output
};

// A started program whose standard output is collected without waiting. The
// child gets standard input, a pipe as standard output and /dev/null as
// standard error; no other descriptor of this process. Move-only; dropping it
// while the child runs kills the child and reaps it, so no zombie is left.
class RunningProgram {
  public:
    // Starts argv[0] (searched in PATH). nullopt when it cannot be started.
    static std::optional<RunningProgram> start(const std::vector<std::string>& argv);

    RunningProgram(RunningProgram&& other) noexcept;
    RunningProgram& operator=(RunningProgram&& other) noexcept;
    ~RunningProgram();

    // Never blocks: takes what the child has written so far; the whole run
    // once the child has ended, the same on every later call.
    std::optional<ProgramRun> poll();
    // Blocks until the child ends.
    ProgramRun wait();

  private:
    RunningProgram(pid_t pid, int output_fd) : pid_(pid), output_fd_(output_fd) {}
    bool read_available();  // true at the end of the output
    void finish(int wait_status);
    void stop();

    pid_t pid_ = -1;  // -1 once reaped
    int output_fd_ = -1;
    ProgramRun run_;
};

// Starts the program and waits for it; nullopt when it cannot be started.
std::optional<ProgramRun> run_program(const std::vector<std::string>& argv);

}  // namespace korvalin
