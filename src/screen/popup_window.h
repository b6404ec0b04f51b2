// Pop-up text windows: save what lies under them (with two-column strips either side,
// so double-byte characters cut by an edge come back whole), draw a coloured frame and
// a blank body, and put everything back on close. Close in reverse order of opening.
#pragma once

#include <cstdint>

#include "screen/text_screen.h"

struct TextWindow {
    uint16_t area_left, area_right, area_top, area_bottom;  // covered area, 1-based, inclusive
    TextWindowState inner;  // the text area inside the frame, cursor at its top-left
    uint16_t attribute;     // the window colour as an attribute word
    // 1 + rows * (columns + 4) * 4 bytes: byte 0 = 1 when saved, then the area, the
    // left strip and the right strip in save_rect layout; null after window_close.
    uint8_t* saved;
};

// 0, or -1 when the save buffer cannot be allocated (nothing saved or drawn).
// An area under 3 x 3 cells is saved but not drawn (the colour is then not changed);
// a drawn window leaves the window colour current.
// An area reaching off the screen is cut to the screen.
int window_open(TextWindow* win, int x1, int y1, int x2, int y2, TextColour window_colour,
                TextColour frame_colour);
// Puts the saved cells back and frees the buffer; colour and cursor untouched. 0.
int window_close(TextWindow* win);
