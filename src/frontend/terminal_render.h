// Drawing the virtual screen into a terminal: each text cell with its colours over
// the colour the graphics plane shows under it, sent as the difference to what the
// terminal already shows.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/terminal_blocks.h"
#include "frontend/terminal_pictures.h"
#include "frontend/terminal_sixel.h"
#include "platform/machine.h"

// What one cell of the terminal shows.
struct CellLook {
    uint16_t glyph;  // single byte, Shift-JIS pair (lead << 8 | trail), or GLYPH_RIGHT_HALF
    uint8_t attr;    // attribute low byte
    uint16_t bg;     // palette code of the graphics under the cell
    uint8_t block;   // a cell without text: the parts that show block_fg (terminal_blocks.h)
    uint16_t block_fg;
    bool picture;    // the terminal's picture of the graphics shows behind the cell
    bool operator==(const CellLook&) const = default;
};

constexpr uint16_t GLYPH_RIGHT_HALF = 0xFFFF;

struct RenderState {
    bool truecolor;
    // The terminal's erase-character gives erased cells its default background, not
    // the current one (GNU screen unless told "defbce on"): blanks are sent instead.
    bool erase_drops_colour;
    // mlterm's erase-character after a wide character that was partly overwritten
    // leaves stale cells: blanks are sent instead where the erase would meet one.
    bool erase_breaks_wide;
    BlockMode blocks;       // how cells without text show the graphics
    // The half blocks, of ambiguous width, are drawn one column wide for sure (tmux,
    // kitty): the cell after one needs no move.
    bool blocks_narrow;
    int ansi_colours;       // 8 or 16: the terminal has only these colours; 0: 256 or 24-bit
    // The 256-colour entries of the palette's colours (palette_rgb) as drawn last.
    uint32_t palette_rgb[16];
    uint8_t palette_256[16];
    // A terminal one row short of the screen leaves out this row, which holds no
    // text (-1: none left out).
    int skip_row;
    int term_cols, term_rows;
    bool too_small_shown;   // the terminal shows the "too small" notice
    bool shown_valid;       // shown[] is what the terminal holds (false: redraw all)
    int rows;               // text rows of the frame drawn last
    CellLook shown[VRAM_CELLS];
    // Where the terminal's cursor is and how it looks, when known.
    bool pos_known;
    // Only the column is unsure (after a character of ambiguous width): the row is
    // pos_row, and a move within it needs the column alone.
    bool row_known;
    int pos_row, pos_col;
    bool cursor_visible_known, cursor_visible;
    // Current rendition (SGR) of the terminal, when known.
    bool sgr_known;
    uint32_t sgr_fg, sgr_bg;
    bool sgr_blink, sgr_underline, sgr_block;
    // The text planes and palette as last drawn: an unchanged machine costs three
    // comparisons, nothing more.
    uint16_t seen_char[VRAM_CELLS], seen_attr[VRAM_CELLS], seen_palette[16];
    uint8_t seen_cursor_shown;
    uint16_t seen_cursor_offset;
    // The palette number shown under each cell, and the count of drawings on the
    // graphics plane it was taken at.
    bool gfx_valid;
    uint32_t seen_gfx_drawings;
    int gfx_rows;
    uint8_t cell_bg_index[VRAM_CELLS];
    BlockFit cell_fit[VRAM_CELLS];
    // The graphics plane as a picture under the text (kitty graphics).
    bool pictures;
    PictureState picture;
    // The whole display as sixel pictures, text included (terminals of sixels).
    bool sixel;
    SixelState sixel_picture;
};

// truecolor: 24-bit colours, else the nearest of the 256-colour palette (or of
// ansi_colours, set after). Cells without text show quadrant blocks (blocks, after).
void render_init(RenderState* st, bool truecolor, int term_cols, int term_rows);
// The terminal changed size or its contents are unknown: the next frame redraws all.
void render_resize(RenderState* st, int term_cols, int term_rows);
void render_invalidate(RenderState* st);

// Appends to out the bytes that bring the terminal to the machine's current screen;
// appends nothing when the terminal already shows it.
void render_frame(RenderState* st, const Machine& m, std::string* out);

// The terminal shows pictures from now on: the graphics plane as one under the text.
void render_enable_pictures(RenderState* st);

// The terminal shows the notice that it is too small for the screen (keys then do
// nothing).
bool render_notice_shown(const RenderState* st);

// The palette number most pixels of the cell's area show (lowest on a tie).
uint8_t dominant_palette_number(const Machine& m, int col, int row, int rows);
