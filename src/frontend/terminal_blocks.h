// The graphics plane under a cell that holds no text, drawn in the terminal with one
// Unicode block character in two colours: quadrants (2 x 2 parts of the cell), or
// sextants (2 x 3) where the terminal's font has them.
#pragma once

#include <cstdint>

#include "platform/machine.h"

enum BlockMode : uint8_t {
    BLOCKS_OFF,        // the cell's one most common colour, as behind text
    BLOCKS_QUADRANTS,  // U+2596-259F and the half blocks: every font of a terminal has them
    BLOCKS_SEXTANTS,   // U+1FB00-1FB3B: terminals that draw the block characters themselves
};

// K8_BLOCKS: "quadrants" (also unset or unknown), "sextants", "off".
BlockMode block_mode_from(const char* setting);

// Two palette numbers and which parts of the cell show the second (bit 0 the top left,
// bit 1 the top right, then row by row). mask 0: the whole cell shows bg.
struct BlockFit {
    uint8_t bg, fg;
    uint8_t mask;
    bool operator==(const BlockFit&) const = default;
};

// Fits the pixels of the cell (col, row) of a screen of rows text rows. bg is the
// colour most pixels show (the lowest number on a tie), fg the one that shows most
// after it; a part shows fg where fg covers most of it or, as a line one pixel thick
// covers it, a whole pixel row or column of it; a dot of at most 2 x 2 pixels shows in
// the part that holds most of it, so that it stays seen.
BlockFit fit_block(const Machine& m, BlockMode mode, int col, int row, int rows);

// The UTF-8 form of a mask of the mode, 1 to 4 bytes: a space for 0.
const char* block_utf8(BlockMode mode, uint8_t mask);

// Whether the block's character is one the East Asian tables give an ambiguous width
// (some terminals draw it two columns wide).
bool block_width_ambiguous(BlockMode mode, uint8_t mask);
