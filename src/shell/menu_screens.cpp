/*
 * Draws the main screen and runs the key loops of two scrolling list windows, the second opened
 * from the first. Each loop draws its window, then repeats: mark the selection, wait while the
 * clock and key line are refreshed, take one key, act on it. common_action sees the key first; the
 * loop's own switch handles what is left. Result 1 goes one level up, and 0 travels through both
 * loops to run_shell, which redraws the screen and starts again. Both windows share
 * wait_start_minute, and every selection change keeps current equal to first_visible + cursor_row.
 */
#include "shell/menu_screens.h"

#include "colour/colour_editor.h"
#include "graphics/frames.h"
#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "shell/memo.h"
#include "shell/menu_data.h"
#include "shell/run_entry.h"
#include "ui/colour_model.h"
#include "ui/services.h"
#include "ui/settings.h"

TopMenuState top_menu_state;

// Minute at which the current wait began; the idle action fires idle_minutes later.
static int wait_start_minute = 0;

// One open menu window: its geometry, colours, items and selection.
struct MenuWindow {
    // last is an index, not a count, so an empty list has -1.
    int x, y, width, rows, last;
    TextColour normal, selection;
    const char* title;
    int title_colour, body_colour;
    // Points into the shared top_items or sub_items table, so that table must be built before the
    // window is made.
    const MenuItem* items;
    TopMenuState* state;
    int visible, right, bottom;
};

static MenuWindow make_window(int x, int y, int width, int rows, int last, TextColour normal,
                              TextColour selection, bool sub, TopMenuState* state) {
    MenuWindow w;
    w.x = x;
    w.y = y;
    w.width = width;
    w.rows = rows;
    w.last = last;
    w.normal = normal;
    w.selection = selection;
    w.title = sub ? shell_settings.submenu_title : shell_settings.topmenu_title;
    w.title_colour = sub ? PAL_SUB_TITLE : PAL_TOP_TITLE;
    w.body_colour = sub ? PAL_SUB_ITEMS : PAL_TOP_ITEMS;
    w.items = sub ? sub_items : top_items;
    w.state = state;
    // A short list shrinks the window: rows 10 and last 3 give 4 visible rows, and with y 5 bottom
    // is 12 and the items stand on rows 8 to 11.
    w.visible = rows < last + 1 ? rows : last + 1;
    if (w.visible < 0) w.visible = 0;
    // Leaves width columns between x + 2 and right - 2: x 3 and width 20 give right 26 and a bar
    // over columns 5 to 24.
    w.right = x + width + 3;
    w.bottom = y + w.visible + 3;
    return w;
}

// Writes in the colour last set; draw_window and show_selection both leave w.normal set for this.
static void write_item_row(const MenuWindow& w, int row, int item) {
    locate(w.x + 2, w.y + 3 + row);
    put_string(w.items[item].text);
}

static void write_visible_rows(const MenuWindow& w) {
    for (int r = 0; r < w.visible; ++r) write_item_row(w, r, w.state->first_visible + r);
}

static void draw_window(const MenuWindow& w) {
    clear_rect(w.x, w.y, w.right, w.bottom);
    draw_menu_window(w.x, w.y, w.right, w.bottom, w.title_colour, w.body_colour);
    set_colour(normal_text_colour());
    locate(w.x + 2, w.y + 1);
    put_string(w.title);
    set_colour(w.normal);
    write_visible_rows(w);
}

// Finds the bar through cursor_row, so the old bar must be taken away before cursor_row changes.
static void colour_bar(const MenuWindow& w, TextColour colour) {
    const int row = w.y + 3 + w.state->cursor_row;
    colour_rect(w.x + 2, row, w.right - 2, row, colour);
}

// Selection bar and the more-below / more-above marks.
static void show_selection(const MenuWindow& w) {
    if (w.visible > 0) colour_bar(w, w.selection);
    set_colour(4);
    const TopMenuState& s = *w.state;
    locate(w.right - 5, w.y + 1);
    // With 12 items and 10 rows at the top of the list, 0 + 10 - 1 is below last 11, so the down
    // mark shows. Otherwise a full-width blank wipes an earlier mark.
    put_string(s.first_visible + w.visible - 1 < w.last ? sjis("↓") : sjis("　"));
    locate(w.right - 3, w.y + 1);
    put_string(s.first_visible > 0 ? sjis("↑") : sjis("　"));
    set_colour(w.normal);
}

static void move_up(const MenuWindow& w) {
    if (w.visible == 0) return;
    TopMenuState& s = *w.state;
    colour_bar(w, w.normal);
    if (s.cursor_row > 0) {
        --s.current;
        --s.cursor_row;
    } else if (s.current == 0) {
        // Going up from the first item wraps to the last: with last 11 and 10 rows, cursor_row is
        // 9, current 11 and first_visible 2.
        s.cursor_row = static_cast<int16_t>(w.visible - 1);
        s.current = static_cast<int16_t>(w.last);
        s.first_visible = static_cast<int16_t>(w.last - w.visible + 1);
        write_visible_rows(w);
    } else {
        // The bar stays on the top row while the list moves under it, so only the row that comes
        // free is written.
        --s.current;
        --s.first_visible;
        scroll_rect(w.x + 2, w.y + 3, w.right - 2, w.bottom - 1, 1);
        write_item_row(w, 0, s.current);
    }
}

static void move_down(const MenuWindow& w) {
    if (w.visible == 0) return;
    TopMenuState& s = *w.state;
    colour_bar(w, w.normal);
    // Inside the window only the bar moves, and no item text has to be written again.
    if (s.cursor_row != w.visible - 1) {
        ++s.current;
        ++s.cursor_row;
    } else if (s.current == w.last) {
        s.cursor_row = s.current = s.first_visible = 0;
        write_visible_rows(w);
    } else {
        ++s.current;
        ++s.first_visible;
        scroll_rect(w.x + 2, w.y + 3, w.right - 2, w.bottom - 1, -1);
        write_item_row(w, w.visible - 1, s.current);
    }
}

// Steps common to both windows before a key is taken: bar, marks, date, the wait.
// false when the idle action ran instead.
static bool wait_in_window(const MenuWindow& w) {
    show_selection(w);
    draw_date(60, 1);
    // Set before each wait, so even a key without an action puts the idle action off by the full
    // idle_minutes.
    wait_start_minute = current_minute();
    return wait_for_key_or_idle() == 1;
}

static ScanCode read_menu_key() {
    // The wait only peeked at the key. It must be taken out here, or the next wait would end at
    // once on the same key.
    ScanCode key = key_read_scan();
    key_click();
    return key;
}

// ESC in the top window: 1 to quit.
static int confirm_quit() {
    if ((key_shift_state() & SHIFT_BIT_SHIFT) || shell_settings.quit_without_confirm) return 1;
    show_message(6, shell_settings.joke_mode ? sjis("やめると言うのか？[Y]/N") : sjis("翔嶺を終了しますか？[Y]/N"));
    ScanCode key = key_read_scan();
    // RETURN counts as yes. With any other key the 0 goes back to run_shell, whose redraw removes
    // the question.
    return key == SCAN_Y || key == SCAN_RETURN ? 1 : 0;
}

// Keys whose action is the same in both windows and ends the loop with 0 (an action
// that writes the batch file ends the program; it comes back only when nothing ran).
// editor_line is the line the editor opens the menu data file at. Returns true when
// the key was one of them.
static bool common_action(ScanCode key, int editor_line) {
    // Counts on consecutive scan codes: f.1 to f.10 become entries 0 to 9, and the SHIFT keys
    // below 10 to 19.
    if (key >= SCAN_F1 && key <= SCAN_F10) {
        run_entry(key - SCAN_F1, ENTRY_FUNCTION_KEY);
        return true;
    }
    if (key >= SCAN_SHIFT_F1 && key <= SCAN_SHIFT_F10) {
        run_entry(10 + key - SCAN_SHIFT_F1, ENTRY_FUNCTION_KEY);
        return true;
    }
    // CTRL+f.3 to CTRL+f.8 run tool_command 0 to 5; the switch below takes CTRL+f.1, f.2 and f.10.
    if (key >= SCAN_CTRL_F1 + 2 && key <= SCAN_CTRL_F1 + 7) {
        run_tool_command(shell_settings.tool_command[key - (SCAN_CTRL_F1 + 2)]);
        return true;
    }
    switch (key) {
    case SCAN_P:
        toggle_pause();
        return true;
    case SCAN_H:
    case SCAN_HELP:
        show_help();
        return true;
    case SCAN_E:
        // The 1 has the menu data file named after the editor command; CTRL+f.1 starts the editor
        // without it.
        launch_editor(editor_line, 1);
        return true;
    case SCAN_CTRL_F1:
        launch_editor(editor_line, 0);
        return true;
    case SCAN_F:
    case SCAN_CTRL_F1 + 1:
        launch_file_tool();
        return true;
    case SCAN_C:
        if (edit_colours() == 1) save_colour_file();
        return true;
    case SCAN_CTRL_F10:
        launch_finder();
        return true;
    default:
        return false;
    }
}

int top_menu_loop(int x, int y, int width, int rows, int last_item, TextColour normal_colour,
                  TextColour selection_colour) {
    MenuWindow w = make_window(x, y, width, rows, last_item, normal_colour, selection_colour, false,
                               &top_menu_state);
    draw_window(w);
    for (;;) {
        if (!wait_in_window(w)) return 0;
        const ScanCode key = read_menu_key();
        if (common_action(key, 1)) return 0;
        switch (key) {
        case SCAN_ESC:
            return confirm_quit();
        case SCAN_UP:
            move_up(w);
            break;
        case SCAN_DOWN:
            move_down(w);
            break;
        case SCAN_RETURN:
        case SCAN_RIGHT: {
            // Fills sub_items, which submenu_loop then shows. A top item without entries only
            // beeps, and the window stays as it is.
            const int last_sub = build_sub_menu(top_menu_state.current, shell_settings.submenu_width);
            if (last_sub < 0) {
                set_beep_delay(NO_SUBMENU_BEEP_DELAY);
                beep(NO_SUBMENU_BEEP_COUNT);
                break;
            }
            const ShellSettings& s = shell_settings;
            if (submenu_loop(s.submenu_x, s.submenu_y, s.submenu_width, s.submenu_rows, last_sub,
                             normal_colour, selection_colour) != 1)
                return 0;
            // The sub-menu's window is left; the top window is drawn over it.
            draw_window(w);
            break;
        }
        case SCAN_1:
        case SCAN_2:
        case SCAN_3:
        case SCAN_4:
        case SCAN_5:
            show_memo(key - SCAN_1);
            draw_window(w);
            break;
        default:
            break;
        }
    }
}

int submenu_loop(int x, int y, int width, int rows, int last_item, TextColour normal_colour,
                 TextColour selection_colour) {
    // Starts at the first item on each opening, unlike the top window, whose state outlives its
    // loop.
    TopMenuState state = {0, 0, 0};
    MenuWindow w = make_window(x, y, width, rows, last_item, normal_colour, selection_colour, true, &state);
    draw_window(w);
    for (;;) {
        if (!wait_in_window(w)) return 0;
        const ScanCode key = read_menu_key();
        // Reads an item before any key is judged, so the list must not be empty; top_menu_loop
        // opens no sub-menu when last_sub is below 0.
        if (common_action(key, menu_lines[sub_items[state.current].line_index].line_number)) return 0;
        switch (key) {
        case SCAN_ESC:
        case SCAN_LEFT:
            return 1;
        case SCAN_RETURN:
            // Comes back only when nothing ran, for instance after ESC at the parameter prompt; 0
            // then has the main screen redrawn.
            run_entry(state.current, ENTRY_SUB_ITEM);
            return 0;
        case SCAN_1:
        case SCAN_2:
        case SCAN_3:
        case SCAN_4:
        case SCAN_5:
            show_memo(key - SCAN_1);
            return 1;
        case SCAN_UP:
            move_up(w);
            break;
        case SCAN_DOWN:
            move_down(w);
            break;
        default:
            break;
        }
    }
}

int wait_for_key_or_idle() {
    const ShellSettings& s = shell_settings;
    for (;;) {
        draw_clock(72, 1);
        const int shift = key_shift_state();
        // SHIFT wins when both SHIFT and CTRL are held.
        draw_function_key_line(shift & SHIFT_BIT_SHIFT ? FKEYS_SHIFT : shift & SHIFT_BIT_CTRL ? FKEYS_CTRL : FKEYS_PLAIN);
        uint16_t key;
        if (key_peek(&key)) return 1;
        // Minutes wrap at the hour: a wait begun at minute 50 with idle_minutes 15 ends at minute
        // 5. The key test stands first, so a key already waiting wins over the idle action.
        if (s.idle_enabled && current_minute() == (wait_start_minute + s.idle_minutes) % 60) {
            idle_action();
            return 0;
        }
    }
}

// The dot screen's generator: any source of 0 to 32767 will do.
static uint32_t dot_seed = 1;
// The product wraps modulo 2^32, and the upper bits are used because the low ones repeat quickly.
// Seed 1 gives 16838 first.
static int next_random() {
    dot_seed = dot_seed * 1103515245u + 12345u;
    return static_cast<int>((dot_seed >> 16) & 0x7FFF);
}

static void dot_screen() {
    uint16_t key;
    while (!key_peek(&key)) {
        // The largest values are 638 and 398, so the 2 by 2 dot ends at 639 and 399 at most; 16838
        // gives x 327.
        const int x = next_random() * 638 / 32767;
        const int y = next_random() * 398 / 32767;
        const int colour = next_random() * 15 / 32767;
        plot_point(x, y, colour);
        plot_point(x + 1, y, colour);
        plot_point(x, y + 1, colour);
        plot_point(x + 1, y + 1, colour);
        scroll_graphics(1, 2, 1);
    }
    // The key only ends the dot screen; it is no menu command.
    key_read_scan();
}

void idle_action() {
    set_colour(7);
    console_puts("\033[0m");
    clear_screen(3);
    blank_text_rows();
    // A command beginning with 0 selects the dot screen and is not run.
    if (shell_settings.idle_command[0] == '0')
        dot_screen();
    else
        dos_run_command(shell_settings.idle_command);
    wait_start_minute = current_minute();
    clear_screen(3);
    // Sets the two console modes of init_screen again, in case the command changed them.
    console_puts("\033[>5h");
    console_puts("\033[>1h");
    draw_main_screen();
}

static void draw_main_background() {
    draw_screen_frame();
    draw_header_strip();
    draw_key_label_boxes();
    set_colour(normal_text_colour());
    // Padding to 40 columns overwrites what stood there before.
    printf_at(16, 1, "%-40s", shell_settings.header_text);
}

void draw_main_screen() {
    clear_screen(3);
    set_graphics_screen(3, 0, 0, 1);
    set_graphics_colours(0, 0, 0, 2);
    apply_palette();
    draw_main_background();
}

void redraw_main_screen() {
    clear_rect(1, 1, 80, 25);
    draw_main_background();
}
