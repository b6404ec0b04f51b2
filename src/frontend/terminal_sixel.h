// The screen as sixel pictures, in terminals that answer that they draw sixels and
// do not speak the kitty graphics protocol. A sixel picture lies over the text, so
// the whole display goes out as pictures (text over graphics, as the PNG dump shows
// it, scaled to the terminal's cells), band by band, and only the text rows whose
// pixels changed are sent again. No text goes out as characters then; the picture
// holds the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine.h"

// Asked at start-up before the device attributes request: the cell size and the text
// area in pixels (terminals that allow these reports answer them first).
constexpr const char SIXEL_QUERY[] = "\033[16t\033[14t";
// Sixel scrolling on (a picture goes where the cursor is) and the cursor put right of
// a picture, not below it: a picture on the bottom row then scrolls nothing.
constexpr const char SIXEL_ENTER[] = "\033[?80l\033[?8452h";
constexpr const char SIXEL_LEAVE[] = "\033[?8452l";

// Reads the answers out of the terminal's input: the device attributes (CSI ? ... c)
// and the window reports CSI 6 ; h ; w t (cell) and CSI 4 ; h ; w t (text area).
// Whatever else comes is skipped; an answer split between reads is still found.
struct SixelProbe {
    bool answered;      // the device attributes came
    bool sixel;         // ... and list sixel graphics (4)
    int cell_w, cell_h;  // from CSI 6 t, 0 when not reported
    int area_w, area_h;  // from CSI 4 t, 0 when not reported
    int state;
    char body[64];
    size_t body_len;
};
void sixel_probe_feed(SixelProbe* p, const char* bytes, size_t count);

// The cell size to draw at: the terminal's report of it, else its text area over its
// grid, else the pixel size the terminal gives the window (xpixel, ypixel, which some
// count with a border) over its grid. False when none is known or it is implausible.
bool sixel_cell_size(const SixelProbe& p, int cols, int rows, int xpixel, int ypixel, int* cell_w, int* cell_h);

struct SixelState {
    bool sent;                    // shown[] is what the terminal shows
    int rows, skip_row;           // the text rows and the row left out, as sent
    int cell_w, cell_h;           // the terminal's cell in pixels
    int term_rows;                // the terminal's rows (a picture must not pass the last)
    uint32_t shown[GFX_WIDTH * GFX_HEIGHT];  // the display as sent, row by row
};

// Appends the pictures that bring the terminal to the machine's display: every row
// when whole, else the changed columns of each text row whose pixels changed, each
// picture placed with a cursor move. Rows rows of text, the row skip_row (when >= 0)
// left out as the text leaves it out. Moves the cursor.
void sixel_frame(SixelState* ss, const Machine& m, int rows, int skip_row, bool whole, std::string* out);

struct RenderState;
// The renderer's frame in a terminal of sixels (terminal_render.h: render_frame):
// the pictures of the changed rows, the terminal's cursor hidden (the pictures show
// the machine's). full: the terminal's contents are unknown.
void sixel_render_frame(RenderState* st, const Machine& m, int rows, bool full, std::string* out);
// The terminal draws sixels, cells of cell_w x cell_h pixels: the display goes out as
// pictures from now on (called again when the cell size changes).
void render_enable_sixel(RenderState* st, int cell_w, int cell_h);

// Appends the sixel picture (DCS q ... ST) of width x height pixels (0xRRGGBB), at
// most 16 colour registers (the most used colours; others take the nearest).
void sixel_encode(const uint32_t* px, int width, int height, std::string* out);
