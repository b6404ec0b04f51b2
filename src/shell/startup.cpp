/*
 * Brings the shell up, runs it and takes it down. init_screen prepares console, graphics and
 * default settings; run_shell builds the menu tables from lines that must already be read, then
 * calls top_menu_loop until it returns 1. The way out is restore_screen first, then shell_exit,
 * which run_entry.cpp follows too.
 */
#include "shell/startup.h"

#include <cstdlib>
#include <cstring>

#include "graphics/frames.h"
#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "shell/memo.h"
#include "shell/menu_data.h"
#include "shell/menu_screens.h"
#include "ui/colour_model.h"
#include "ui/services.h"
#include "ui/settings.h"

// Labels of CTRL+f.1 to CTRL+f.10, six columns each.
static const char* const CTRL_LABELS[10] = {
    "Editor", " File ", "Pager ", "住所録", " Dial ", " 電卓 ", "ｶﾚﾝﾀﾞｰ", "ｽｹｼﾞｭﾙ", "      ", "ﾛｶﾝ   ",
};

// Flushes first so that the last message is not lost; does not return.
void shell_exit(int code) {
    console_flush();
    std::exit(code);
}

void init_screen() {
    ShellSettings& s = shell_settings;
    set_main_screen_drawing(draw_main_screen);
    set_line_mode(25);
    // Fails before screen_start, so there is no screen to restore.
    if (graphics_start() == 0) {
        console_puts(sjis("グラフィック使用のためのメモリが不足しています\n"));
        shell_exit(EXIT_QUIT);
    }
    screen_start();
    console_puts("\033[>5h");
    console_puts("\033[>1h");
    load_startup_palette();
    copy_text(s.menu_file, sizeof s.menu_file, "K8MENU.DAT");
    copy_text(s.colour_file, sizeof s.colour_file, "K8MENU.COL");
    for (FunctionKeyEntry& entry : s.function_keys) entry.label[0] = '\0';
    // Entries 20 to 29 are the CTRL keys; build_function_keys fills only 0 to 19.
    for (int i = 0; i < 10; ++i)
        copy_text(s.function_keys[20 + i].label, sizeof s.function_keys[20 + i].label, sjis(CTRL_LABELS[i]));
    clear_screen(3);

    const int drive = dos_get_drive();
    s.start_drive[0] = static_cast<char>('A' + drive);
    s.start_drive[1] = ':';
    s.start_drive[2] = '\0';
    char cwd[DOS_MAX_PATH];
    // Without a current directory, start_dir becomes the root, "\".
    if (dos_get_cwd(0, cwd, sizeof cwd) != 0) cwd[0] = '\0';
    s.start_dir[0] = '\\';
    copy_text(s.start_dir + 1, sizeof s.start_dir - 1, cwd);

    copy_text(s.topmenu_title, sizeof s.topmenu_title, sjis(" ★★★　ＴＯＰ　ＭＥＮＵ　★★★"));
    copy_text(s.submenu_title, sizeof s.submenu_title, sjis(" ★★★　ＳＵＢ　ＭＥＮＵ　★★★"));
}

// Also used before a tool command, after which the modes must be set again.
void release_console() {
    set_colour(7);
    console_puts("\033[0m");
    console_puts("\033[>5l");
    console_puts("\033[>1l");
    flush_keyboard();
    clear_screen(3);
}

void restore_screen() {
    // Needs the screen still running, so it comes before screen_end.
    release_console();
    console_puts("\033[2J");
    screen_end();
    graphics_end();
}

void run_shell() {
    ShellSettings& s = shell_settings;
    build_function_keys();
    const int last_top = build_top_menu(s.topmenu_width);
    read_idle_minutes();
    draw_main_screen();
    for (;;) {
        redraw_main_screen();
        draw_memo_windows();
        // Colours are fetched on each pass, so edited ones take effect at once.
        if (top_menu_loop(s.topmenu_x, s.topmenu_y, s.topmenu_width, s.topmenu_rows, last_top,
                          normal_text_colour(), cursor_text_colour() | COLOUR_REVERSE) == 1)
            break;
    }
    // Comes before the farewell, which clearing would otherwise wipe.
    restore_screen();
    if (s.joke_mode)
        console_puts(sjis("ぬぅ銀次め！　またしても････\n"));
    else
        console_puts(sjis("至高のメニュー「翔嶺」を終了しました。\n"));
    shell_exit(EXIT_QUIT);
}
