// The shell's small visible services: the date and the running clock on row 1 and the
// shell's own function-key line on row 25, written straight into text VRAM so that the
// waiting loop can repeat them without moving the cursor; the buzzer and key click; the
// two message boxes; the pause switch; the help screen; and a few screen and keyboard
// routines.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "screen/text_screen.h"

// Attribute bytes written straight into VRAM.
constexpr uint8_t ATTR_CLOCK = 0xE1;        // white, shown: date, clock, blanked rows
constexpr uint8_t ATTR_FKEYS_PLAIN = 0x81;  // green
constexpr uint8_t ATTR_FKEYS_SHIFT = 0xA1;  // cyan
constexpr uint8_t ATTR_FKEYS_CTRL = 0xC1;   // yellow

// Shift state of the function-key line.
constexpr int FKEYS_PLAIN = 0, FKEYS_SHIFT = 1, FKEYS_CTRL = 2;

// Delays and counts of the shell's sounds.
constexpr uint16_t CLICK_DELAY = 110;
constexpr uint16_t MESSAGE_BEEP_DELAY = 880;
constexpr uint16_t NO_SUBMENU_BEEP_DELAY = 440;
constexpr int NO_SUBMENU_BEEP_COUNT = 10;

// "YYYY-MM-DD" (10 bytes) and "HH:MM:SS" (8 bytes) of a time; out holds 11 or 9 bytes.
void format_date(const ClockTime& t, char out[11]);
void format_clock(const ClockTime& t, char out[9]);

// Date at (col, row) on white cells from col - 1 to col + 10.
void draw_date(int col, int row);
// Clock at (col, row) on white cells from col - 1 to col + 8.
void draw_clock(int col, int row);
// Minute of the hour, 0 to 59.
int current_minute();

// Row 25: the ten labels of function_keys 0-9 (FKEYS_PLAIN), 10-19 (FKEYS_SHIFT) or
// 20-29 (FKEYS_CTRL), each six columns, and the row's colour. Other states draw nothing.
void draw_function_key_line(int shift_state);

// Writes a Shift-JIS text into the character plane from (col, row) up to a zero byte or a
// line feed, without touching attributes or the cursor. Stops at the right edge of the
// row; a double-byte character that would not fit there is not written.
void vram_put_string(int col, int row, const char* text);
// Sets count attribute bytes from the 0-based row and column on, clipped to the screen.
void fill_attributes(uint8_t attribute, int row, int col, int count);
// Rows 2 to 24: character low byte 0 and attribute E1h; rows 1 and 25 stay.
void blank_text_rows();

// The length of one buzzer half-period in busy-wait iterations; returns the old value.
uint16_t set_beep_delay(uint16_t delay);
// Sounds the buzzer for count periods of the current delay: one sound, port 37h
// switched on once and off once.
void beep(int count);
// The click after a menu key, when click_enabled is 1.
void key_click();

// Beep, then the message window (columns 10-69, rows 10-14) with the text at column 13,
// row 12 in the colour. The window stays the current text window.
void show_message(TextColour colour, const char* text);
// show_message, "Hit any key!!", one key, then the main screen is drawn again.
void show_message_and_wait(TextColour colour, const char* text);

// Switches pause_mode and says so (text colour 6).
void toggle_pause();
// The help screen; returns after one key.
void show_help();

// 20 or 25 text lines through the console; any other value does nothing.
void set_line_mode(int lines);
// Reads and drops every key waiting in the keyboard buffer.
void flush_keyboard();

// The text window becomes columns 10-69, rows 10-14, cleared in the text colour, on
// its frame.
void open_message_frame(TextColour colour);

// The shell's main screen, drawn by the function the shell hands in when its screen
// comes up (init_screen), so that what is drawn over it (a message box that waited for
// a key, the colour editor) can put it back; nothing is drawn before that.
void set_main_screen_drawing(void (*draw)());
void draw_shell_screen();
