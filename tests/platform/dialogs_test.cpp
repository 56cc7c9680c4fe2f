#include "platform/dialogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "env_scope.h"
#include "platform/dialog_commands.h"
#include "test_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using testing::EnvScope;
using testing::TempDir;
using Args = std::vector<std::string>;

// Text a shell would split, expand or execute.
const std::string nasty = "Карта \"a\" 'b' $HOME `id`; rm -rf * | x & \\ *.dxf";

TEST(DialogCommandsTest, ArgumentVectors) {
    const std::vector<FileFilter> dxf = {{"DXF", {"dxf"}}};
    const std::vector<FileFilter> two = {{"GPX 1.1", {"gpx"}}, {"Все", {}}};
    struct Case {
        const char* name;
        Args actual;
        Args expected;
    };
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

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
    const auto run = run_program({"printf", "%s|", nasty, "", "two words"});
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->output, nasty + "||two words|");
}

TEST(DialogCommandsTest, RunProgramReportsStatusAndMissingPrograms) {
    const auto failed = run_program({"sh", "-c", "echo partial; echo noise >&2; exit 3"});
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->exit_status, 3);
    EXPECT_EQ(failed->output, "partial\n");

    const auto killed = run_program({"sh", "-c", "kill -9 $$"});
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->exit_status, -1);

    EXPECT_FALSE(run_program({"korvalin-no-such-program"}).has_value());
    EXPECT_FALSE(run_program({}).has_value());
}

// More than a pipe buffer holds: the parent must read while the child writes.
TEST(DialogCommandsTest, RunProgramReadsLongOutput) {
    const auto run = run_program({"head", "-c", "1000000", "/dev/zero"});
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->output.size(), 1000000u);
}

TEST(DialogCommandsTest, ChildGetsNoOtherDescriptors) {
    TempDir dir;
    const int fd = open((dir.path() / "held-open").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 3);
    const std::string check =
        "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo open || echo closed";
    const auto run = run_program({"sh", "-c", check});
    close(fd);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->output, "closed\n");
}

// Dialog programs stand-ins: shell scripts in a folder that is the whole PATH.
class DialogsTest : public ::testing::Test {
  protected:
    void install(const char* name, const std::string& body) {
        const fs::path file = bin_.path() / name;
        testing::write_text(file, "#!/bin/sh\n" + body);
        fs::permissions(file, fs::perms::owner_all);
    }
    std::string log() { return testing::read_text(bin_.path() / "log"); }
    std::string log_path() { return (bin_.path() / "log").string(); }

    TempDir bin_;
    EnvScope path_{"PATH", bin_.path().string()};
};

TEST_F(DialogsTest, ZenityAnswerIsThePick) {
    install("zenity", "printf '%s\\n' \"$@\" > '" + log_path() + "'\nprintf '/home/op/Nav\\n'\n");
    install("kdialog", "exit 99\n");
    EXPECT_EQ(pick_folder("Папка", "/home/op"), fs::path("/home/op/Nav"));
    EXPECT_EQ(log(), "--file-selection\n--directory\n--title=Папка\n--filename=/home/op/\n");
}

TEST_F(DialogsTest, KDialogWhenZenityIsMissing) {
    install("kdialog", "printf '/a/1.dxf\\n/b c/2.DXF\\n'\n");
    EXPECT_EQ(pick_open_files("Открыть", {{"DXF", {"dxf"}}}),
              (std::vector<fs::path>{"/a/1.dxf", "/b c/2.DXF"}));
}

TEST_F(DialogsTest, CancelledOrUnavailableGivesNothing) {
    install("zenity", "printf '/ignored\\n'\nexit 1\n");
    install("kdialog", "printf '/not/asked\\n'\n");
    EXPECT_EQ(pick_save_file("Сохранить", "log.txt", {}), std::nullopt);
    EXPECT_TRUE(pick_open_files("Открыть", {}).empty());

    fs::remove(bin_.path() / "zenity");
    fs::remove(bin_.path() / "kdialog");
    EXPECT_EQ(pick_folder("Папка", "/"), std::nullopt);
    EXPECT_EQ(pick_save_file("Сохранить", "log.txt", {}), std::nullopt);
}

TEST_F(DialogsTest, EmptyAnswerIsCancel) {
    install("zenity", "exit 0\n");
    EXPECT_EQ(pick_save_file("Сохранить", "log.txt", {}), std::nullopt);
}

}  // namespace
}  // namespace korvalin
