// What starting the shell's screen sets up and what handing it back gives the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "graphics/frames.h"
#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "shell/startup.h"
#include "ui/settings.h"
#include "shell_support.h"

namespace {

TEST(Startup, ScreenSettingsAndHandingTheConsoleBack) {
    machine_reset();
    Machine& m = machine();
    // A console left in 20-line mode with text, colours and graphics on it.
    m.crt_line_mode = 1;
    m.con_line_mode = 0;
    for (int i = 0; i < VRAM_CELLS; ++i) m.text_char[i] = 'x';
    m.gfx[200][320] = 5;
    reset_shell_settings();
    for (FunctionKeyEntry& entry : shell_settings.function_keys) std::strcpy(entry.label, "old");

    init_screen();
    EXPECT_EQ(m.crt_line_mode & 0x01, 0) << "25 lines";
    EXPECT_EQ(screen_state.rows, 25);
    EXPECT_EQ(m.con_line_mode, 1);
    EXPECT_EQ(m.cursor_shown, 0);
    EXPECT_EQ(m.con_fkey_line, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.palette[i], STARTUP_PALETTE[i]) << i;
    EXPECT_EQ(m.text_char[0], ' ');
    EXPECT_EQ(m.text_char[24 * 80 + 79], ' ');
    EXPECT_EQ(m.gfx[200][320], 0);
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(shell_settings.function_keys[i].label, "") << i;
    EXPECT_STREQ(shell_settings.function_keys[20].label, "Editor");
    EXPECT_STREQ(shell_settings.function_keys[29].label, sjis("ﾛｶﾝ   "));
    EXPECT_STREQ(shell_settings.menu_file, "K8MENU.DAT");
    EXPECT_STREQ(shell_settings.colour_file, "K8MENU.COL");

    // A host command gets the console with its cursor and function-key line, and the
    // shell's screen cleared.
    m.text_char[0] = 'x';
    m.gfx[200][320] = 5;
    release_console();
    EXPECT_EQ(m.text_char[0], ' ');
    EXPECT_EQ(m.gfx[200][320], 0);
    EXPECT_EQ(m.cursor_shown, 1);
    EXPECT_EQ(m.con_fkey_line, 1);

    set_colour(0x45);
    restore_screen();
    EXPECT_EQ(m.cursor_shown, 1);
    EXPECT_EQ(m.con_fkey_line, 1);
    EXPECT_EQ(get_colour(), 7);
    EXPECT_EQ(m.text_char[0], ' ');
}

// Without memory for the graphics work the shell says so on the console and ends.
TEST(Startup, NoMemoryForTheGraphicsIsReportedOnTheConsole) {
    const std::string out = k8test::make_temp_dir() + "/OUT";
    EXPECT_EXIT(
        {
            machine_reset();
            reset_shell_settings();
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            graphics_fail_allocation(1);
            init_screen();
        },
        ::testing::ExitedWithCode(EXIT_QUIT), "");
    // In the locale's codeset: UTF-8, or the bytes as they are under the C locale.
    const std::string text = test_support::read_file(out);
    const char* const message = "グラフィック使用のためのメモリが不足しています";
    EXPECT_TRUE(text.find(message) != std::string::npos || text.find(sjis(message)) != std::string::npos) << text;
    test_support::remove_tree(out.substr(0, out.size() - 4));
}

}  // namespace
