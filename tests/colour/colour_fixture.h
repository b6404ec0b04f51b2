// What the colour tests share: the colour file that the default colours make, and a
// fixture whose folder is the work directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "graphics/graphics_layer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "support/test_support.h"
#include "ui/settings.h"

// The start-up colour file of the default colours, byte for byte.
inline constexpr const char* DEFAULT_COLOUR_FILE =
    "7\r\n5\r\n0\r\n0,0,0\r\n5,5,5\r\n3,3,3\r\n9,9,9\r\n0,6,15\r\n6,7,5\r\n4,4,6\r\n4,6,6\r\n"
    "0,4,4\r\n7,0,3\r\n6,8,9\r\n5,9,7\r\n9,7,6\r\n6,6,8\r\n11,11,11\r\n13,15,0\r\n";

// A fresh folder as the work directory (drive C is the host root), the machine and the
// shell settings as at start-up, and both screens started: the palette goes through
// the graphics layer and message boxes draw on the text screen.
class ColourFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("K8_DRIVES");
        dos_init();
    }
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8XXXXXX");
        ASSERT_FALSE(dir.empty());
        machine_reset();
        reset_shell_settings();
        const std::string work = test_support::dos_path(dir + "/");
        copy_text(shell_settings.work_dir, SETTINGS_TEXT_SIZE, work.c_str());
        graphics_start();
        screen_start();
    }
    void TearDown() override {
        screen_end();
        graphics_end();
        EXPECT_TRUE(test_support::remove_tree(dir));
    }
    void write(const std::string& name, const std::string& bytes) { test_support::write_file(dir + "/" + name, bytes); }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
    std::string dir;
};
