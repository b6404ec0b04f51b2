// What starting the shell's screen sets up and what handing it back gives the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/frames.h"
#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "shell/settings.h"
#include "shell/startup.h"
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

    // A host command gets the console with its cursor and function-key line.
    release_console();
    EXPECT_EQ(m.cursor_shown, 1);
    EXPECT_EQ(m.con_fkey_line, 1);

    set_colour(0x45);
    restore_screen();
    EXPECT_EQ(m.cursor_shown, 1);
    EXPECT_EQ(m.con_fkey_line, 1);
    EXPECT_EQ(get_colour(), 7);
    EXPECT_EQ(m.text_char[0], ' ');
}

}  // namespace
