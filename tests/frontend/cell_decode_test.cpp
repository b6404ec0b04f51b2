// Decoding a text VRAM cell into what it shows, the one decoding every screen writer
// uses.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/cell_decode.h"

namespace {

// One row of the table: the cells to write, the column to decode and the expected answer. The test
// reads byte only for CELL_SINGLE, and paired and sjis only for the two wide kinds; elsewhere
// those fields are fillers that nothing compares.
struct Case {
    const char* name;
    int at;                // column of the first of the cells written (-1: the last of the row above)
    uint16_t cells[2];     // 0 after the first: only one cell written
    int col;               // the cell decoded
    uint8_t attr;
    CellKind kind;
    // The other half of the same character must stand beside this one in the same row: C214h after
    // 4114h, or a half across the row's end, does not count.
    bool paired;
    uint8_t byte;          // CELL_SINGLE
    uint16_t sjis;         // CELL_WIDE_*: lead << 8 | trail
};

// The low byte of a double-width cell is the first JIS byte less 20h; the high byte is the second,
// plus 80h in the right half. So 34h 41h gives 4114h on the left and C114h on the right, and low
// bytes 09h to 0Bh are the half-width rows 29h to 2Bh.
TEST(CellDecode, TableOfCells) {
    // 漢 is JIS 3441h, Shift-JIS 8ABFh: cells 4114h and C114h.
    const Case cases[] = {
        {"ASCII", 0, {'A'}, 0, 0xE1, CELL_SINGLE, false, 'A', 0},
        {"first ASCII character", 0, {'!'}, 0, 0xE1, CELL_SINGLE, false, '!', 0},
        {"last ASCII character", 0, {'~'}, 0, 0xE1, CELL_SINGLE, false, '~', 0},
        {"space", 0, {' '}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"control code", 0, {0x07}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"DEL", 0, {0x7F}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"half-width katakana", 0, {0xB1}, 0, 0xE1, CELL_SINGLE, false, 0xB1, 0},
        {"first half-width code", 0, {0xA1}, 0, 0xE1, CELL_SINGLE, false, 0xA1, 0},
        {"last half-width code", 0, {0xDF}, 0, 0xE1, CELL_SINGLE, false, 0xDF, 0},
        {"lone lead byte", 0, {0x81, 'A'}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"code above the katakana", 0, {0xE0}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"left of a pair", 0, {0x4114, 0xC114}, 0, 0xE1, CELL_WIDE_LEFT, true, 0, 0x8ABF},
        {"right of a pair", 0, {0x4114, 0xC114}, 1, 0xE1, CELL_WIDE_RIGHT, true, 0, 0x8ABF},
        {"left whose right was overwritten", 0, {0x4114, 'x'}, 0, 0xE1, CELL_WIDE_LEFT, false, 0, 0x8ABF},
        {"right whose left was overwritten", 0, {'x', 0xC114}, 1, 0xE1, CELL_WIDE_RIGHT, false, 0, 0x8ABF},
        {"right after a right", 0, {0xC114, 0xC114}, 1, 0xE1, CELL_WIDE_RIGHT, false, 0, 0x8ABF},
        {"left of another character's right", 0, {0x4114, 0xC214}, 0, 0xE1, CELL_WIDE_LEFT, false, 0, 0x8ABF},
        {"left in the last column", 79, {0x4114}, 79, 0xE1, CELL_WIDE_LEFT, false, 0, 0x8ABF},
        {"left in the last column, its right at the next row's start", 79, {0x4114, 0xC114}, 79,
         0xE1, CELL_WIDE_LEFT, false, 0, 0x8ABF},
        {"pair in the last two columns", 78, {0x4114, 0xC114}, 78, 0xE1, CELL_WIDE_LEFT, true, 0, 0x8ABF},
        {"right in the first column", 0, {0xC114}, 0, 0xE1, CELL_WIDE_RIGHT, false, 0, 0x8ABF},
        {"right in the first column, its left at the previous row's end", -1, {0x4114, 0xC114}, 0,
         0xE1, CELL_WIDE_RIGHT, false, 0, 0x8ABF},
        {"half-width row 29h is ASCII", 0, {0x4109, 0xC109}, 0, 0xE1, CELL_SINGLE, false, 'A', 0},
        {"right form of row 29h", 0, {0x4109, 0xC109}, 1, 0xE1, CELL_BLANK, false, 0, 0},
        {"half-width row 2Ah is katakana", 0, {0x310A}, 0, 0xE1, CELL_SINGLE, false, 0xB1, 0},
        {"row 2Ah past the katakana", 0, {0x600A}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"half-width row 2Bh", 0, {0x410B, 0xC10B}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"first byte below the set", 0, {0x4100, 0xC100}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"first character of the set", 0, {0x2101, 0xA101}, 0, 0xE1, CELL_WIDE_LEFT, true, 0, 0x8140},
        {"last row of the set", 0, {0x415E, 0xC15E}, 0, 0xE1, CELL_WIDE_LEFT, true, 0, 0xEFBF},
        {"second byte at the top of the set", 0, {0x7E14, 0xFE14}, 0, 0xE1, CELL_WIDE_LEFT, true, 0, 0x8AFC},
        {"first byte above the set", 0, {0x415F, 0xC15F}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"second byte below the set", 0, {0x2014, 0xA014}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"second byte above the set", 0, {0x7F14, 0xFF14}, 0, 0xE1, CELL_BLANK, false, 0, 0},
        {"secret character", 0, {'A'}, 0, 0xE0, CELL_SINGLE, false, 'A', 0},
        {"secret pair", 0, {0x4114, 0xC114}, 0, 0xE0, CELL_WIDE_LEFT, true, 0, 0x8ABF},
    };
    auto m = std::make_unique<Machine>();
    for (const Case& k : cases) {
        *m = Machine{};
        // The whole screen gets the case's attribute, so the decoded cell has it even where the
        // case writes elsewhere, and the blanks keep a neighbour from completing a pair by chance.
        for (int i = 0; i < VRAM_CELLS; i++) m->text_char[i] = ' ', m->text_attr[i] = k.attr;
        // A row with others above and below: at = -1 writes index 3 * 80 - 1 = 239, the end of row
        // 2, and a second cell after column 79 lands on index 320, the start of row 4.
        const int row = 3;
        m->text_char[row * VRAM_COLUMNS + k.at] = k.cells[0];
        if (k.cells[1]) m->text_char[row * VRAM_COLUMNS + k.at + 1] = k.cells[1];
        CellContent c = decode_cell(*m, row, k.col);
        EXPECT_EQ(c.kind, k.kind) << k.name;
        // Bit 0 of the attribute alone decides this: set in E1h, clear in E0h. The kind stays what
        // it would be for a visible cell, so a screen writer has to look at both.
        EXPECT_EQ(c.secret, (k.attr & 0x01) == 0) << k.name;
        if (k.kind == CELL_SINGLE) {
            EXPECT_EQ(c.byte, k.byte) << k.name;
        }
        if (k.kind == CELL_WIDE_LEFT || k.kind == CELL_WIDE_RIGHT) {
            EXPECT_EQ(c.paired, k.paired) << k.name;
            // The shift binds tighter than the bar: lead 8Ah and trail BFh give 8A00h | BFh =
            // 8ABFh.
            EXPECT_EQ(c.lead << 8 | c.trail, k.sjis) << k.name;
        }
    }
}

// The same line mode byte is read differently in the two modes: 01h gives 20 lines with crt_mode
// 80h, 10h gives 31 with crt_mode 00h.
TEST(CellDecode, RowsShownInEachMode) {
    struct Case {
        uint8_t crt_mode, line_mode;
        int rows;
    } cases[] = {
        {0x80, 0x00, 25}, {0x80, 0x01, 20},  // normal mode: 25 or 20 lines
        {0x00, 0x00, 25}, {0x00, 0x10, 31},  // high resolution: 25 or 31 lines
    };
    auto m = std::make_unique<Machine>();
    for (const Case& c : cases) {
        m->crt_mode = c.crt_mode;
        m->crt_line_mode = c.line_mode;
        // The casts print the modes as numbers; a uint8_t would go to the stream as a character.
        EXPECT_EQ(display_rows(*m), c.rows) << int(c.crt_mode) << " " << int(c.line_mode);
    }
}

}  // namespace
