/*
 * Draws text by writing character and attribute words into the two text VRAM planes, with
 * screen_state holding the colour, the cursors and the writing window. Text goes through
 * write_byte, which joins Shift-JIS pairs, obeys control codes, wraps and scrolls; a Writer tells
 * it whether to work on the whole screen or in the window. The rectangle functions take 1-based
 * inclusive coordinates, while cursors and window edges are stored from 0. screen_start notes the
 * console settings that screen_end later puts back.
 */
#include "screen/text_screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/machine.h"

// Gives usable values before screen_start has run: attribute 0xE1, which reads back as colour 7,
// and a window over the whole 25-row screen.
ScreenState screen_state = [] {
    ScreenState s{};
    s.char_plane = SEG_TEXT_CHAR;
    s.attr_plane = SEG_TEXT_ATTR;
    s.rows = 25;
    s.tab_width = 8;
    s.attribute = 0xE1;
    s.cursor_mode = 2;
    s.default_cursor_mode = 2;
    s.window = TextWindowState{0, 0, SCREEN_COLUMNS - 1, 24, 0, 0, 0, 0};
    return s;
}();

namespace {

constexpr uint16_t BLANK = 0x20;

// Takes 0-based positions; a row is 80 cells of 2 bytes, so column 4 of row 2 is at 328. The same
// offset serves both planes.
uint16_t cell_offset(int col, int row) { return static_cast<uint16_t>(row * 160 + col * 2); }

void write_cell(uint16_t offset, uint16_t word, uint16_t attribute) {
    vram_write(screen_state.char_plane, offset, word);
    vram_write(screen_state.attr_plane, offset, attribute);
}

// A rectangle cut down to the screen; empty when nothing of it is on the screen.
struct Clip {
    int x1, y1, x2, y2;
    bool empty() const { return x2 < x1 || y2 < y1; }
};

Clip clip_to_screen(int x1, int y1, int x2, int y2) {
    return Clip{std::max(x1, 1), std::max(y1, 1), std::min(x2, SCREEN_COLUMNS),
                std::min(y2, static_cast<int>(screen_state.rows))};
}

// write_byte moves just the fields in screen_state. This brings the visible cursor and the
// console's own record of it into line, once after a whole string.
void cursor_sync() {
    ScreenState& s = screen_state;
    crt_cursor_place(s.cursor_cell);
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_COL, static_cast<uint8_t>(s.cursor_col));
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_ROW, static_cast<uint8_t>(s.cursor_row));
}

// The absolute writer and the window writer share one algorithm; this names the edges
// and the cursor fields the algorithm works on.
struct Writer {
    // The pointers lead into screen_state, so the cursor, a pending wrap and a held lead byte
    // outlast the Writer. A double-byte character may therefore arrive in two separate put_char
    // calls.
    int left, right, bottom;  // 0-based screen column / row
    uint16_t* col;
    uint16_t* row;
    uint16_t* cell;
    uint16_t* wrap;
    uint16_t* lead;
    bool window;
};

Writer absolute_writer() {
    ScreenState& s = screen_state;
    return Writer{0, SCREEN_COLUMNS - 1, s.rows - 1, &s.cursor_col, &s.cursor_row,
                  &s.cursor_cell, &s.wrap_pending, &s.lead_byte, false};
}

Writer window_writer() {
    ScreenState& s = screen_state;
    TextWindowState& w = s.window;
    return Writer{w.left, w.right, w.bottom, &w.cursor_col, &w.cursor_row, &w.cursor_cell,
                  &w.wrap_pending, &s.window_lead_byte, true};
}

// Rows 2 to last up one row, the last row blank in the current attribute.
void scroll_whole_screen() {
    ScreenState& s = screen_state;
    const int rows = s.rows;
    // Ascending order matters: a row is copied up before the row below it is written over it.
    for (int off = 0; off < (rows - 1) * 160; off += 2) {
        vram_write(s.char_plane, static_cast<uint16_t>(off),
                   vram_read(s.char_plane, static_cast<uint16_t>(off + 160)));
        vram_write(s.attr_plane, static_cast<uint16_t>(off),
                   vram_read(s.attr_plane, static_cast<uint16_t>(off + 160)));
    }
    for (int c = 0; c < SCREEN_COLUMNS; ++c) write_cell(cell_offset(c, rows - 1), BLANK, s.attribute);
    s.cursor_col = 0;
    s.cursor_row = static_cast<uint16_t>(rows - 1);
    s.cursor_cell = cell_offset(0, rows - 1);
    s.wrap_pending = 0;
}

void scroll_window() {
    TextWindowState& w = screen_state.window;
    // The edges count from 0 and move_rect from 1, hence the added ones. In a window one row high
    // the source is empty, so nothing moves and the row is just cleared.
    move_rect(w.left + 1, w.top + 2, w.right + 1, w.bottom + 1, w.left + 1, w.top + 1);
    clear_rect(w.left + 1, w.bottom + 1, w.right + 1, w.bottom + 1);
    w.cursor_col = w.left;
    w.cursor_row = w.bottom;
    w.cursor_cell = cell_offset(w.left, w.bottom);
    w.wrap_pending = 0;
}

void scroll(const Writer& w) {
    if (w.window) scroll_window();
    else scroll_whole_screen();
}

void set_position(const Writer& w, int col, int row) {
    *w.col = static_cast<uint16_t>(col);
    *w.row = static_cast<uint16_t>(row);
    *w.cell = cell_offset(col, row);
}

// Also takes the cursor back to the left edge, on the last row through the scroll, which places
// the cursor itself.
void next_line(const Writer& w) {
    if (*w.row >= w.bottom) scroll(w);
    else set_position(w, w.left, *w.row + 1);
}

// One cell at the cursor, which then moves one column right. A cell beyond the right
// edge (the right half of a double-byte character in a window one column wide) is
// dropped so nothing lands outside the window.
void put_cell(const Writer& w, uint16_t word) {
    // The cursor moves on even when the cell is dropped, so that write_byte sees it beyond the
    // edge and wraps.
    if (*w.col <= w.right) write_cell(*w.cell, word, screen_state.attribute);
    *w.col += 1;
    *w.cell += 2;
}

// Declared early because a tab makes write_byte call write_blanks, which calls write_byte again
// for the spaces.
void write_byte(const Writer& w, uint8_t b);

void write_blanks(const Writer& w, int count) {
    for (int i = 0; i < count; ++i) write_byte(w, ' ');
}

// A lead byte is held and draws nothing; whatever byte follows is taken as its second half, even a
// control code. Filling the last cell of the bottom row does not scroll at once: the cursor stays
// there with wrap set, and the scroll comes with the next character. That way a full bottom line
// stays in place until more text arrives.
void write_byte(const Writer& w, uint8_t b) {
    if (*w.lead != 0) {
        if (*w.wrap) scroll(w);
        // With one column left a pair would be split over two lines, so it starts on the next line
        // and the last cell keeps what it had.
        if (*w.col >= w.right) next_line(w);
        const uint16_t jis = sjis_to_jis(static_cast<uint8_t>(*w.lead), b);
        // VRAM wants the JIS row less 20h in the low byte and the JIS column in the high byte: あ,
        // JIS 2422h, gives 2204h for the left half and A204h for the right.
        const uint16_t word = static_cast<uint16_t>((((jis >> 8) - 0x20) & 0xFF) | ((jis & 0xFF) << 8));
        put_cell(w, word);
        put_cell(w, static_cast<uint16_t>(word + 0x8000));
        *w.lead = 0;
    } else if (is_sjis_lead(b)) {
        *w.lead = b;
        return;
    } else if (b == 0x0B || b == 0x0C) {
        return;
    } else {
        if (*w.wrap) scroll(w);
        const int tab = std::max<int>(screen_state.tab_width, 1);
        switch (b) {
        case 0x07:
            console_write("\a", 1);
            break;
        case 0x08:
            // Steps back without erasing, and stops at the left edge.
            if (*w.col > w.left) set_position(w, *w.col - 1, *w.row);
            break;
        // With tabs of 8 at the left edge the screen gets 8 blanks and the window 7.
        case 0x09:
            // The window counts its columns from 1, the screen from 0.
            if (w.window) write_blanks(w, tab - ((*w.col - w.left + 1) % tab));
            else write_blanks(w, tab - (*w.col % tab));
            // The blanks have been through write_byte themselves, so the edge is already dealt
            // with.
            return;
        case 0x0A:
            next_line(w);
            break;
        case 0x0D:
            set_position(w, w.left, *w.row);
            break;
        default:
            put_cell(w, b);
            break;
        }
    }
    // Beyond the right edge the cursor goes to the next line, or on the bottom row is held at the
    // edge with the scroll pending. The cell offset is worked out afresh afterwards because
    // put_cell had moved it on.
    if (*w.col > w.right) {
        if (*w.row < w.bottom) {
            set_position(w, w.left, *w.row + 1);
        } else {
            *w.col = static_cast<uint16_t>(w.right);
            *w.wrap = 1;
        }
    }
    *w.cell = cell_offset(*w.col, *w.row);
}

// Formats into format_buffer; at most 511 bytes are kept, and a double-byte character
// cut by that limit is dropped whole so that its lead byte cannot pair with later text.
int format_into_buffer(const char* format, va_list args) {
    char* buf = screen_state.format_buffer;
    const int n = vsnprintf(buf, FORMAT_BUFFER_SIZE, format, args);
    // On a formatting error the buffer is emptied, so the callers print nothing and hand back the
    // negative count.
    if (n < 0) {
        buf[0] = '\0';
        return n;
    }
    if (n < FORMAT_BUFFER_SIZE) return n;
    int len = FORMAT_BUFFER_SIZE - 1;
    int i = 0;
    // The walk starts at the front because a second byte can look like a lead byte, so the last
    // byte alone does not tell. A lead byte at index 510 has no partner within the 511 kept bytes,
    // and the text then ends at 510.
    while (i < len) {
        if (is_sjis_lead(static_cast<uint8_t>(buf[i])) && i + 1 >= len) break;
        i += is_sjis_lead(static_cast<uint8_t>(buf[i])) ? 2 : 1;
    }
    len = std::min(i, len);
    buf[len] = '\0';
    return len;
}

}  // namespace

// Colour bits 0-2 go to bits 5-7, bits 4-7 to bits 1-4, and bits 11-15 stay; bit 0 is set
// throughout. Bit 10 is set for low values 1 to 8, which keeps 8 apart from 0: 2 gives 441h, 8
// gives 401h and 0 gives 1.
uint16_t colour_to_attribute(TextColour c) {
    uint16_t a = static_cast<uint16_t>(((c & 7) << 5) | (((c >> 4) & 0xF) << 1) | (c & 0xF800) | 1);
    const int low = c & 0xF;
    if (low >= 1 && low <= 8) a |= 0x400;
    return a;
}

// Undoes colour_to_attribute for low values 0 to 8. Low values 9 to 15 lose bit 3 on the way, so 9
// comes back as 1.
TextColour attribute_to_colour(uint16_t a) {
    TextColour c = static_cast<TextColour>(((a >> 5) & 7) | (((a >> 1) & 0xF) << 4) | (a & 0xF800));
    if (((a >> 5) & 7) == 0 && (a & 0x400)) c |= 8;
    return c;
}

void set_colour(TextColour colour) { screen_state.attribute = colour_to_attribute(colour); }

TextColour get_colour() { return attribute_to_colour(screen_state.attribute); }

void set_cursor_mode(int mode) {
    // Bit 0 sets blinking and bit 1 visibility; higher bits are dropped, so get_cursor_mode
    // returns 0 to 3.
    screen_state.cursor_mode = static_cast<uint16_t>(mode & 3);
    crt_cursor_blink(static_cast<uint8_t>(mode & 1));
    if (mode & 2) crt_cursor_show();
    else crt_cursor_hide();
}

int get_cursor_mode() { return screen_state.cursor_mode; }

void locate(int col, int row) {
    ScreenState& s = screen_state;
    col = std::clamp(col, 1, SCREEN_COLUMNS);
    row = std::clamp(row, 1, static_cast<int>(s.rows));
    s.cursor_col = static_cast<uint16_t>(col - 1);
    s.cursor_row = static_cast<uint16_t>(row - 1);
    // Moving the cursor cancels a pending scroll; otherwise the next character would scroll the
    // screen before being drawn.
    s.wrap_pending = 0;
    s.cursor_cell = cell_offset(col - 1, row - 1);
    cursor_sync();
}

void put_char(uint8_t byte) {
    write_byte(absolute_writer(), byte);
    cursor_sync();
}

void put_string(const char* text) {
    const Writer w = absolute_writer();
    for (const char* p = text; *p; ++p) write_byte(w, static_cast<uint8_t>(*p));
    cursor_sync();
}

void put_repeat(uint8_t byte, int count) {
    for (int i = 0; i < count; ++i) put_char(byte);
}

void put_spaces(int count) { put_repeat(' ', count); }

// The arguments must not point into format_buffer, which is overwritten while they are read. The
// result is the number of bytes kept, or negative on error.
int printf_here(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_into_buffer(format, args);
    va_end(args);
    put_string(screen_state.format_buffer);
    return n;
}

int printf_at(int col, int row, const char* format, ...) {
    locate(col, row);
    va_list args;
    va_start(args, format);
    const int n = format_into_buffer(format, args);
    va_end(args);
    put_string(screen_state.format_buffer);
    return n;
}

// The colour stays current after the call.
int printf_at_colour(int col, int row, TextColour colour, const char* format, ...) {
    locate(col, row);
    set_colour(colour);
    va_list args;
    va_start(args, format);
    const int n = format_into_buffer(format, args);
    va_end(args);
    put_string(screen_state.format_buffer);
    return n;
}

void clear_rect(int x1, int y1, int x2, int y2) {
    if (x2 < x1 || y2 < y1) return;
    const Clip c = clip_to_screen(x1, y1, x2, y2);
    for (int y = c.y1; y <= c.y2; ++y)
        for (int x = c.x1; x <= c.x2; ++x)
            write_cell(cell_offset(x - 1, y - 1), BLANK, screen_state.attribute);
}

void colour_rect(int x1, int y1, int x2, int y2, TextColour colour) {
    if (x2 < x1 || y2 < y1) return;
    // Set after the test for a reversed rectangle, which so leaves the colour alone, but before
    // the cut: a rectangle off the screen still changes the current colour.
    set_colour(colour);
    const Clip c = clip_to_screen(x1, y1, x2, y2);
    for (int y = c.y1; y <= c.y2; ++y)
        for (int x = c.x1; x <= c.x2; ++x)
            vram_write(screen_state.attr_plane, cell_offset(x - 1, y - 1), screen_state.attribute);
}

size_t rect_buffer_size(int x1, int y1, int x2, int y2) {
    if (x2 < x1 || y2 < y1) return 0;
    return static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1) * 4;
}

// The buffer keeps the layout of the whole rectangle asked for; cells off the screen
// are neither saved nor restored.
void save_rect(int x1, int y1, int x2, int y2, void* buffer) {
    if (x2 < x1 || y2 < y1) return;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t width = static_cast<size_t>(x2 - x1 + 1);
    const Clip c = clip_to_screen(x1, y1, x2, y2);
    for (int y = c.y1; y <= c.y2; ++y) {
        uint8_t* chars = out + static_cast<size_t>(y - y1) * width * 4;
        // Within a row the character words come first and then the attribute words: for 10
        // columns, bytes 0-19 and 20-39.
        uint8_t* attrs = chars + width * 2;
        for (int x = c.x1; x <= c.x2; ++x) {
            const size_t i = static_cast<size_t>(x - x1) * 2;
            const uint16_t ch = vram_read(screen_state.char_plane, cell_offset(x - 1, y - 1));
            const uint16_t at = vram_read(screen_state.attr_plane, cell_offset(x - 1, y - 1));
            // Copied bytewise because the buffer may start at an odd address, as the window save
            // area does after its flag byte.
            std::memcpy(chars + i, &ch, 2);
            std::memcpy(attrs + i, &at, 2);
        }
    }
}

void restore_rect(int x1, int y1, int x2, int y2, const void* buffer) {
    if (x2 < x1 || y2 < y1) return;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    const size_t width = static_cast<size_t>(x2 - x1 + 1);
    const Clip c = clip_to_screen(x1, y1, x2, y2);
    for (int y = c.y1; y <= c.y2; ++y) {
        const uint8_t* chars = in + static_cast<size_t>(y - y1) * width * 4;
        const uint8_t* attrs = chars + width * 2;
        for (int x = c.x1; x <= c.x2; ++x) {
            const size_t i = static_cast<size_t>(x - x1) * 2;
            uint16_t ch, at;
            std::memcpy(&ch, chars + i, 2);
            std::memcpy(&at, attrs + i, 2);
            write_cell(cell_offset(x - 1, y - 1), ch, at);
        }
    }
}

void move_rect(int x1, int y1, int x2, int y2, int to_x, int to_y) {
    if (x2 < x1 || y2 < y1) return;
    // Only cells whose source and destination both lie on the screen are moved.
    const int rows = screen_state.rows;
    // j and i are offsets from the source corner for which source and target are both on the
    // screen. Moving columns 1-80 to column 3 gives j from 0 to 77, so columns 1-78 land on 3-80.
    const int j1 = std::max({0, 1 - x1, 1 - to_x});
    const int j2 = std::min({x2 - x1, SCREEN_COLUMNS - x1, SCREEN_COLUMNS - to_x});
    const int i1 = std::max({0, 1 - y1, 1 - to_y});
    const int i2 = std::min({y2 - y1, rows - y1, rows - to_y});
    if (j2 < j1 || i2 < i1) return;
    uint8_t row_buffer[(SCREEN_COLUMNS + 1) * 4];
    const int sx1 = x1 + j1, sx2 = x1 + j2, dx = to_x + j1;
    const int width = sx2 - sx1 + 1;
    const bool downward = to_y < y1;
    // Rows go top first when the target is higher and bottom first otherwise, so an overlapping
    // move reads a row before overwriting it. Sideways overlap does no harm, since a whole row
    // passes through the buffer.
    for (int k = 0; k <= i2 - i1; ++k) {
        const int i = downward ? i1 + k : i2 - k;
        save_rect(sx1, y1 + i, sx2, y1 + i, row_buffer);
        restore_rect(dx, to_y + i, dx + width - 1, to_y + i, row_buffer);
    }
}

void scroll_rect(int x1, int y1, int x2, int y2, int n) {
    if (x2 < x1 || y2 < y1) return;
    // More rows than the rectangle has would blank rows outside it.
    const int height = y2 - y1 + 1;
    // Positive n moves the contents down, negative up, and 0 changes nothing. For rows 5-10 and n
    // = -2, rows 7-10 move to 5-8 and rows 9-10 are cleared; with n equal to the height, the move
    // is empty and the whole rectangle is cleared.
    n = std::clamp(n, -height, height);
    if (n <= 0) {
        move_rect(x1, y1 - n, x2, y2, x1, y1);
        clear_rect(x1, y2 + n + 1, x2, y2);
    } else {
        move_rect(x1, y1, x2, y2 - n, x1, y1 + n);
        clear_rect(x1, y1, x2, y1 + n - 1);
    }
}

void set_window(int x1, int y1, int x2, int y2) {
    // A reversed rectangle, or one off the screen, leaves the previous window in force.
    if (x1 > x2 || y1 > y2) return;
    x1 = std::max(x1, 1);
    x2 = std::min(x2, SCREEN_COLUMNS);
    y1 = std::max(y1, 1);
    y2 = std::min(y2, static_cast<int>(screen_state.rows));
    if (x1 > x2 || y1 > y2) return;  // entirely off the screen
    TextWindowState& w = screen_state.window;
    w.left = static_cast<uint16_t>(x1 - 1);
    w.top = static_cast<uint16_t>(y1 - 1);
    w.right = static_cast<uint16_t>(x2 - 1);
    w.bottom = static_cast<uint16_t>(y2 - 1);
    w.cursor_col = w.left;
    w.cursor_row = w.top;
    w.cursor_cell = cell_offset(w.left, w.top);
    w.wrap_pending = 0;
}

void clear_window() {
    TextWindowState& w = screen_state.window;
    clear_rect(w.left + 1, w.top + 1, w.right + 1, w.bottom + 1);
    w.cursor_col = w.left;
    w.cursor_row = w.top;
    w.cursor_cell = cell_offset(w.left, w.top);
    w.wrap_pending = 0;
}

void window_locate(int col, int row) {
    TextWindowState& w = screen_state.window;
    const int width = w.right - w.left + 1, height = w.bottom - w.top + 1;
    // Positions are 1-based within the window and held at its edges: with left = 9, column 5
    // becomes 13 counted from 0, and screen column 14.
    const int c = col < 1 ? w.left : col > width ? w.right : w.left + col - 1;
    const int r = row < 1 ? w.top : row > height ? w.bottom : w.top + row - 1;
    w.cursor_col = static_cast<uint16_t>(c);
    w.cursor_row = static_cast<uint16_t>(r);
    w.cursor_cell = cell_offset(c, r);
    w.wrap_pending = 0;
    locate(c + 1, r + 1);
}

// Moves the window's cursor but not the visible one, which window_put_string brings along.
void window_put_char(uint8_t byte) { write_byte(window_writer(), byte); }

void window_put_string(const char* text) {
    const Writer w = window_writer();
    for (const char* p = text; *p; ++p) write_byte(w, static_cast<uint8_t>(*p));
    // Also moves the position at which put_string would go on writing.
    locate(screen_state.window.cursor_col + 1, screen_state.window.cursor_row + 1);
}

int window_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = format_into_buffer(format, args);
    va_end(args);
    window_put_string(screen_state.format_buffer);
    return n;
}

void clear_screen(int flags) {
    // Bit 0 clears the text window, which need not be the whole screen; bit 1 clears the graphics.
    if (flags & 1) clear_window();
    if (flags & 2) graphics_clear();
}

void set_text_mode(int mode) {
    ScreenState& s = screen_state;
    // High resolution heeds just bit 4 (31 rows if set, else 25), normal resolution just bit 0 (20
    // rows if set, else 25). The row count must be settled before set_window, which cuts the
    // window to it.
    s.text_mode = static_cast<uint16_t>(mode & (s.high_resolution ? 0x10 : 0x01));
    crt_set_line_mode(static_cast<uint8_t>(s.text_mode));
    if (s.text_mode & 0x10) {
        s.rows = 31;
        s.char_plane = SEG_TEXT_CHAR_HIRES;
        s.attr_plane = SEG_TEXT_ATTR_HIRES;
        crt_display_start(0);
    } else {
        s.rows = (s.text_mode & 1) ? 20 : 25;
    }
    set_cursor_mode(s.default_cursor_mode);
    if (mem_read_byte(SEG_BIOS, OFF_BIOS_0458) & 0x80) crt_function_2a(0);
    set_window(1, 1, SCREEN_COLUMNS, s.rows);
    const bool full = s.high_resolution ? s.rows == 31 : s.rows == 25;
    mem_write_byte(SEG_CONSOLE, OFF_CON_LINE_MODE, full ? 1 : 0);
    // The scroll limit counts from 0 and leaves out the function-key line when it is on: 23
    // instead of 24 for 25 rows.
    const int last = mem_read_byte(SEG_CONSOLE, OFF_CON_FKEY_LINE) ? s.rows - 2 : s.rows - 1;
    mem_write_byte(SEG_CONSOLE, OFF_CON_SCROLL_LAST, static_cast<uint8_t>(last));
}

namespace {

// The line mode that gives the console's saved line count back.
int console_text_mode(const ScreenState& s) {
    // The reverse of the flag set_text_mode stores: 1 stands for the fullest screen, 31 rows in
    // high resolution and 25 otherwise.
    if (s.high_resolution) return s.saved_line_mode ? 0x10 : 0;
    return s.saved_line_mode ? 0 : 1;
}

}  // namespace

void screen_start() {
    display_open();
    ScreenState& s = screen_state;
    s.high_resolution = (mem_read_byte(SEG_BIOS, OFF_CRT_MODE) & 0x80) ? 0 : 1;
    s.default_cursor_mode = 2;
    s.char_plane = s.high_resolution ? SEG_TEXT_CHAR_HIRES : SEG_TEXT_CHAR;
    s.attr_plane = static_cast<uint16_t>(s.char_plane + 0x200);
    crt_display_start(0);
    set_cursor_mode(2);
    s.wrap_pending = 0;
    s.cursor_col = 0;
    s.cursor_row = 0;
    s.cursor_cell = 0;
    s.tab_width = 8;
    s.attribute = 0xE1;
    // Saved before set_text_mode below, which overwrites the line mode and the scroll limit.
    s.saved_fkey_line = mem_read_byte(SEG_CONSOLE, OFF_CON_FKEY_LINE);
    s.saved_line_mode = mem_read_byte(SEG_CONSOLE, OFF_CON_LINE_MODE);
    s.saved_scroll_bottom = mem_read_byte(SEG_CONSOLE, OFF_CON_SCROLL_LAST);
    set_text_mode(console_text_mode(s));
}

void screen_end() {
    ScreenState& s = screen_state;
    set_text_mode(console_text_mode(s));
    // Written after set_text_mode, which has just stored its own line mode and scroll limit.
    mem_write_byte(SEG_CONSOLE, OFF_CON_FKEY_LINE, static_cast<uint8_t>(s.saved_fkey_line));
    mem_write_byte(SEG_CONSOLE, OFF_CON_LINE_MODE, static_cast<uint8_t>(s.saved_line_mode));
    mem_write_byte(SEG_CONSOLE, OFF_CON_SCROLL_LAST, static_cast<uint8_t>(s.saved_scroll_bottom));
    if (s.saved_fkey_line) console_puts("\033[>1l");
    display_close();
}
