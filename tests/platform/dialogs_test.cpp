/*
 * Checks the Linux dialogs from the bottom up: the argument vectors built for zenity and kdialog,
 * the child-process runner in its blocking form (run_program) and its polled form
 * (RunningProgram), and then the dialogs themselves with shell scripts playing the dialog
 * programs. The DialogsTest fixture makes one temporary folder the whole PATH, and scripts and
 * tests talk through files in it: log, pid and release. A test installs its scripts before it
 * opens a dialog, because PATH decides which program is found. Under _WIN32 a single skipped test
 * stands in for all of this.
 */
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(DialogCommandsTest, NeedsTheLinuxDialogPrograms) {
    GTEST_SKIP() << "POSIX only: the Linux dialogs are child processes (zenity, kdialog)";
}
#else
#include "platform/dialogs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "env_scope.h"
#include "platform/dialog_commands.h"
#include "test_support.h"

namespace korvalin::dialogs_test {
namespace {

namespace fs = std::filesystem;
using testing::EnvScope;
using testing::TempDir;
using Args = std::vector<std::string>;

// Text a shell would split, expand or execute.
const std::string nasty = "Карта \"a\" 'b' $HOME `id`; rm -rf * | x & \\ *.dxf";

// Vectors are compared whole, so the order of the options counts as much as their text. The
// shell-hostile title must come through as part of one element, with nothing quoted or escaped.
TEST(DialogCommandsTest, ArgumentVectors) {
    const std::vector<FileFilter> dxf = {{"DXF", {"dxf"}}};
    // The second filter has no extensions and must turn into the bare pattern *. Zenity gets one
    // --file-filter option per filter, while kdialog gets all of them in one argument joined by
    // newlines. Each extension appears in lower and upper case, so "gpx" gives "*.gpx *.GPX".
    const std::vector<FileFilter> two = {{"GPX 1.1", {"gpx"}}, {"Все", {}}};
    struct Case {
        const char* name;
        Args actual;
        Args expected;
    };
    // The start folder differs by program: zenity gets "/tmp/a b/" with a slash added, kdialog
    // gets "/tmp/a b" as given. An empty start folder drops zenity's --filename option altogether.
    const Case cases[] = {
        {"zenity folder",
         folder_dialog_command(DialogProgram::Zenity, nasty, "/tmp/a b"),
         {"zenity", "--file-selection", "--directory", "--title=" + nasty, "--filename=/tmp/a b/"}},
        {"zenity folder, no start",
         folder_dialog_command(DialogProgram::Zenity, "T", ""),
         {"zenity", "--file-selection", "--directory", "--title=T"}},
        {"kdialog folder",
         folder_dialog_command(DialogProgram::KDialog, nasty, "/tmp/a b"),
         {"kdialog", "--title", nasty, "--getexistingdirectory", "/tmp/a b"}},
        {"zenity open",
         open_files_dialog_command(DialogProgram::Zenity, nasty, dxf),
         {"zenity", "--file-selection", "--multiple", "--separator=\n", "--title=" + nasty,
          "--file-filter=DXF | *.dxf *.DXF"}},
        {"kdialog open",
         open_files_dialog_command(DialogProgram::KDialog, "T", two),
         {"kdialog", "--title", "T", "--getopenfilename", "--multiple", "--separate-output", ".",
          "*.gpx *.GPX|GPX 1.1\n*|Все"}},
        {"zenity save",
         save_file_dialog_command(DialogProgram::Zenity, "T", nasty, two),
         {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=T",
          "--filename=" + nasty, "--file-filter=GPX 1.1 | *.gpx *.GPX", "--file-filter=Все | *"}},
        {"kdialog save",
         save_file_dialog_command(DialogProgram::KDialog, "T", "log 1.txt", {}),
         {"kdialog", "--title", "T", "--getsavefilename", "log 1.txt"}},
        // A data folder named "A&B <1>" must not read as markup.
        {"zenity error",
         error_message_command(DialogProgram::Zenity, "T", nasty),
         {"zenity", "--error", "--no-markup", "--title=T", "--text=" + nasty}},
        {"kdialog error",
         error_message_command(DialogProgram::KDialog, "T", nasty),
         {"kdialog", "--title", "T", "--error", nasty}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// One line is one path, spaces included. The last newline may be absent, and empty lines yield no
// path, so "\n\n" gives an empty list and not two empty paths.
TEST(DialogCommandsTest, OutputLinesArePaths) {
    struct Case {
        std::string output;
        std::vector<fs::path> expected;
    };
    const Case cases[] = {
        {"/home/op/Карты\n", {"/home/op/Карты"}},
        {"/a b/c.dxf\n/d/e.DXF\n", {"/a b/c.dxf", "/d/e.DXF"}},
        {"/no/newline", {"/no/newline"}},
        {"\n\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(dialog_output_paths(c.output), c.expected);
    }
}

TEST(DialogCommandsTest, RunProgramPassesArgumentsVerbatim) {
    // printf applies "%s|" again to each further argument, so the bars mark where arguments end.
    // The empty argument shows up as the second bar in "||"; a dropped or split argument would
    // change the text.
    const auto run = run_program({"printf", "%s|", nasty, "", "two words"});
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->output, nasty + "||two words|");
}

TEST(DialogCommandsTest, RunProgramReportsStatusAndMissingPrograms) {
    // A nonzero exit still counts as a run, with the output it managed to write. Only standard
    // output is collected: "noise" goes to standard error and must not appear.
    const auto failed = run_program({"sh", "-c", "echo partial; echo noise >&2; exit 3"});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->exit_status, 3);
    EXPECT_EQ(failed->output, "partial\n");

    // $$ is the shell's own process id, so it dies by a signal and has no exit code; that is
    // reported as -1.
    const auto killed = run_program({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->exit_status, -1);

    // A program that cannot be started, or an empty argument vector, gives no run at all, which
    // keeps it apart from a program that ran and failed.
    EXPECT_FALSE(run_program({"korvalin-no-such-program"}).has_value());
    EXPECT_FALSE(run_program({}).has_value());
}

// More than a pipe buffer holds: the parent must read while the child writes.
TEST(DialogCommandsTest, RunProgramReadsLongOutput) {
    const auto run = run_program({"head", "-c", "1000000", "/dev/zero"});
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, 0);
    // The bytes are all NUL, so the full size also shows that the output is not cut at the first
    // zero byte.
    EXPECT_EQ(run->output.size(), 1000000u);
}

TEST(DialogCommandsTest, ChildGetsNoOtherDescriptors) {
    TempDir dir;
    // Opened without O_CLOEXEC, so by default the descriptor would survive into the child. The
    // child then looks for the same number among its own descriptors.
    const int fd = open((dir.path() / "held-open").c_str(), O_WRONLY | O_CREAT, 0600);
    // Numbers 0 to 2 are the standard streams, which a child may well have open itself, so such a
    // number would prove nothing.
    ASSERT_GE(fd, 3);
    const std::string check =
        "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo open || echo closed";
    const auto run = run_program({"sh", "-c", check});
    // Closed only after the run: the descriptor has to be open in the parent while the child
    // starts, or "closed" would be true for the wrong reason.
    close(fd);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->output, "closed\n");
}

// Polls until the run ends; the bound only keeps a broken poll from hanging the test.
std::optional<ProgramRun> poll_until_ended(RunningProgram& program) {
    // 20000 rounds with a sleep of 1 ms each make a limit of at least 20 seconds.
    for (int i = 0; i < 20000; ++i) {
        if (auto run = program.poll()) return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// Signal 0 delivers nothing and only checks the target. Any error but ESRCH, such as EPERM, still
// means that the process is there. A zombie counts as existing too, so this also notices a child
// that ended but was not reaped.
bool process_exists(pid_t pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

TEST(RunningProgramTest, PollingCollectsTheWholeOutputAndTheStatus) {
    struct Case {
        const char* name;
        Args argv;
        int exit_status;
        std::size_t output_size;
    };
    const Case cases[] = {
        // More than a pipe buffer holds: polling must read while the child writes.
        {"long output", {"head", "-c", "1000000", "/dev/zero"}, 0, 1000000},
        {"failure", {"sh", "-c", "printf 12345; exit 3"}, 3, 5},
        {"killed", {"sh", "-c", "kill -9 $$"}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto program = RunningProgram::start(c.argv);
        ASSERT_TRUE(program.has_value());
        const auto run = poll_until_ended(*program);
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->exit_status, c.exit_status);
        // Only the size is compared: 1000000 zero bytes, the five of "12345", and none from the
        // shell that kills itself.
        EXPECT_EQ(run->output.size(), c.output_size);
        // Ended is ended: the same run again, nothing waited for.
        EXPECT_EQ(program->poll()->output.size(), c.output_size);
    }
    // A missing program is reported by start itself, not by a later poll.
    EXPECT_FALSE(RunningProgram::start({"korvalin-no-such-program"}).has_value());
}

// Dialog programs stand-ins: shell scripts in a folder that is the whole PATH.
class DialogsTest : public ::testing::Test {
  protected:
    // The script is launched by name through PATH, so it needs the execute permission. Its
    // interpreter is given by absolute path because PATH holds nothing but this folder.
    void install(const char* name, const std::string& body) {
        const fs::path file = bin_.path() / name;
        testing::write_text(file, "#!/bin/sh\n" + body);
        fs::permissions(file, fs::perms::owner_all);
    }
    // A dialog that stays open until the test releases it, then answers
    // `answer`; it notes its process id first.
    void install_held_dialog(const char* name, const std::string& answer) {
        // The script sets an ordinary PATH for itself first, since sleep is not in the fixture's
        // folder. The answer is used as printf's format: a backslash followed by n becomes a
        // newline there, and a percent sign would be taken as a conversion.
        install(name, "PATH=/usr/bin:/bin\necho $$ > '" + path_of("pid") + "'\nwhile [ ! -e '" +
                          path_of("release") + "' ]; do sleep 0.01; done\nprintf '" + answer +
                          "'\n");
    }
    // The script waits for this file to exist; its content does not matter.
    void release() { testing::write_text(bin_.path() / "release", ""); }
    // The held dialog's process id, once it has started.
    std::optional<pid_t> held_pid() {
        for (int i = 0; i < 20000; ++i) {
            const std::string text = testing::read_text(bin_.path() / "pid");
            // The newline is the last thing echo writes, so its presence means the number is
            // complete. Without the check, an empty or half-written file could reach std::stol.
            if (text.ends_with('\n')) return static_cast<pid_t>(std::stol(text));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }
    std::string log() { return testing::read_text(bin_.path() / "log"); }
    std::string log_path() { return path_of("log"); }
    std::string path_of(const char* name) { return (bin_.path() / name).string(); }

    TempDir bin_;
    // Must stay below bin_: its initializer reads the folder's path, and members are destroyed in
    // reverse order, so PATH is restored before the folder goes.
    EnvScope path_{"PATH", bin_.path().string()};
};

// Two kinds of "nothing" come out of here. std::nullopt means no answer arrived within the bound;
// an empty vector is an answer, that of a dialog that ended without a pick.
std::optional<std::vector<fs::path>> poll_until_answered(FileDialog& dialog) {
    for (int i = 0; i < 20000; ++i) {
        if (auto answer = dialog.poll()) return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST_F(DialogsTest, ZenityAnswerIsThePick) {
    // The script logs each argument on its own line before it answers, so the log shows what the
    // program really received. The kdialog script exits with 99 and prints nothing, so the
    // expected path can only come from zenity.
    install("zenity", "printf '%s\\n' \"$@\" > '" + log_path() + "'\nprintf '/home/op/Nav\\n'\n");
    install("kdialog", "exit 99\n");
    EXPECT_EQ(pick_folder("Папка", "/home/op"), fs::path("/home/op/Nav"));
    EXPECT_EQ(log(), "--file-selection\n--directory\n--title=Папка\n--filename=/home/op/\n");
}

TEST_F(DialogsTest, KDialogWhenZenityIsMissing) {
    // With no zenity in PATH the dialog has to fall back to kdialog.
    install("kdialog", "printf '/a/1.dxf\\n/b c/2.DXF\\n'\n");
    auto dialog = start_open_files_dialog("Открыть", {{"DXF", {"dxf"}}});
    EXPECT_EQ(dialog.wait(), (std::vector<fs::path>{"/a/1.dxf", "/b c/2.DXF"}));
}

TEST_F(DialogsTest, CancelledOrUnavailableGivesNothing) {
    // Status 1 means cancelled even though a path was printed, so the output must be dropped. A
    // cancel must not lead to a second dialog either: kdialog would answer "/not/asked".
    install("zenity", "printf '/ignored\\n'\nexit 1\n");
    install("kdialog", "printf '/not/asked\\n'\n");
    EXPECT_TRUE(start_save_file_dialog("Сохранить", "log.txt", {}).wait().empty());
    auto cancelled = start_open_files_dialog("Открыть", {});
    EXPECT_EQ(poll_until_answered(cancelled), std::vector<fs::path>{});

    fs::remove(bin_.path() / "zenity");
    fs::remove(bin_.path() / "kdialog");
    // With no program left, pick_folder returns std::nullopt, while the file dialogs below answer
    // with an empty list.
    EXPECT_EQ(pick_folder("Папка", "/"), std::nullopt);
    // Without any dialog program the answer is there at once.
    auto unavailable = start_save_file_dialog("Сохранить", "log.txt", {});
    EXPECT_EQ(unavailable.poll(), std::vector<fs::path>{});
}

TEST_F(DialogsTest, EmptyAnswerIsCancel) {
    // Status 0 without any output is no pick either.
    install("zenity", "exit 0\n");
    EXPECT_TRUE(start_save_file_dialog("Сохранить", "log.txt", {}).wait().empty());
}

// The frame polls an open dialog many times; each poll returns at once, and
// the answer comes in the poll after the operator's choice.
TEST_F(DialogsTest, PollingNeverWaitsForTheOperator) {
    install_held_dialog("zenity", "/charts/a.dxf\\n/charts/b.dxf\\n");
    auto dialog = start_open_files_dialog("Открыть", {{"DXF", {"dxf"}}});
    // Waiting for the process id makes sure that the script is running, so the polls below meet an
    // open dialog and not one still starting.
    ASSERT_TRUE(held_pid().has_value());
    for (int i = 0; i < 100; ++i) ASSERT_EQ(dialog.poll(), std::nullopt) << "poll " << i;

    release();
    const auto answer = poll_until_answered(dialog);
    EXPECT_EQ(answer, (std::vector<fs::path>{"/charts/a.dxf", "/charts/b.dxf"}));
    // The answer is kept: a further poll gives the same paths again.
    EXPECT_EQ(dialog.poll(), answer);
}

// Closing the program with a dialog open closes the dialog too and leaves no
// zombie behind: the child is gone from the process table.
TEST_F(DialogsTest, DroppingAnOpenDialogEndsAndReapsItsProgram) {
    install_held_dialog("zenity", "/never\\n");
    // Declared outside the block because it is needed after the dialog is destroyed.
    std::optional<pid_t> pid;
    {
        auto dialog = start_save_file_dialog("Сохранить", "log.txt", {});
        pid = held_pid();
        ASSERT_TRUE(pid.has_value());
        // Shows that the dialog is still open when it is dropped; release() is never called here,
        // so only the destructor can end the script.
        EXPECT_EQ(dialog.poll(), std::nullopt);
        EXPECT_TRUE(process_exists(*pid));
    }
    EXPECT_FALSE(process_exists(*pid));
}

}  // namespace
}  // namespace korvalin::dialogs_test
#endif  // _WIN32
