#include "platform/machine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/display.h"
#include "platform/charset.h"
#include "platform/host_console.h"

namespace {

Machine the_machine;
bool machine_ready = false;

// What the screen showed at the last key wait, as the front ends see it.
struct ShownScreen {
    uint16_t text_char[VRAM_CELLS], text_attr[VRAM_CELLS], palette[16];
    uint16_t cursor_offset;
    uint8_t cursor_shown, crt_mode, con_line_mode;
    uint32_t gfx_drawings;
    // The last wait found the screen as the wait before it had left it.
    bool settled = true;
};
ShownScreen shown_screen;

// Power-on palette: the machine's default colours, green * 256 + red * 16 + blue.
constexpr uint16_t POWER_ON_PALETTE[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                                           0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};

// DOS's own definitions of keys 21-28 (ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down).
constexpr uint8_t DEFAULT_KEY_DEFS[KEY_DEF_COUNT][KEY_DEF_SIZE] = {
    {0}, {0}, {0x1B, 0x50}, {0x7F}, {0x0B}, {0x08}, {0x0C}, {0x0A}};

constexpr uint16_t BLANK_CHAR = 0x0020;
constexpr uint16_t PLAIN_ATTR = 0x00E1;  // white, shown

// Console device state that DOS keeps to itself: the escape sequence being read, the
// lead byte of a double-byte character waiting for its second byte, the attribute of
// console text and a wrap owed after writing the last column.
struct ConsoleState {
    char sequence[32];
    int sequence_length;  // 0 = not inside an escape sequence
    uint8_t pending_lead;
    uint16_t attribute;
    bool wrap_pending;
};
ConsoleState console;

bool hires(const Machine& m) { return (m.crt_mode & 0x80) == 0; }

// Rows the console works in, from its line-mode byte.
int console_rows(const Machine& m) {
    if (hires(m)) return m.con_line_mode ? 31 : 25;
    return m.con_line_mode ? 25 : 20;
}

int scroll_last_row(const Machine& m) {
    int last = m.con_scroll_last;
    int rows = console_rows(m);
    return last < rows ? last : rows - 1;
}

// DOS shrinks the scroll range by one row while its function-key line is shown.
void update_scroll_range(Machine& m) {
    m.con_scroll_last = static_cast<uint8_t>(console_rows(m) - 1 - (m.con_fkey_line ? 1 : 0));
}

// The CRT line mode that goes with the console's line mode (int 18h 0Ah, AL).
void update_crt_line_mode(Machine& m) {
    if (hires(m))
        m.crt_line_mode = m.con_line_mode ? 0x10 : 0x00;
    else
        m.crt_line_mode = m.con_line_mode ? 0x00 : 0x01;
}

void blank_cells(Machine& m, int first, int count, uint16_t attr) {
    for (int i = first; i < first + count && i < VRAM_CELLS; i++) {
        m.text_char[i] = BLANK_CHAR;
        m.text_attr[i] = attr;
    }
}

// Console text lands in VRAM while the shell's screen is up and not lent to the host.
bool on_screen(const Machine& m) { return m.screen_up && !m.screen_lent; }

// The shell draws its own screen again after a command: the host's screen, which
// showed the command's output, goes back to the shell.
void take_back_screen(Machine& m) {
    if (!m.screen_lent) return;
    m.screen_lent = 0;
    frontend_resume();
}

void sync_hardware_cursor(Machine& m) {
    m.cursor_offset = static_cast<uint16_t>((m.con_cursor_row * VRAM_COLUMNS + m.con_cursor_col) * 2);
}

// Line feed at the console cursor: scrolls rows 0 to the end of the scroll range when
// the cursor is on its last row.
void console_line_feed(Machine& m) {
    int last = scroll_last_row(m);
    if (m.con_cursor_row == last) {
        std::memmove(m.text_char, m.text_char + VRAM_COLUMNS, sizeof(uint16_t) * VRAM_COLUMNS * last);
        std::memmove(m.text_attr, m.text_attr + VRAM_COLUMNS, sizeof(uint16_t) * VRAM_COLUMNS * last);
        blank_cells(m, last * VRAM_COLUMNS, VRAM_COLUMNS, console.attribute);
    } else if (m.con_cursor_row + 1 < console_rows(m)) {
        m.con_cursor_row++;
    }
}

void console_take_pending_wrap(Machine& m) {
    if (!console.wrap_pending) return;
    console.wrap_pending = false;
    m.con_cursor_col = 0;
    console_line_feed(m);
}

void console_advance(Machine& m) {
    if (m.con_cursor_col + 1 < VRAM_COLUMNS)
        m.con_cursor_col++;
    else
        console.wrap_pending = true;
}

void console_put_cell(Machine& m, uint16_t code) {
    console_take_pending_wrap(m);
    int cell = m.con_cursor_row * VRAM_COLUMNS + m.con_cursor_col;
    if (cell < VRAM_CELLS) {
        m.text_char[cell] = code;
        m.text_attr[cell] = console.attribute;
    }
    console_advance(m);
}

void console_put_double(Machine& m, uint8_t lead, uint8_t trail) {
    // A double-byte character is never split over two rows.
    if (m.con_cursor_col == VRAM_COLUMNS - 1 && !console.wrap_pending) {
        console_put_cell(m, BLANK_CHAR);
    }
    uint16_t jis = sjis_to_jis(lead, trail);
    uint16_t code = static_cast<uint16_t>(((jis & 0xFF) << 8) | (((jis >> 8) - 0x20) & 0xFF));
    console_put_cell(m, code);
    console_put_cell(m, static_cast<uint16_t>(code | 0x8000));
}

void console_clear(Machine& m) {
    blank_cells(m, 0, VRAM_CELLS, console.attribute);
    m.con_cursor_row = 0;
    m.con_cursor_col = 0;
    console.wrap_pending = false;
}

// Select graphic rendition in PC-9801 attribute bits: 30-37 colours (ANSI order turned
// into the G R B bits), 5 blink, 7 reverse, 4 underline, 8 secret.
void console_select_rendition(const int* params, int count) {
    static constexpr uint8_t GRB[8] = {0x00, 0x40, 0x80, 0xC0, 0x20, 0x60, 0xA0, 0xE0};
    if (count == 0) {
        console.attribute = PLAIN_ATTR;
        return;
    }
    for (int i = 0; i < count; i++) {
        int p = params[i];
        if (p == 0) {
            console.attribute = PLAIN_ATTR;
        } else if (p >= 30 && p <= 37) {
            console.attribute = static_cast<uint16_t>((console.attribute & 0x1F) | GRB[p - 30]);
        } else if (p == 5) {
            console.attribute |= 0x02;
        } else if (p == 7) {
            console.attribute |= 0x04;
        } else if (p == 4) {
            console.attribute |= 0x08;
        } else if (p == 8) {
            console.attribute &= static_cast<uint16_t>(~0x01);
        }
    }
}

// A "\033[>nh" or "\033[>nl" sequence: the console's function-key line, cursor and line
// mode. Shared by both routes of console text.
void console_private_mode(Machine& m, int n, bool set) {
    if (n == 1) {
        m.con_fkey_line = set ? 0 : 1;
        update_scroll_range(m);
    } else if (n == 5) {
        m.con_cursor_hidden = set ? 1 : 0;
        m.cursor_shown = set ? 0 : 1;
    } else if (n == 3) {
        m.con_line_mode = set ? 0 : 1;
        update_crt_line_mode(m);
        update_scroll_range(m);
        // From 25 lines to 20 the cursor may be below the last row: text would go on
        // there, out of sight, and line feeds would never scroll.
        if (m.con_cursor_row >= console_rows(m)) m.con_cursor_row = static_cast<uint8_t>(console_rows(m) - 1);
    }
}

// Parses the numeric parameters of a CSI sequence body ("12;3").
int sequence_params(const char* body, int length, int* params, int max) {
    int count = 0, value = 0;
    bool any = false;
    for (int i = 0; i < length; i++) {
        char c = body[i];
        if (c >= '0' && c <= '9') {
            if (value < 10000) value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (count < max) params[count++] = value;
            value = 0;
            any = true;
        }
    }
    if (any && count < max) params[count++] = value;
    return count;
}

// A complete escape sequence in console.sequence. Returns true when it is to be kept
// out of the host's text (the PC-9801-only ones, and every one while the screen is up,
// since the screen's own text then takes its effect).
bool console_sequence(Machine& m) {
    const char* s = console.sequence;
    int length = console.sequence_length;
    if (length < 2 || s[1] != '[') return on_screen(m);
    char final = s[length - 1];
    if (s[2] == '>' || s[2] == '?') {
        if (final == 'h' || final == 'l') {
            if (s[2] == '>') {
                int params[4];
                int count = sequence_params(s + 3, length - 4, params, 4);
                for (int i = 0; i < count; i++) console_private_mode(m, params[i], final == 'h');
                return true;
            }
        }
        return on_screen(m);
    }
    int params[8];
    int count = sequence_params(s + 2, length - 3, params, 8);
    if (final == 'J' && count == 1 && params[0] == 2) {
        // Clearing the screen is the shell drawing its own again, not text for the host.
        take_back_screen(m);
        // Both routes home the console cursor; on the screen the VRAM is cleared too.
        if (on_screen(m))
            console_clear(m);
        else {
            m.con_cursor_row = 0;
            m.con_cursor_col = 0;
            console.wrap_pending = false;
        }
        return on_screen(m);
    }
    if (final == 'm') {
        console_select_rendition(params, count);
        return on_screen(m);
    }
    if (!on_screen(m)) return false;
    int first = count > 0 ? params[0] : 0;
    int rows = console_rows(m);
    switch (final) {
    case 'H':
    case 'f': {
        int row = first > 0 ? first - 1 : 0;
        int col = count > 1 && params[1] > 0 ? params[1] - 1 : 0;
        m.con_cursor_row = static_cast<uint8_t>(row < rows ? row : rows - 1);
        m.con_cursor_col = static_cast<uint8_t>(col < VRAM_COLUMNS ? col : VRAM_COLUMNS - 1);
        console.wrap_pending = false;
        break;
    }
    case 'A': case 'B': case 'C': case 'D': {
        int n = first > 0 ? first : 1;
        int row = m.con_cursor_row, col = m.con_cursor_col;
        if (final == 'A') row -= n;
        if (final == 'B') row += n;
        if (final == 'C') col += n;
        if (final == 'D') col -= n;
        row = row < 0 ? 0 : (row >= rows ? rows - 1 : row);
        col = col < 0 ? 0 : (col >= VRAM_COLUMNS ? VRAM_COLUMNS - 1 : col);
        m.con_cursor_row = static_cast<uint8_t>(row);
        m.con_cursor_col = static_cast<uint8_t>(col);
        console.wrap_pending = false;
        break;
    }
    case 'J':
        if (first == 0) {
            int cell = m.con_cursor_row * VRAM_COLUMNS + m.con_cursor_col;
            blank_cells(m, cell, rows * VRAM_COLUMNS - cell, console.attribute);
        }
        break;
    case 'K': {
        int row_start = m.con_cursor_row * VRAM_COLUMNS;
        if (first == 0) blank_cells(m, row_start + m.con_cursor_col, VRAM_COLUMNS - m.con_cursor_col, console.attribute);
        if (first == 1) blank_cells(m, row_start, m.con_cursor_col + 1, console.attribute);
        if (first == 2) blank_cells(m, row_start, VRAM_COLUMNS, console.attribute);
        break;
    }
    default:
        break;
    }
    return true;
}

// One byte of text for the screen (not part of an escape sequence).
void console_screen_byte(Machine& m, uint8_t b) {
    if (console.pending_lead) {
        uint8_t lead = console.pending_lead;
        console.pending_lead = 0;
        if (b >= 0x40 && b != 0x7F) {
            console_put_double(m, lead, b);
            return;
        }
        console_put_cell(m, lead);
    }
    switch (b) {
    case '\n':  // the programs' line end: DOS's text mode writes CR LF
        console.wrap_pending = false;
        m.con_cursor_col = 0;
        console_line_feed(m);
        return;
    case '\r':
        console.wrap_pending = false;
        m.con_cursor_col = 0;
        return;
    case 0x08:
        console.wrap_pending = false;
        if (m.con_cursor_col > 0) m.con_cursor_col--;
        return;
    case '\t':
        console_take_pending_wrap(m);
        do {
            console_put_cell(m, BLANK_CHAR);
        } while (m.con_cursor_col % 8 != 0 && !console.wrap_pending);
        return;
    default:
        break;
    }
    if (b < 0x20) return;
    if (is_sjis_lead(b)) {
        console.pending_lead = b;
        return;
    }
    console_put_cell(m, b);
}

void ring_bell() {
    port_out(0x37, 0x06);
    port_out(0x37, 0x07);
}

}  // namespace

Machine& machine() {
    if (!machine_ready) machine_reset();
    return the_machine;
}

void machine_reset() {
    Machine& m = the_machine;
    // Before the first reset the record is still all zero, as the program was loaded:
    // its pages are left untouched until they are written.
    if (machine_ready) {
        const uint32_t drawings = m.gfx_drawings;
        std::memset(&m, 0, sizeof m);
        m.gfx_drawings = drawings + 1;
    }
    machine_ready = true;
    const char* hires_env = std::getenv("K8_HIRES");
    m.crt_mode = (hires_env && std::strcmp(hires_env, "1") == 0) ? 0x00 : 0x80;
    m.con_fkey_line = 1;
    m.con_line_mode = 1;
    update_scroll_range(m);
    update_crt_line_mode(m);
    m.cursor_shown = 1;
    for (int i = 0; i < VRAM_CELLS; i++) {
        m.text_char[i] = BLANK_CHAR;
        m.text_attr[i] = PLAIN_ATTR;
    }
    std::memcpy(m.palette, POWER_ON_PALETTE, sizeof m.palette);
    std::memcpy(m.key_defs, DEFAULT_KEY_DEFS, sizeof m.key_defs);
    console = ConsoleState{};
    console.attribute = PLAIN_ATTR;
    shown_screen = ShownScreen{};
}

uint8_t mem_read_byte(uint16_t segment, uint16_t offset) {
    Machine& m = machine();
    if (segment == SEG_BIOS) {
        if (offset == OFF_SHIFT_KEYS) return m.shift_keys;
        if (offset == OFF_CRT_MODE) return m.crt_mode;
        if (offset == OFF_BIOS_0458) return m.bios_0458;
    } else if (segment == SEG_CONSOLE) {
        if (offset == OFF_CON_CURSOR_ROW) return m.con_cursor_row;
        if (offset == OFF_CON_FKEY_LINE) return m.con_fkey_line;
        if (offset == OFF_CON_SCROLL_LAST) return m.con_scroll_last;
        if (offset == OFF_CON_LINE_MODE) return m.con_line_mode;
        if (offset == OFF_CON_CURSOR_COL) return m.con_cursor_col;
    }
    return 0;
}

void mem_write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    Machine& m = machine();
    if (segment == SEG_BIOS) {
        if (offset == OFF_SHIFT_KEYS) m.shift_keys = value;
        if (offset == OFF_CRT_MODE) m.crt_mode = value;
        if (offset == OFF_BIOS_0458) m.bios_0458 = value;
    } else if (segment == SEG_CONSOLE) {
        if (offset == OFF_CON_CURSOR_ROW || offset == OFF_CON_CURSOR_COL) console.wrap_pending = false;
        if (offset == OFF_CON_CURSOR_ROW) m.con_cursor_row = value;
        if (offset == OFF_CON_FKEY_LINE) m.con_fkey_line = value;
        if (offset == OFF_CON_SCROLL_LAST) m.con_scroll_last = value;
        if (offset == OFF_CON_LINE_MODE) m.con_line_mode = value;
        if (offset == OFF_CON_CURSOR_COL) m.con_cursor_col = value;
    }
}

namespace {

uint16_t* vram_cell(uint16_t segment, uint16_t offset) {
    if (offset % 2 != 0 || offset / 2 >= VRAM_CELLS) return nullptr;
    Machine& m = machine();
    if (segment == SEG_TEXT_CHAR || segment == SEG_TEXT_CHAR_HIRES) return &m.text_char[offset / 2];
    if (segment == SEG_TEXT_ATTR || segment == SEG_TEXT_ATTR_HIRES) return &m.text_attr[offset / 2];
    return nullptr;
}

uint16_t key_buffer_pop() {
    Machine& m = machine();
    uint16_t key = m.key_buffer[m.key_head];
    m.key_head = (m.key_head + 1) % KEY_BUFFER_SIZE;
    m.key_count--;
    return key;
}

// The DOS key number (21-28) of a scan code, or 0.
int key_number_of_scan(uint8_t scan) {
    if (scan >= SCAN_ROLL_UP && scan <= SCAN_DOWN) return KEY_DEF_FIRST + (scan - SCAN_ROLL_UP);
    return 0;
}

// Takes one key from the buffer into DOS's view of it: its definition's bytes for
// keys 21-28, else its character code. Returns the first byte, or -1 when the key
// gives nothing through DOS (an empty definition, or a key without a character).
int dos_take_key() {
    Machine& m = machine();
    uint16_t key = key_buffer_pop();
    int number = key_number_of_scan(static_cast<uint8_t>(key >> 8));
    if (number != 0) {
        const uint8_t* def = m.key_defs[number - KEY_DEF_FIRST];
        int length = 0;
        while (length < KEY_DEF_SIZE && def[length] != 0) length++;
        if (length == 0) return -1;
        std::memcpy(m.dos_pending, def, static_cast<size_t>(length));
        m.dos_pending_count = length;
        m.dos_pending_pos = 1;
        return def[0];
    }
    uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    return ch != 0 ? ch : -1;
}

int dos_pending_byte() {
    Machine& m = machine();
    if (m.dos_pending_pos >= m.dos_pending_count) return -1;
    return m.dos_pending[m.dos_pending_pos++];
}

}  // namespace

uint16_t vram_read(uint16_t segment, uint16_t offset) {
    uint16_t* cell = vram_cell(segment, offset);
    return cell ? *cell : 0;
}

void vram_write(uint16_t segment, uint16_t offset, uint16_t value) {
    take_back_screen(machine());
    uint16_t* cell = vram_cell(segment, offset);
    if (cell) *cell = value;
}

namespace {

// Takes the screen as it is now as the one shown; true when it differs from the last.
bool take_shown_screen() {
    const Machine& m = machine();
    ShownScreen& s = shown_screen;
    bool same = s.gfx_drawings == m.gfx_drawings && s.cursor_offset == m.cursor_offset &&
                s.cursor_shown == m.cursor_shown && s.crt_mode == m.crt_mode &&
                s.con_line_mode == m.con_line_mode &&
                std::memcmp(s.text_char, m.text_char, sizeof s.text_char) == 0 &&
                std::memcmp(s.text_attr, m.text_attr, sizeof s.text_attr) == 0 &&
                std::memcmp(s.palette, m.palette, sizeof s.palette) == 0;
    if (same) return false;
    std::memcpy(s.text_char, m.text_char, sizeof s.text_char);
    std::memcpy(s.text_attr, m.text_attr, sizeof s.text_attr);
    std::memcpy(s.palette, m.palette, sizeof s.palette);
    s.cursor_offset = m.cursor_offset;
    s.cursor_shown = m.cursor_shown;
    s.crt_mode = m.crt_mode;
    s.con_line_mode = m.con_line_mode;
    s.gfx_drawings = m.gfx_drawings;
    return true;
}

// Milliseconds until the shown clock's next second begins, and a little more, so
// that the clock read on waking shows the new second.
int until_next_second() {
    // The headless driver never blocks: any figure will do for its virtual clock.
    if (frontend_clock() >= 0) return 1000;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int>((1000000000L - now.tv_nsec + 999999) / 1000000) + 1;
}

// A wait for a key: the screen as it is now counts as shown.
void blocking_wait() {
    take_shown_screen();
    shown_screen.settled = true;
    frontend_wait_input(-1);
}

}  // namespace

int key_wait_timeout() {
    bool changed = take_shown_screen();
    bool was_settled = shown_screen.settled;
    shown_screen.settled = !changed;
    if (!changed) return until_next_second();
    // One look without waiting tells a single change (the clock's second, a key's
    // answer) from a screen that changes on every pass (an animation).
    return was_settled ? 0 : 50;
}

uint16_t bios_key_wait() {
    while (machine().key_count == 0) blocking_wait();
    return key_buffer_pop();
}

int bios_key_sense(uint16_t* key) {
    Machine& m = machine();
    if (m.key_count == 0) frontend_wait_input(key_wait_timeout());
    if (m.key_count == 0) return 0;
    *key = m.key_buffer[m.key_head];
    return 1;
}

uint8_t bios_shift_state() { return machine().shift_keys; }

void crt_set_line_mode(uint8_t mode) { machine().crt_line_mode = mode; }

void crt_display_start(uint16_t offset) { machine().crt_display_start = offset; }

void crt_cursor_blink(uint8_t steady) { machine().cursor_steady = steady ? 1 : 0; }

void crt_cursor_show() { machine().cursor_shown = 1; }

void crt_cursor_hide() { machine().cursor_shown = 0; }

void crt_cursor_place(uint16_t offset) { machine().cursor_offset = offset; }

// Function 2Ah tunes the display timing of some models after a mode change; the
// virtual display has no timing to tune.
void crt_function_2a(uint8_t) {}

int key_buffer_push(uint16_t key) {
    Machine& m = machine();
    if (m.key_count >= KEY_BUFFER_SIZE) return 0;
    m.key_buffer[(m.key_head + m.key_count) % KEY_BUFFER_SIZE] = key;
    m.key_count++;
    return 1;
}

int dos_direct_input() {
    int b = dos_pending_byte();
    if (b >= 0) return b;
    Machine& m = machine();
    if (m.key_count == 0) frontend_wait_input(key_wait_timeout());
    while (m.key_count > 0) {
        b = dos_take_key();
        if (b >= 0) return b;
    }
    return 0;
}

int dos_char_input() {
    int b = dos_pending_byte();
    if (b >= 0) return b;
    for (;;) {
        while (machine().key_count == 0) blocking_wait();
        b = dos_take_key();
        if (b >= 0) return b;
    }
}

void dos_key_def_read(int key_number, uint8_t out[KEY_DEF_SIZE]) {
    if (key_number < KEY_DEF_FIRST || key_number >= KEY_DEF_FIRST + KEY_DEF_COUNT) {
        std::memset(out, 0, KEY_DEF_SIZE);
        return;
    }
    std::memcpy(out, machine().key_defs[key_number - KEY_DEF_FIRST], KEY_DEF_SIZE);
}

void dos_key_def_write(int key_number, const uint8_t in[KEY_DEF_SIZE]) {
    if (key_number < KEY_DEF_FIRST || key_number >= KEY_DEF_FIRST + KEY_DEF_COUNT) return;
    std::memcpy(machine().key_defs[key_number - KEY_DEF_FIRST], in, KEY_DEF_SIZE);
}

void console_write(const char* bytes, size_t count) {
    Machine& m = machine();
    std::string host;
    for (size_t i = 0; i < count; i++) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (console.sequence_length > 0) {
            if (console.sequence_length < static_cast<int>(sizeof console.sequence))
                console.sequence[console.sequence_length++] = static_cast<char>(b);
            bool complete;
            if (console.sequence_length == 2)
                complete = b != '[';  // ESC and one character (ESC = and the like)
            else
                complete = b >= 0x40 && b <= 0x7E;
            if (!complete && console.sequence_length < static_cast<int>(sizeof console.sequence)) continue;
            bool keep_out = console_sequence(m);
            if (!keep_out) host.append(console.sequence, static_cast<size_t>(console.sequence_length));
            console.sequence_length = 0;
            continue;
        }
        if (b == 0x1B) {
            console.sequence[0] = 0x1B;
            console.sequence_length = 1;
            continue;
        }
        if (b == 0x07 && !console.pending_lead) {
            ring_bell();
            continue;
        }
        if (on_screen(m)) {
            console_screen_byte(m, b);
            sync_hardware_cursor(m);
        } else {
            host.push_back(static_cast<char>(b));
        }
    }
    if (!host.empty()) host_console_write(host.data(), host.size());
}

void console_puts(const char* text) { console_write(text, std::strlen(text)); }

int console_printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return length;
    if (static_cast<size_t>(length) < sizeof small) {
        console_write(small, static_cast<size_t>(length));
        return length;
    }
    std::string big(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    console_write(big.data(), static_cast<size_t>(length));
    return length;
}

void console_flush() { host_console_flush(); }

void display_open() {
    // Text still on its way to the host belongs above the screen that comes up now.
    host_console_flush();
    machine().screen_up = 1;
    machine().screen_lent = 0;
    frontend_display_open();
}

void display_close() {
    machine().screen_up = 0;
    machine().screen_lent = 0;
    frontend_display_close();
}

void display_lend() {
    Machine& m = machine();
    host_console_flush();
    if (!m.screen_up || m.screen_lent) return;
    m.screen_lent = 1;
    frontend_suspend();
}

void port_out(uint16_t port, uint8_t value) {
    if (port != 0x37) return;
    Machine& m = machine();
    if (value == 0x06) {
        bool was_on = m.buzzer_on;
        m.buzzer_on = 1;
        m.beeps++;
        // A beep loop switches the buzzer on while it sounds already; one sound then.
        if (!was_on) frontend_beep();
    } else if (value == 0x07) {
        m.buzzer_on = 0;
    }
}

void buzzer_click() {
    machine().beeps++;
    frontend_click();
}

void clock_now(ClockTime* out) {
    long long virtual_now = frontend_clock();
    time_t now = static_cast<time_t>(virtual_now);
    if (virtual_now < 0) {
        // The same clock as the key wait's: time() may still show the second before
        // for a moment after the wait has seen the new one begin.
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    // Converted once a second: a waiting loop reads the clock on every pass.
    static time_t converted = -1;
    static struct tm local;
    if (now != converted) {
        localtime_r(&now, &local);
        converted = now;
    }
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->weekday = local.tm_wday;
}

// The ROM graphics services: a drawing layer of our own over the graphics plane.
namespace {

bool eight_colours_only = false;

uint16_t block_word(const uint8_t* block, int offset) {
    return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

// Coordinates are signed words, so that shapes reaching past an edge are clipped.
int block_coordinate(const uint8_t* block, int offset) {
    return static_cast<int16_t>(block_word(block, offset));
}

// Palette numbers the plane keeps: 8-colour mode keeps three bits.
uint8_t plane_colour(int colour) {
    return static_cast<uint8_t>(colour & (machine().gfx_palette_mode == 2 ? 0x0F : 0x07));
}

void put_pixel(int x, int y, uint8_t colour) {
    if (x < 0 || x >= GFX_WIDTH || y < 0 || y >= GFX_HEIGHT) return;
    machine().gfx[y][x] = colour;
}

// A line pattern of 16 bits, most significant first, running on from pixel to pixel;
// a solid line is the pattern FFFFh.
struct LinePen {
    uint8_t colour;
    uint16_t pattern;
    int step;
};

void pen_pixel(LinePen& pen, int x, int y) {
    if (pen.pattern & (0x8000 >> (pen.step % 16))) put_pixel(x, y, pen.colour);
    pen.step++;
}

// Bresenham, both end points drawn.
void draw_segment(LinePen& pen, int x1, int y1, int x2, int y2) {
    int dx = x2 > x1 ? x2 - x1 : x1 - x2;
    int dy = y2 > y1 ? y2 - y1 : y1 - y2;
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int error = dx - dy;
    int x = x1, y = y1;
    for (;;) {
        pen_pixel(pen, x, y);
        if (x == x2 && y == y2) break;
        int twice = 2 * error;
        if (twice > -dy) {
            error -= dy;
            x += sx;
        }
        if (twice < dx) {
            error += dx;
            y += sy;
        }
    }
}

// The outline clockwise from the top-left corner, every pixel once, so that a
// pattern runs on around the corners.
void fill_box(int left, int top, int right, int bottom, uint8_t colour);

void draw_box_outline(LinePen& pen, int left, int top, int right, int bottom) {
    if (pen.pattern == 0xFFFF) {
        // A solid outline: its four sides as runs.
        fill_box(left, top, right, top, pen.colour);
        fill_box(left, bottom, right, bottom, pen.colour);
        fill_box(left, top, left, bottom, pen.colour);
        fill_box(right, top, right, bottom, pen.colour);
        return;
    }
    for (int x = left; x <= right; x++) pen_pixel(pen, x, top);
    if (bottom == top) return;
    for (int y = top + 1; y <= bottom; y++) pen_pixel(pen, right, y);
    if (right == left) return;
    for (int x = right - 1; x >= left; x--) pen_pixel(pen, x, bottom);
    for (int y = bottom - 1; y > top; y--) pen_pixel(pen, left, y);
}

void fill_box(int left, int top, int right, int bottom, uint8_t colour) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right >= GFX_WIDTH) right = GFX_WIDTH - 1;
    if (bottom >= GFX_HEIGHT) bottom = GFX_HEIGHT - 1;
    if (left > right) return;
    Machine& m = machine();
    for (int y = top; y <= bottom; y++) std::memset(&m.gfx[y][left], colour, static_cast<size_t>(right - left + 1));
}

void service_gline(const uint8_t* block) {
    int x1 = block_coordinate(block, 0), y1 = block_coordinate(block, 2);
    int x2 = block_coordinate(block, 4), y2 = block_coordinate(block, 6);
    uint8_t colour = plane_colour(block[8]);
    uint8_t kind = block[9];
    uint8_t style = block[10];
    LinePen pen{colour, 0xFFFF, 0};
    if (style == 1 && kind != 2) pen.pattern = block_word(block, 11);
    if (kind == 0) {
        draw_segment(pen, x1, y1, x2, y2);
        return;
    }
    int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    if (kind == 2) {
        // A filled box: the inside in the fill colour (switch 1) or the line colour,
        // the outline in the line colour.
        uint8_t fill = style == 1 ? plane_colour(block[11]) : colour;
        fill_box(left, top, right, bottom, fill);
    }
    if (kind == 1 || kind == 2) draw_box_outline(pen, left, top, right, bottom);
}

// One row moved left by `left` pixels (right when negative), colour 0 coming in;
// dst may be src.
void shift_row(uint8_t* dst, const uint8_t* src, int left) {
    if (left >= 0) {
        std::memmove(dst, src + left, static_cast<size_t>(GFX_WIDTH - left));
        std::memset(dst + GFX_WIDTH - left, 0, static_cast<size_t>(left));
    } else {
        std::memmove(dst - left, src, static_cast<size_t>(GFX_WIDTH + left));
        std::memset(dst, 0, static_cast<size_t>(-left));
    }
}

// The plane moves up by `up` rows and left by `left` pixels; what comes in at the
// bottom and right is colour 0 when clearing, else what went out at the other side.
// Whole rows and runs of a row are moved: the dot screen scrolls 20 times a second.
void service_groll(int up, int left, bool clear) {
    Machine& m = machine();
    if (clear) {
        if (up <= -GFX_HEIGHT || up >= GFX_HEIGHT || left <= -GFX_WIDTH || left >= GFX_WIDTH) {
            std::memset(m.gfx, 0, sizeof m.gfx);
            return;
        }
        // In place, in the order that reads each row before it is written over.
        for (int k = 0; k < GFX_HEIGHT; k++) {
            int y = up >= 0 ? k : GFX_HEIGHT - 1 - k;
            int from = y + up;
            if (from < 0 || from >= GFX_HEIGHT)
                std::memset(m.gfx[y], 0, GFX_WIDTH);
            else
                shift_row(m.gfx[y], m.gfx[from], left);
        }
        return;
    }
    int rows = ((up % GFX_HEIGHT) + GFX_HEIGHT) % GFX_HEIGHT;
    int columns = ((left % GFX_WIDTH) + GFX_WIDTH) % GFX_WIDTH;
    if (rows != 0) {
        static uint8_t moved[GFX_HEIGHT][GFX_WIDTH];
        const size_t row_bytes = sizeof m.gfx[0];
        std::memcpy(moved, m.gfx[rows], row_bytes * static_cast<size_t>(GFX_HEIGHT - rows));
        std::memcpy(moved[GFX_HEIGHT - rows], m.gfx, row_bytes * static_cast<size_t>(rows));
        std::memcpy(m.gfx, moved, sizeof moved);
    }
    if (columns != 0)
        for (auto& row : m.gfx) std::rotate(row, row + columns, row + GFX_WIDTH);
}

bool plane_is_clear(const Machine& m) {
    static const uint8_t clear_row[GFX_WIDTH] = {};
    for (const auto& row : m.gfx)
        if (std::memcmp(row, clear_row, sizeof clear_row) != 0) return false;
    return true;
}

}  // namespace

void machine_set_eight_colours_only(int only) { eight_colours_only = only != 0; }

uint16_t lio_service(int service, const uint8_t* block, int mode) {
    Machine& m = machine();
    if (service != 0x0F) take_back_screen(m);  // every service but GPOINT2 draws
    switch (service) {
    case 0x00:  // GINIT: 8 colours in ROM table mode; the interrupt 1Dh services have 16
        m.gfx_palette_mode = mode == 1 ? 2 : 0;
        return 0;
    case 0x01:  // GSCREEN
        m.gfx_screen_mode = block[0];
        return 0;
    case 0x03:  // GCOLOR1: only the palette mode changes what this plane keeps
        if (mode == 0) m.gfx_palette_mode = (block[4] == 2 && !eight_colours_only) ? 2 : 0;
        return 0;
    case 0x04:  // GCOLOR2
        m.palette[block[0] & 0x0F] = block_word(block, 1) & 0x0FFF;
        return 0;
    case 0x05:  // GCLS
        // Start-up clears the plane twice; a clear plane is left as it is, untouched.
        if (!plane_is_clear(m)) std::memset(m.gfx, 0, sizeof m.gfx);
        m.gfx_drawings++;
        return 0;
    case 0x06: {  // GPSET
        int x = block_coordinate(block, 0), y = block_coordinate(block, 2);
        uint8_t colour = plane_colour(block[4]);
        if (x >= 0 && x < GFX_WIDTH && y >= 0 && y < GFX_HEIGHT && m.gfx[y][x] != colour) {
            m.gfx[y][x] = colour;
            m.gfx_drawings++;
        }
        return 0;
    }
    case 0x07:  // GLINE
        service_gline(block);
        m.gfx_drawings++;
        return 0;
    case 0x0E:  // GROLL
        service_groll(block_coordinate(block, 0), block_coordinate(block, 2), block[4] == 1);
        m.gfx_drawings++;
        return 0;
    case 0x0F: {  // GPOINT2: FFFFh for a point off the plane
        int x = block_coordinate(block, 0), y = block_coordinate(block, 2);
        if (x < 0 || x >= GFX_WIDTH || y < 0 || y >= GFX_HEIGHT) return 0xFFFF;
        return m.gfx[y][x];
    }
    default:
        // Function 13h and the services the programs never call change nothing here.
        return 0;
    }
}
