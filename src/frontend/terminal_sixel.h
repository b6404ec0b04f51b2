// The screen as sixel pictures, in terminals that answer that they draw sixels and
// do not speak the kitty graphics protocol. A sixel picture lies over the text, so
// the display goes out as pictures (text over graphics, as the PNG dump shows it,
// scaled to the terminal's cells), band by band, and only the text rows whose pixels
// changed are sent again; no text goes out as characters there, and the pictures
// hold the cursor. The terminal's last line stays text (with blocks for the graphics):
// xterm scrolls the screen for any sixel row reaching into it, whatever mode is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine.h"

// Asked at start-up before the device attributes request: the cell size and the text
// area in pixels (terminals that allow these reports answer them first).
constexpr const char SIXEL_QUERY[] = "\033[16t\033[14t";
// Sixel scrolling on: a picture goes where the cursor is (with it off, xterm puts
// every picture at the top left). It is the terminals' default, so nothing is undone.
constexpr const char SIXEL_ENTER[] = "\033[?80l";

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
// picture placed with a cursor move; not the row on the terminal's last line. Rows
// rows of text, the row skip_row (when >= 0) left out as the text leaves it out.
// Moves the cursor.
void sixel_frame(SixelState* ss, const Machine& m, int rows, int skip_row, bool whole, std::string* out);

struct RenderState;
// The renderer's frame in a terminal of sixels (terminal_render.h: render_frame): the
// pictures of the changed rows, which are then no longer marked in row_changed (the
// row on the terminal's last line stays marked, to go out as text). full: the
// terminal was just cleared.
void sixel_render_frame(RenderState* st, const Machine& m, int rows, bool full, bool* row_changed, std::string* out);
// Whether the row goes out as text in a terminal of sixels (it is on the last line).
bool sixel_row_is_text(const RenderState* st, int row);
// The terminal draws sixels, cells of cell_w x cell_h pixels: the display goes out as
// pictures from now on (called again when the cell size changes).
void render_enable_sixel(RenderState* st, int cell_w, int cell_h);

// Appends the sixel picture (DCS q ... ST) of width x height pixels (0xRRGGBB), at
// most 16 colour registers (the most used colours; others take the nearest).
void sixel_encode(const uint32_t* px, int width, int height, std::string* out);
