#include "ui/services.h"

#include <cstdio>

#include "graphics/frames.h"
#include "platform/charset.h"
#include "screen/keyboard.h"
#include "ui/colour_model.h"
#include "ui/settings.h"

namespace {

constexpr uint16_t PORT_SYSTEM = 0x37;
constexpr uint8_t BUZZER_ON = 0x06, BUZZER_OFF = 0x07;

constexpr int FKEY_ROW = 25;
constexpr int FKEY_LABEL_COLUMNS = 6;

uint16_t beep_delay = 0;

int screen_rows() { return screen_state.rows ? screen_state.rows : 25; }

uint16_t cell_offset(int col0, int row0) { return static_cast<uint16_t>(row0 * 160 + col0 * 2); }

// Half-width characters of the double-byte set (JIS rows 29h-2Bh) take one cell.
bool is_half_width_row(uint8_t jis_row) { return jis_row >= 0x29 && jis_row <= 0x2B; }

// Writes the text from (col, row) over at most columns cells; returns the cells used.
// Nothing lands left of column 1, right of column 80 or past the given width.
int put_cells(int col, int row, const char* text, int columns) {
    if (row < 1 || row > screen_rows()) return 0;
    const uint16_t plane = screen_state.char_plane;
    int used = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p && *p != '\n' && used < columns;) {
        const int c = col + used;
        if (!is_sjis_lead(*p)) {
            if (c >= 1 && c <= SCREEN_COLUMNS) vram_write(plane, cell_offset(c - 1, row - 1), *p);
            ++p;
            ++used;
            continue;
        }
        if (!p[1]) break;  // a lead byte cut off at the end has no character
        const uint16_t jis = sjis_to_jis(p[0], p[1]);
        const uint8_t j1 = static_cast<uint8_t>(jis >> 8), j2 = static_cast<uint8_t>(jis);
        const uint16_t left = static_cast<uint16_t>((j2 << 8) | static_cast<uint8_t>(j1 - 0x20));
        const int width = is_half_width_row(j1) ? 1 : 2;
        if (used + width > columns || c + width - 1 > SCREEN_COLUMNS) break;
        if (c >= 1) vram_write(plane, cell_offset(c - 1, row - 1), left);
        if (width == 2 && c + 1 >= 1) vram_write(plane, cell_offset(c, row - 1), static_cast<uint16_t>(left + 0x8000));
        p += 2;
        used += width;
    }
    return used;
}

// A busy wait of the given number of iterations: at most 65535 steps of a counter, well
// under a millisecond on the host, so the buzzer's on and off writes keep their order
// and spacing without holding the program up.
void busy_wait(uint16_t iterations) {
    volatile uint16_t counter = 0;
    while (counter != iterations) counter = static_cast<uint16_t>(counter + 1);
}

const char* const HELP_LINES[17] = {
    "",
    "●「翔嶺」 Version 1.02",
    "",
    "　【キー操作】",
    "  [↑]/[↓]    :カーソル移動",
    "  [←]/[→]    :TOPメニュー ←→ SUBメニューの切り替え",
    "  [RET]        :SUBメニューに切り替え or プログラム実行",
    "  [ESC]        :「翔嶺」の終了",
    "  [1]～[5]     :メモ画面#1～#5を表示",
    "  [P]          :ポーズモードの変更",
    "  [C]          :画面表示色のカスタマイズ",
    "  [E]          :メニューデータファイルの編集",
    "  [F]          :ファイル管理ツール起動",
    "  [HELP]       :この画面を表示",
    "",
    "",
    "　　　　　　　　　　　　　　　　　　　　　　　　　　HIT ANY KEY!!  ",
};

}  // namespace

void format_date(const ClockTime& t, char out[11]) {
    // Each field is kept to its width, so the text always fits its cells.
    std::snprintf(out, 11, "%04u-%02u-%02u", static_cast<unsigned>(t.year) % 10000u,
                  static_cast<unsigned>(t.month) % 100u, static_cast<unsigned>(t.day) % 100u);
}

void format_clock(const ClockTime& t, char out[9]) {
    std::snprintf(out, 9, "%02u:%02u:%02u", static_cast<unsigned>(t.hour) % 100u,
                  static_cast<unsigned>(t.minute) % 100u, static_cast<unsigned>(t.second) % 100u);
}

void draw_date(int col, int row) {
    ClockTime t;
    clock_now(&t);
    char text[11];
    format_date(t, text);
    fill_attributes(ATTR_CLOCK, row - 1, col - 2, 12);
    vram_put_string(col, row, text);
}

void draw_clock(int col, int row) {
    ClockTime t;
    clock_now(&t);
    // A waiting menu draws the clock on every pass; its text changes once a second.
    static ClockTime formatted{-1, -1, -1, -1, -1, -1, -1};
    static char text[9];
    if (t.second != formatted.second || t.minute != formatted.minute || t.hour != formatted.hour) {
        format_clock(t, text);
        formatted = t;
    }
    fill_attributes(ATTR_CLOCK, row - 1, col - 2, 10);
    vram_put_string(col, row, text);
}

int current_minute() {
    ClockTime t;
    clock_now(&t);
    return t.minute;
}

void draw_function_key_line(int shift_state) {
    static const uint8_t ATTRIBUTES[3] = {ATTR_FKEYS_PLAIN, ATTR_FKEYS_SHIFT, ATTR_FKEYS_CTRL};
    if (shift_state < FKEYS_PLAIN || shift_state > FKEYS_CTRL) return;
    const FunctionKeyEntry* keys = shell_settings.function_keys + shift_state * 10;
    for (int n = 1; n <= 10; ++n) {
        const int col = n <= 5 ? 7 * n - 2 : 7 * n + 1;
        // A label shorter than its six columns is filled out with blanks, so nothing of
        // another shift state's label stays behind.
        const int used = put_cells(col, FKEY_ROW, keys[n - 1].label, FKEY_LABEL_COLUMNS);
        put_cells(col + used, FKEY_ROW, "      ", FKEY_LABEL_COLUMNS - used);
    }
    fill_attributes(ATTRIBUTES[shift_state], FKEY_ROW - 1, 0, SCREEN_COLUMNS);
}

void vram_put_string(int col, int row, const char* text) { put_cells(col, row, text, SCREEN_COLUMNS); }

void fill_attributes(uint8_t attribute, int row, int col, int count) {
    const long screen_cells = static_cast<long>(screen_rows()) * SCREEN_COLUMNS;
    long first = static_cast<long>(row) * SCREEN_COLUMNS + col;
    long end = first + count;
    if (first < 0) first = 0;
    if (end > screen_cells) end = screen_cells;
    for (long cell = first; cell < end; ++cell) {
        const uint16_t offset = static_cast<uint16_t>(cell * 2);
        // The attribute is the low byte of the cell; the high byte is left as it is.
        const uint16_t word = vram_read(screen_state.attr_plane, offset);
        vram_write(screen_state.attr_plane, offset, static_cast<uint16_t>((word & 0xFF00) | attribute));
    }
}

void blank_text_rows() {
    for (int cell = SCREEN_COLUMNS; cell < 24 * SCREEN_COLUMNS; ++cell) {
        const uint16_t offset = static_cast<uint16_t>(cell * 2);
        vram_write(screen_state.char_plane, offset, vram_read(screen_state.char_plane, offset) & 0xFF00);
    }
    fill_attributes(ATTR_CLOCK, 1, 0, 23 * SCREEN_COLUMNS);
}

uint16_t set_beep_delay(uint16_t delay) {
    const uint16_t old = beep_delay;
    beep_delay = delay;
    return old;
}

void beep(int count) {
    if (count <= 0) return;
    // The buzzer is held on for the count periods and switched off once at the end.
    // Toggled every half-period, the host's buzzer would sound each period as a bell
    // of its own (five for a key click); its sound has no pitch to make that way.
    port_out(PORT_SYSTEM, BUZZER_ON);
    if (beep_delay != 0)
        for (int i = 0; i < 2 * count; ++i) busy_wait(beep_delay);
    port_out(PORT_SYSTEM, BUZZER_OFF);
}

void key_click() {
    if (shell_settings.click_enabled != 1) return;
    // The delay stays set as the click's beep leaves it; the sound is the machine's
    // tick, which no front end turns into a bell.
    set_beep_delay(CLICK_DELAY);
    buzzer_click();
}

void show_message(TextColour colour, const char* text) {
    set_beep_delay(MESSAGE_BEEP_DELAY);
    beep(1);
    open_message_frame(0);
    set_colour(colour);
    window_locate(4, 3);
    // The text is never taken as a format: a per-cent sign in it is shown as it is.
    window_printf("%s", text);
}

void show_message_and_wait(TextColour colour, const char* text) {
    show_message(colour, text);
    window_locate(46, 4);
    window_printf("Hit any key!!");
    key_read_scan();
    clear_window();
    draw_shell_screen();
}

void toggle_pause() {
    ShellSettings& s = shell_settings;
    const char* message;
    if (s.pause_mode == 1) {
        s.pause_mode = 0;
        message = s.joke_mode ? sjis("PAUSEを<OFF>にするとはやるな！") : sjis("PAUSEを<OFF>にしました。");
    } else {
        s.pause_mode = 1;
        message = s.joke_mode ? sjis("PAUSEを<ON>にするとはこしゃくな！") : sjis("PAUSEを<ON>にしました。");
    }
    show_message_and_wait(6, message);
}

void show_help() {
    set_colour(normal_text_colour());
    clear_rect(4, 4, 77, 22);
    draw_list_box(4, 4, 17, 70, PAL_MEMO_1 + 1);
    for (int i = 0; i < 17; ++i) {
        set_colour(memo_text_colour());
        locate(6, 5 + i);
        put_string(sjis(HELP_LINES[i]));
    }
    key_read_scan();
}

void set_line_mode(int lines) {
    if (lines == 20) console_puts("\033[>3h");
    else if (lines == 25) console_puts("\033[>3l");
}

void flush_keyboard() {
    // Only the keys the keyboard buffer already holds are dropped: asking the front end
    // for more would wait for host input (and end a headless run whose key script is
    // used up) on the way out of the program.
    uint16_t key;
    while (machine().key_count > 0 && key_peek(&key)) key_read_scan();
}

void open_message_frame(TextColour colour) {
    set_window(10, 10, 69, 14);
    set_colour(colour);
    clear_window();
    draw_frame_panel_cells(10, 10, 69, 14);
}

namespace {

void (*main_screen_drawing)() = nullptr;

}  // namespace

void set_main_screen_drawing(void (*draw)()) { main_screen_drawing = draw; }

void draw_shell_screen() {
    if (main_screen_drawing) main_screen_drawing();
}
