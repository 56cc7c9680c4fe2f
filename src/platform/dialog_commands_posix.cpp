/*
 * Builds argument lists for zenity and kdialog, splits what they print into paths, and runs such a
 * program with its output in a pipe. RunningProgram::start spawns the child; poll or wait then
 * drains the pipe through read_available, reaps the child and leaves the rest to finish, which
 * settles the result in run_. pid_ at -1 means there is no child left to reap, and output_fd_ at
 * -1 that the pipe is closed; both prevent a second wait or close.
 */
#include "platform/dialog_commands.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

extern char** environ;

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// Converts ASCII letters only; other bytes, including those of UTF-8 characters, pass unchanged
// whatever the locale.
std::string ascii_case(std::string s, bool upper) {
    for (char& c : s) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// "*.dxf *.DXF": the dialogs match case-sensitively, and files from Windows
// often carry upper-case extensions.
std::string glob_patterns(const FileFilter& filter) {
    std::vector<std::string> patterns;
    for (const auto& ext : filter.extensions) {
        for (bool upper : {false, true}) {
            std::string p = "*." + ascii_case(ext, upper);
            // An extension without letters, such as "001", gives the same pattern in both cases
            // and is kept once.
            if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) {
                patterns.push_back(std::move(p));
            }
        }
    }
    if (patterns.empty()) return "*";
    std::string joined;
    for (const auto& p : patterns) {
        if (!joined.empty()) joined += ' ';
        joined += p;
    }
    return joined;
}

// Each filter becomes an argument of its own, such as "--file-filter=DXF | *.dxf *.DXF".
void add_zenity_filters(std::vector<std::string>& args, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters)
        args.push_back("--file-filter=" + f.name + " | " + glob_patterns(f));
}

// kdialog takes all filters in one argument: "patterns|name" lines.
std::string kdialog_filter(const std::vector<FileFilter>& filters) {
    std::string text;
    for (const auto& f : filters) {
        if (!text.empty()) text += '\n';
        text += glob_patterns(f) + '|' + f.name;
    }
    return text;
}

}  // namespace

std::vector<std::string> folder_dialog_command(DialogProgram program, const std::string& title,
                                               const fs::path& start_dir) {
    if (program == DialogProgram::Zenity) {
        std::vector<std::string> args = {"zenity", "--file-selection", "--directory",
                                         "--title=" + title};
        // The trailing slash opens the folder itself rather than selecting it in its parent.
        if (!start_dir.empty()) args.push_back("--filename=" + (start_dir / "").string());
        return args;
    }
    std::vector<std::string> args = {"kdialog", "--title", title, "--getexistingdirectory"};
    if (!start_dir.empty()) args.push_back(start_dir.string());
    return args;
}

std::vector<std::string> open_files_dialog_command(DialogProgram program, const std::string& title,
                                                   const std::vector<FileFilter>& filters) {
    if (program == DialogProgram::Zenity) {
        // A newline as separator gives the one-path-per-line form that dialog_output_paths splits;
        // zenity's default is "|".
        std::vector<std::string> args = {"zenity", "--file-selection", "--multiple",
                                         "--separator=\n", "--title=" + title};
        add_zenity_filters(args, filters);
        return args;
    }
    // The "." is the start folder, which kdialog expects before the filter; without it the filter
    // would be taken for the folder.
    std::vector<std::string> args = {"kdialog",    "--title",           title, "--getopenfilename",
                                     "--multiple", "--separate-output", "."};
    if (!filters.empty()) args.push_back(kdialog_filter(filters));
    return args;
}

std::vector<std::string> save_file_dialog_command(DialogProgram program, const std::string& title,
                                                  const std::string& suggested_name,
                                                  const std::vector<FileFilter>& filters) {
    if (program == DialogProgram::Zenity) {
        std::vector<std::string> args = {"zenity",           "--file-selection",
                                         "--save",           "--confirm-overwrite",
                                         "--title=" + title, "--filename=" + suggested_name};
        add_zenity_filters(args, filters);
        return args;
    }
    // Here the suggested name takes the place of the start folder, ahead of the filter.
    std::vector<std::string> args = {"kdialog", "--title", title, "--getsavefilename",
                                     suggested_name};
    if (!filters.empty()) args.push_back(kdialog_filter(filters));
    return args;
}

std::vector<std::string> error_message_command(DialogProgram program, const std::string& title,
                                               const std::string& text) {
    if (program == DialogProgram::Zenity) {
        // Without --no-markup a path holding "&" or "<" would show nothing at all.
        return {"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + text};
    }
    return {"kdialog", "--title", title, "--error", text};
}

// For "/a\n\n/b" the first newline is at 2, giving "/a"; the next search starts and ends at 3, a
// blank line that is skipped; from 4 no newline is found, so the end becomes the size, 6, and "/b"
// is kept.
std::vector<fs::path> dialog_output_paths(const std::string& output) {
    std::vector<fs::path> paths;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) paths.emplace_back(output.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::optional<RunningProgram> RunningProgram::start(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    int pipe_fds[2];
    // O_CLOEXEC on both ends keeps the pipe itself from passing to child programs; the dup2 action
    // below makes a copy without the flag, so the child's standard output stays open.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // GTK and KDE chatter on standard error would end up in the operator's terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 34)
    // Serial ports and files opened elsewhere without O_CLOEXEC must not stay
    // open in a dialog that may outlive our use of them.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
#endif

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawn_error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or reading would never reach the end of the output, even
    // after the child has exited.
    close(pipe_fds[1]);
    // The frame polls the pipe: a read must never wait for the child.
    if (spawn_error != 0 || fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK) != 0) {
        close(pipe_fds[0]);
        // The child did start but its pipe could not be made non-blocking: it is ended and reaped
        // here, since no object will own it.
        if (spawn_error == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return std::nullopt;
    }
    return RunningProgram(pid, pipe_fds[0]);
}

// Leaving -1 in `other` gives its destructor nothing to close or kill.
RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      run_(std::move(other.run_)) {}

RunningProgram& RunningProgram::operator=(RunningProgram&& other) noexcept {
    if (this != &other) {
        // The child held so far is killed and reaped before its pid is overwritten.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        output_fd_ = std::exchange(other.output_fd_, -1);
        run_ = std::move(other.run_);
    }
    return *this;
}

RunningProgram::~RunningProgram() {
    stop();
}

void RunningProgram::stop() {
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
    if (pid_ < 0) return;
    // SIGKILL cannot be caught, so the wait that reaps the child is short.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// Reads until the pipe is empty for now (false) or has ended (true); a read error other than
// EINTR, EAGAIN or EWOULDBLOCK also counts as the end.
bool RunningProgram::read_available() {
    if (output_fd_ < 0) return true;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(output_fd_, buffer, sizeof buffer);
        if (n > 0) {
            run_.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else {
            close(output_fd_);
            output_fd_ = -1;
            return true;
        }
    }
}

// Called with the status of a child just reaped. pid_ is cleared because the system may give that
// number to another process, which stop must not kill.
void RunningProgram::finish(int wait_status) {
    pid_ = -1;
    if (WIFEXITED(wait_status)) run_.exit_status = WEXITSTATUS(wait_status);
    // Whatever the child wrote before it ended is in the pipe by now; a
    // grandchild that kept the pipe open must not keep the answer waiting.
    read_available();
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
}

std::optional<ProgramRun> RunningProgram::poll() {
    if (pid_ < 0) return run_;
    // Reading first keeps a talkative child from filling the pipe and stalling.
    read_available();
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    // Zero under WNOHANG means the child is still running; the output read so far stays in run_
    // for the next call.
    if (reaped == 0) return std::nullopt;
    if (reaped < 0) {
        pid_ = -1;  // not our child any more: nothing to reap, nothing to wait for
        return run_;
    }
    finish(status);
    return run_;
}

ProgramRun RunningProgram::wait() {
    if (pid_ < 0) return run_;
    // Output is drained to its end before waitpid blocks: a child stuck writing to a full pipe
    // would never exit. ::poll sleeps until there is data or the pipe closes, so the non-blocking
    // reads do not spin.
    while (!read_available()) {
        pollfd readable{output_fd_, POLLIN, 0};
        ::poll(&readable, 1, -1);
    }
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) {
        pid_ = -1;
        return run_;
    }
    finish(status);
    return run_;
}

// A failure in start gives nullopt; a program that ran and failed still gives a ProgramRun, with
// its exit status.
std::optional<ProgramRun> run_program(const std::vector<std::string>& argv) {
    auto program = RunningProgram::start(argv);
    if (!program) return std::nullopt;
    return program->wait();
}

}  // namespace korvalin
