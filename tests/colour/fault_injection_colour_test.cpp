// The colour file save under a failure at every point: each write, the close, the
// rename and the create of the new file in turn. Whatever fails, the save says so and
// the file on disk is the old one, byte for byte; only a save that met no failure leaves
// the complete new one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/graphics_layer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "support/test_support.h"
#include "ui/colour_model.h"
#include "ui/settings.h"

namespace fs = std::filesystem;

namespace {

const std::string OLD_FILE = "1\r\n2\r\n3\r\n" + [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "1,1,1\r\n";
    return s;
}();

using test_support::read_file;

class ColourFaults : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("K8_DRIVES");
        dos_init();
        dir = test_support::make_temp_dir("/tmp/k8XXXXXX");
        ASSERT_FALSE(dir.empty());
        machine_reset();
        reset_shell_settings();
        graphics_start();
        screen_start();
    }
    void TearDown() override {
        for (DosFault kind : {DOS_FAULT_WRITE, DOS_FAULT_CLOSE, DOS_FAULT_RENAME, DOS_FAULT_CREATE})
            dos_fail_nth(kind, 0);
        screen_end();
        graphics_end();
        EXPECT_TRUE(test_support::remove_tree(dir));
    }
    std::string dir;
};

TEST_F(ColourFaults, FailureAtAnyPointLeavesTheOldFileAndIsReported) {
    const std::string host = dir + "/K8MENU.COL";
    const std::string dos = test_support::dos_path(host);
    colour_settings = ColourSettings{7, 5, 0, {}};
    std::string new_file = "7\r\n5\r\n0\r\n";
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        colour_settings.palette[i] = {static_cast<int16_t>(i), 15, 0};
        new_file += std::to_string(i) + ",15,0\r\n";
    }

    for (DosFault kind : {DOS_FAULT_WRITE, DOS_FAULT_CLOSE, DOS_FAULT_RENAME, DOS_FAULT_CREATE}) {
        bool reached_end = false;
        for (int n = 1; n <= 100 && !reached_end; ++n) {
            std::ofstream(host, std::ios::binary) << OLD_FILE;
            machine().key_count = 0;
            key_buffer_push(static_cast<uint16_t>(SCAN_RETURN << 8 | 0x0D));  // for the message box
            const unsigned beeps = machine().beeps;
            dos_fail_nth(kind, n);
            const int result = write_colour_file(dos.c_str());
            dos_fail_nth(kind, 0);
            if (result == 0) {
                // The n-th operation of this kind was never reached: the save is whole.
                reached_end = true;
                EXPECT_GT(n, 1) << "kind " << kind << ": no operation of this kind was failed";
                EXPECT_EQ(read_file(host), new_file) << "kind " << kind;
                continue;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(read_file(host), OLD_FILE) << "kind " << kind << ", failure " << n;
            EXPECT_GT(machine().beeps, beeps) << "kind " << kind << ", failure " << n << ": not reported";
            EXPECT_EQ(machine().key_count, 0) << "kind " << kind << ", failure " << n << ": no message waited";
            // Nothing is left beside the file.
            int entries = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
            EXPECT_EQ(entries, 1) << "kind " << kind << ", failure " << n;
        }
        EXPECT_TRUE(reached_end) << "kind " << kind;
    }
}

}  // namespace
