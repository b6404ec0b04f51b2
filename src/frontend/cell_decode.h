// What a cell of text VRAM shows, decoded once for every writer of the screen (the
// text dump, the PNG snapshot, the terminal), so that they all agree.
#pragma once

#include <cstdint>

#include "platform/machine.h"

enum CellKind : uint8_t {
    CELL_BLANK,       // nothing: a space, a control or lone lead-byte code, a code outside the character set
    CELL_SINGLE,      // one single-byte character, also one of the half-width rows
    CELL_WIDE_LEFT,   // the left cell of a double-byte character
    CELL_WIDE_RIGHT,  // the right cell of one
};

struct CellContent {
    CellKind kind;
    bool secret;          // attribute bit 0 clear: the cell shows blank whatever it holds
    bool paired;          // CELL_WIDE_*: the other cell of the character is beside this one
    uint8_t byte;         // CELL_SINGLE: the code, 21h-7Eh or A1h-DFh
    uint8_t lead, trail;  // CELL_WIDE_*: the character in Shift-JIS
};

// The text rows the display shows in its line mode (20, 25 or 31).
int display_rows(const Machine& m);

// The cell of row and column (0-based); the neighbours tell whether a half is paired.
CellContent decode_cell(const Machine& m, int row, int col);
