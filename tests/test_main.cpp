// Test entry point: points KORVALIN_DATA_DIR at a temporary folder of this
// process before anything resolves the data root, and removes it at the end.
// XDG_RUNTIME_DIR gets one too, so serial ports published there by a receiver
// simulator running on the developer's machine are not seen by the tests.
// XDG_CONFIG_HOME too: settings applied at start write the operator's autostart
// entry there.

#include <filesystem>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "test_support.h"

int main(int argc, char** argv) {
    korvalin::testing::TempDir root;
    setenv("KORVALIN_DATA_DIR", root.path().c_str(), 1);
    korvalin::testing::TempDir runtime_dir;
    setenv("XDG_RUNTIME_DIR", runtime_dir.path().c_str(), 1);
    korvalin::testing::TempDir config_dir;
    setenv("XDG_CONFIG_HOME", config_dir.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
