/*
 * Talks to the relay that holds the far end of the test's COM port by exchanging files in a shared
 * folder. Each public call goes through run(), which leaves a numbered command file and waits for
 * the reply of the same number. Commands that act must be answered with "ok"; the settings come
 * back as text and are parsed here.
 */
#include "com_port_relay.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <windows.h>

#include "platform/paths.h"
#include "storage/path_text.h"
#include "test_support.h"

namespace korvalin::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto relay_patience = 10s;

}  // namespace

// Wine's own export, which Windows' ntdll lacks.
bool running_under_wine() {
    // ntdll is loaded in every Windows process, so asking for its handle is enough. The handle is
    // not counted, so there is nothing to release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

ComPortRelay::ComPortRelay() {
    const auto folder = environment_variable("KORVALIN_COM_RELAY_DIR");
    const auto port = environment_variable("KORVALIN_COM_PORT");
    // Both variables are needed. With one missing or empty the folder stays empty too, and
    // available() is false.
    if (!folder || !port || folder->empty() || port->empty()) return;
    folder_ = utf8_to_path(*folder);
    port_ = *port;
}

void ComPortRelay::write(std::string_view bytes) const {
    expect_done(run("send", bytes));
}

void ComPortRelay::cook() const {
    expect_done(run("cook"));
}

// A command the relay did not carry out must not pass for one it did.
void ComPortRelay::expect_done(const std::string& reply) {
    if (reply != "ok") throw std::runtime_error("the COM port relay answered: " + reply);
}

std::map<std::string, long> ComPortRelay::settings() const {
    std::map<std::string, long> values;
    std::istringstream lines(run("settings"));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // Lines without "=" are skipped and a repeated name keeps its last value. A value that
            // does not start with a number makes stol throw, which fails the test.
            values[line.substr(0, equals)] = std::stol(line.substr(equals + 1));
        }
    }
    return values;
}

// A command file appears whole (written, then renamed); the relay answers with
// a reply file made the same way.
std::string ComPortRelay::run(std::string_view command, std::string_view payload) const {
    // The counter is shared by all relay objects of the process, so two of them cannot use the
    // same file name.
    static std::atomic<int> next_number{0};
    const std::string name = fmt::format("{:08}", next_number++);
    {
        // Binary mode keeps line breaks in the payload as they are. The block closes the file
        // before the rename, so all bytes are written by then.
        std::ofstream out(folder_ / (name + ".tmp"), std::ios::binary);
        out << command << '\n' << payload;
    }
    fs::rename(folder_ / (name + ".tmp"), folder_ / (name + ".cmd"));

    const fs::path reply = folder_ / (name + ".reply");
    const auto deadline = std::chrono::steady_clock::now() + relay_patience;
    std::error_code ec;
    // An error while looking counts as "not there yet", so the loop ends only with a reply or at
    // the deadline.
    while (!fs::exists(reply, ec)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the COM port relay did not answer " + std::string(command));
        }
        std::this_thread::sleep_for(2ms);
    }
    std::string text = read_text(reply);
    fs::remove(reply, ec);
    return text;
}

}  // namespace korvalin::testing
