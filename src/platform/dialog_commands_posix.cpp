#include "platform/dialog_commands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace korvalin {

namespace fs = std::filesystem;

namespace {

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
        std::vector<std::string> args = {"zenity", "--file-selection", "--multiple",
                                         "--separator=\n", "--title=" + title};
        add_zenity_filters(args, filters);
        return args;
    }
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
    std::vector<std::string> args = {"kdialog", "--title", title, "--getsavefilename",
                                     suggested_name};
    if (!filters.empty()) args.push_back(kdialog_filter(filters));
    return args;
}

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

std::optional<ProgramRun> run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    int pipe_fds[2];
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
    close(pipe_fds[1]);
    if (spawn_error != 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }

    ProgramRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return run;
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

}  // namespace korvalin
