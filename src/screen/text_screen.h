// The text layer: characters and attributes written straight into the two planes of
// text VRAM, with the library's own cursor, current colour and text window.
// Coordinates are 1-based (column 1-80, row 1 to rows); rectangles are given by their
// inclusive corners. Text is Shift-JIS; a double-byte character takes two cells.
#pragma once

#include <cstddef>
#include <cstdint>

// Colour code of the callers: bits 0-2 colour number (0 black, 1 blue, 2 red,
// 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white), 3 no colour of its own, 4 blink,
// 5 reverse, 6 underline, 7 vertical line, 8-10 ignored, 11-15 carried into the high
// byte of the attribute word.
using TextColour = uint16_t;

constexpr int SCREEN_COLUMNS = 80;
constexpr int FORMAT_BUFFER_SIZE = 512;

// The text window and its own cursor: 0-based screen column and row of its inclusive
// edges, the 0-based screen position of the window cursor and its cell offset. The
// pop-up window record holds this same layout.
struct TextWindowState {
    uint16_t left, top, right, bottom;
    uint16_t cursor_col, cursor_row;
    uint16_t cursor_cell;   // cursor_row * 160 + cursor_col * 2
    uint16_t wrap_pending;  // 1 after the window's last cell was written
};

struct ScreenState {
    uint16_t high_resolution;  // 1 in high-resolution mode
    uint16_t char_plane, attr_plane;  // segments of the two planes
    uint16_t rows;             // 20, 25 or 31; 25 before screen_start
    uint16_t tab_width;        // 8
    uint16_t attribute;        // current attribute word
    uint16_t cursor_col, cursor_row;  // 0-based absolute cursor
    uint16_t cursor_cell;      // cursor_row * 160 + cursor_col * 2
    uint16_t wrap_pending;     // last cell of the last row written: next character scrolls
    uint16_t lead_byte;        // Shift-JIS lead byte waiting for its second byte, 0 if none
    uint16_t cursor_mode;      // 0-3 as last set
    uint16_t default_cursor_mode;  // 2; set_text_mode re-applies it
    uint16_t text_mode;        // line-mode byte last sent to the CRT
    uint16_t saved_fkey_line, saved_line_mode, saved_scroll_bottom;  // console bytes found at start
    TextWindowState window;
    uint16_t window_lead_byte; // the window writer's own waiting lead byte
    char format_buffer[FORMAT_BUFFER_SIZE];  // shared by all formatted writes
};

extern ScreenState screen_state;

// Start-up: finds the display mode and the console's line mode, cursor at 1,1, colour
// white. The screen is not cleared. Opens the front end's display.
void screen_start();
// Puts the console's line mode, function-key line and scroll range back; closes the
// front end's display.
void screen_end();
// Line mode (bit 0: 20 lines; high-resolution bit 4: 31 lines); the text window becomes
// the whole screen.
void set_text_mode(int mode);

void set_colour(TextColour colour);
TextColour get_colour();
// The conversions behind set_colour / get_colour, for records that hold attribute words.
uint16_t colour_to_attribute(TextColour colour);
TextColour attribute_to_colour(uint16_t attribute);

// Mode 0-3: bit 1 shown, bit 0 steady (1 hidden, 2 shown blinking, 3 shown steady).
void set_cursor_mode(int mode);
int get_cursor_mode();

// Absolute writer; it ignores the text window and scrolls the whole screen.
void locate(int col, int row);  // clipped to the screen; cancels a pending wrap
void put_char(uint8_t byte);    // 07h bell, 08h, 09h tab, 0Ah, 0Dh; 0Bh/0Ch ignored
void put_string(const char* text);
void put_repeat(uint8_t byte, int count);
void put_spaces(int count);
// Formatted writes through format_buffer. Longer results are cut to 511 bytes (a
// double-byte character cut there is dropped whole); the result is the number of bytes
// written, negative on a format error.
int printf_here(const char* format, ...) __attribute__((format(printf, 1, 2)));
int printf_at(int col, int row, const char* format, ...) __attribute__((format(printf, 3, 4)));
int printf_at_colour(int col, int row, TextColour colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Rectangles (cells outside the screen are left alone; a save buffer keeps the layout
// of the whole rectangle asked for).
void clear_rect(int x1, int y1, int x2, int y2);   // blanks in the current attribute
void colour_rect(int x1, int y1, int x2, int y2, TextColour colour);  // the colour stays current
void scroll_rect(int x1, int y1, int x2, int y2, int n);  // n < 0 up, n > 0 down
void move_rect(int x1, int y1, int x2, int y2, int to_x, int to_y);
// Bytes a save_rect buffer needs: 4 per cell (per row the character words, then the
// attribute words, each little-endian).
size_t rect_buffer_size(int x1, int y1, int x2, int y2);
void save_rect(int x1, int y1, int x2, int y2, void* buffer);
void restore_rect(int x1, int y1, int x2, int y2, const void* buffer);

// Text window and its writer: scrolls only the window, no cursor sync per byte.
void set_window(int x1, int y1, int x2, int y2);
void clear_window();
void window_locate(int col, int row);  // 1-based inside the window, clipped to it
void window_put_char(uint8_t byte);
void window_put_string(const char* text);  // then the absolute cursor follows the window cursor
int window_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flags: bit 0 the text window, bit 1 the graphics screen.
void clear_screen(int flags);
