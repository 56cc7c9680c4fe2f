// Autostart as the system reads it back: on Windows the Run key value through
// the registry API and the registry tool; elsewhere the XDG entry, checked by the
// desktop's own tools (the validator accepts it, GLib's launcher starts the
// very executable it names).

#ifdef _WIN32
#include "platform/autostart.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "storage/path_text.h"

namespace korvalin {
namespace {

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* scratch_parent = L"Software\\Korvalin tests";
constexpr const wchar_t* scratch_key = L"Software\\Korvalin tests\\autostart";

// HKEY_CURRENT_USER is redirected to a scratch key for each test, so that the
// operator's own registration is never touched.
class AutostartRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratch_key, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &scratch_, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch_), ERROR_SUCCESS);
    }
    void TearDown() override {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(scratch_);
        RegDeleteTreeW(HKEY_CURRENT_USER, scratch_parent);
    }

    // The value "Korvalin" as the registry API reads it; nullopt when absent.
    static std::optional<std::wstring> run_value() {
        DWORD type = 0;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, run_key, L"Korvalin", RRF_RT_ANY, &type, nullptr,
                         &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        std::wstring value(size / sizeof(wchar_t), L'\0');
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, run_key, L"Korvalin", RRF_RT_REG_SZ, nullptr,
                               value.data(), &size),
                  ERROR_SUCCESS);
        value.resize(value.find(L'\0'));
        return value;
    }

    // What the registry tool shows for the value, run as a process of its own
    // (which sees the scratch key under its real name).
    static std::string registry_tool_output() {
        const std::wstring command = std::wstring(L"reg query \"HKCU\\") + scratch_key + L"\\" +
                                     run_key + L"\" /v Korvalin";
        std::string output;
        if (FILE* pipe = _wpopen(command.c_str(), L"r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
            _pclose(pipe);
        }
        return output;
    }

    HKEY scratch_ = nullptr;
};

TEST_F(AutostartRegistryTest, EnablingTwiceLeavesOneValueWithTheCurrentPath) {
    ASSERT_TRUE(set_autostart(true, L"C:\\Old place\\korvalin.exe"));
    ASSERT_TRUE(set_autostart(true, L"C:\\Program Files\\Korvalin\\korvalin.exe"));
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\Korvalin\\korvalin.exe\"");
    const std::string shown = registry_tool_output();
    EXPECT_NE(shown.find("REG_SZ"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"C:\\Program Files\\Korvalin\\korvalin.exe\""), std::string::npos)
        << shown;

    // A path outside the ANSI code page is stored as it is.
    const auto cyrillic = utf8_to_path("C:\\Навигация\\korvalin.exe");
    ASSERT_TRUE(set_autostart(true, cyrillic));
    EXPECT_EQ(run_value(), L"\"" + cyrillic.wstring() + L"\"");
}

TEST_F(AutostartRegistryTest, DisablingRemovesTheValueAndAMissingOneIsSuccess) {
    EXPECT_TRUE(set_autostart(false, {}));  // no Run key at all
    ASSERT_TRUE(set_autostart(true, L"C:\\Korvalin\\korvalin.exe"));
    ASSERT_TRUE(set_autostart(false, {}));
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_TRUE(set_autostart(false, {}));  // the key without the value
}

}  // namespace
}  // namespace korvalin
#else
#include "platform/autostart.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "env_scope.h"
#include "test_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::EnvScope;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Exit status of a shell command, its output discarded.
int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string shell_quoted(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.native()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class AutostartTest : public ::testing::Test {
  protected:
    fs::path entry() const { return config_.path() / "autostart" / "korvalin.desktop"; }

    // A stand-in program that notes the path it was started by.
    fs::path install_program(const std::string& folder_name) {
        const fs::path program = programs_.path() / folder_name / "korvalin";
        fs::create_directories(program.parent_path());
        write_text(program, "#!/bin/sh\nprintf '%s' \"$0\" > " + shell_quoted(started_) + "\n");
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // What GLib's launcher started from the entry; empty when nothing ran.
    std::string launched_by_entry() {
        fs::remove(started_);
        if (run("gio launch " + shell_quoted(entry())) != 0) return {};
        for (int i = 0; i < 500 && !fs::exists(started_); ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(20ms);  // the stand-in may still be writing
        return fs::exists(started_) ? read_text(started_) : std::string();
    }

    TempDir config_;
    TempDir programs_;
    fs::path started_ = programs_.path() / "started";
    EnvScope config_home_{"XDG_CONFIG_HOME", config_.path().string()};
};

TEST_F(AutostartTest, EnablingTwiceLeavesOneEntryForTheCurrentPath) {
    const fs::path first = install_program("old");
    const fs::path second = install_program("new");
    ASSERT_TRUE(set_autostart(true, first));
    ASSERT_TRUE(set_autostart(true, second));
    EXPECT_EQ(read_text(entry()), "[Desktop Entry]\nType=Application\nName=Korvalin\nExec=\"" +
                                      second.string() + "\"\n");
    int files = 0;
    for ([[maybe_unused]] const auto& file : fs::directory_iterator(entry().parent_path())) ++files;
    EXPECT_EQ(files, 1);  // no temporary file left beside it
    EXPECT_EQ(run("desktop-file-validate " + shell_quoted(entry())), 0);
    EXPECT_EQ(launched_by_entry(), second.string());
}

// Every character the Exec quoting must escape survives into the started path.
TEST_F(AutostartTest, PathsWithCharactersTheQuotingEscapesAreStartedAsTheyAre) {
    const char* folders[] = {"Korvalin nav", "say \"hi\"", "a$HOME b", "back\\slash",
                             "tick`s",       "it's",       "Навигация"};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        const fs::path program = install_program(folder);
        ASSERT_TRUE(set_autostart(true, program));
        EXPECT_EQ(run("desktop-file-validate " + shell_quoted(entry())), 0) << read_text(entry());
        EXPECT_EQ(launched_by_entry(), program.string()) << read_text(entry());
    }
}

// The entry format's spelling of a literal '%' is "%%", and the validator
// accepts it; but GLib's launcher looks the program up before undoing that and
// starts nothing. So such a path is refused, and an earlier entry stays as it was.
TEST_F(AutostartTest, APathWithAPercentSignIsRefused) {
    const fs::path program = install_program("100% nav");
    std::string escaped = program.string();
    escaped.replace(escaped.find('%'), 1, "%%");
    write_text(entry(),
               "[Desktop Entry]\nType=Application\nName=Korvalin\nExec=\"" + escaped + "\"\n");
    ASSERT_EQ(run("desktop-file-validate " + shell_quoted(entry())), 0);
    EXPECT_EQ(launched_by_entry(), "");

    const fs::path earlier = install_program("nav");
    ASSERT_TRUE(set_autostart(true, earlier));
    const std::string registered = read_text(entry());
    const auto refused = set_autostart(true, program);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("«%»"), std::string::npos) << refused.error();
    EXPECT_EQ(read_text(entry()), registered);
    EXPECT_FALSE(format_autostart_entry(program));
}

TEST_F(AutostartTest, DisablingRemovesTheEntryAndAnAbsentOneIsSuccess) {
    ASSERT_TRUE(set_autostart(true, "/opt/korvalin/korvalin"));
    ASSERT_TRUE(set_autostart(false, {}));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_TRUE(set_autostart(false, {}));  // nothing left to remove
    fs::remove_all(config_.path() / "autostart");
    EXPECT_TRUE(set_autostart(false, {}));  // not even the folder
}

// A registration killed between writing its temporary file and the rename.
TEST_F(AutostartTest, DisablingAlsoRemovesTheFileOfARegistrationCutShort) {
    write_text(config_.path() / "autostart" / "korvalin.tmp", "[Desktop Entry]\nTy");
    ASSERT_TRUE(set_autostart(false, {}));
    EXPECT_TRUE(fs::is_empty(config_.path() / "autostart"));
}

TEST_F(AutostartTest, FailuresAreReported) {
    // The autostart folder is a file: nothing can be written into it.
    write_text(config_.path() / "autostart", "");
    const auto blocked = set_autostart(true, "/opt/korvalin/korvalin");
    ASSERT_FALSE(blocked);
    EXPECT_FALSE(blocked.error().empty());
    fs::remove(config_.path() / "autostart");

    // A desktop entry is UTF-8; a path that is not cannot be written into one.
    EXPECT_FALSE(set_autostart(true, fs::path("/opt/\xff\xfe/korvalin")));
    EXPECT_FALSE(fs::exists(entry()));

    // An entry that cannot be removed would still start the program.
    ASSERT_TRUE(set_autostart(true, "/opt/korvalin/korvalin"));
    fs::remove(entry());
    fs::create_directory(entry());
    write_text(entry() / "inside", "");
    EXPECT_FALSE(set_autostart(false, {}));
}

TEST_F(AutostartTest, TheEntryFollowsTheXdgConfigFolder) {
    EnvScope home("HOME", "/home/operator");
    {
        EnvScope config_home("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(autostart_entry_file(),
                  fs::path("/home/operator/.config/autostart/korvalin.desktop"));
    }
    {
        EnvScope config_home("XDG_CONFIG_HOME", "relative/conf");  // invalid: not absolute
        EXPECT_EQ(autostart_entry_file(),
                  fs::path("/home/operator/.config/autostart/korvalin.desktop"));
    }
    EXPECT_EQ(autostart_entry_file(), entry());
}

}  // namespace
}  // namespace korvalin
#endif  // _WIN32
