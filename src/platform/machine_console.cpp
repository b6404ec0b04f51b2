// The console device: every byte a program writes to standard output passes here. It
// reads the escape sequences DOS knows, keeps the console bytes, writes text into text
// VRAM while the shell's screen is up and hands it to the host at other times; and the
// screen's hand-over between the shell and a host command.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/charset.h"
#include "platform/display.h"
#include "platform/host_console.h"
#include "platform/machine_internal.h"

namespace {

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

}  // namespace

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

namespace {

void blank_cells(Machine& m, int first, int count, uint16_t attr) {
    for (int i = first; i < first + count && i < VRAM_CELLS; i++) {
        m.text_char[i] = BLANK_CHAR;
        m.text_attr[i] = attr;
    }
}

// Console text lands in VRAM while the shell's screen is up and not lent to the host.
bool on_screen(const Machine& m) { return m.screen_up && !m.screen_lent; }

}  // namespace

// The shell draws its own screen again after a command: the host's screen, which
// showed the command's output, goes back to the shell.
void take_back_screen(Machine& m) {
    if (!m.screen_lent) return;
    m.screen_lent = 0;
    frontend_resume();
}

namespace {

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

void console_reset() {
    console = ConsoleState{};
    console.attribute = PLAIN_ATTR;
}

void console_cursor_set() { console.wrap_pending = false; }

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
