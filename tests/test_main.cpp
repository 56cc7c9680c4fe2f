// Test entry point: points KORVALIN_DATA_DIR at a temporary folder of this
// process before anything resolves the data root, and removes it at the end.
// XDG_RUNTIME_DIR gets one too, so serial ports published there by a receiver
// simulator running on the developer's machine are not seen by the tests.
// XDG_CONFIG_HOME too: settings applied at start write the operator's autostart
// entry there.

#include <filesystem>

#include <gtest/gtest.h>

#include "storage/path_text.h"
#include "test_support.h"

int main(int argc, char** argv) {
    korvalin::testing::TempDir root;
    using korvalin::testing::set_environment;
    set_environment("KORVALIN_DATA_DIR", korvalin::path_to_utf8(root.path()));
    korvalin::testing::TempDir runtime_dir;
    set_environment("XDG_RUNTIME_DIR", korvalin::path_to_utf8(runtime_dir.path()));
    korvalin::testing::TempDir config_dir;
    set_environment("XDG_CONFIG_HOME", korvalin::path_to_utf8(config_dir.path()));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
