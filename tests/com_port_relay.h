#pragma once
// Windows tests under wine: COM5 is a pseudo-terminal held by
// tests/cross/com_port_relay.py, and this is the test's end of its command
// folder. windows_tests.sh names the port and the folder in the environment.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace korvalin::testing {

class ComPortRelay {
  public:
    ComPortRelay();  // not available() when the environment names no relay

    bool available() const { return !folder_.empty(); }
    const std::string& port_name() const { return port_; }

    // Each returns once the relay has done it.
    void write(std::string_view bytes) const;  // out on the line, to the port's reader
    void cook() const;                         // 9600 7E2, canonical, echo: not what a port wants
    std::map<std::string, long> settings() const;  // the terminal's, by termios name

  private:
    std::string run(std::string_view command, std::string_view payload = {}) const;
    static void expect_done(const std::string& reply);

    std::filesystem::path folder_;
    std::string port_;
};

// Whether the program runs under wine rather than Windows.
bool running_under_wine();

// Skips every test of a fixture when no relay runs (the suite started by hand).
class ComPortRelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!relay.available()) {
            GTEST_SKIP() << "needs the COM5 relay that tests/cross/windows_tests.sh starts";
        }
    }
    ComPortRelay relay;
};

}  // namespace korvalin::testing
