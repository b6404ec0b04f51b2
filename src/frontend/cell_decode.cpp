#include "frontend/cell_decode.h"

#include "platform/charset.h"

namespace {

bool has_glyph(uint8_t b) { return (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }

}  // namespace

int display_rows(const Machine& m) {
    if ((m.crt_mode & 0x80) == 0) return (m.crt_line_mode & 0x10) ? 31 : 25;
    return (m.crt_line_mode & 0x01) ? 20 : 25;
}

CellContent decode_cell(const Machine& m, int row, int col) {
    const int i = row * VRAM_COLUMNS + col;
    const uint16_t code = m.text_char[i];
    CellContent c{};
    c.kind = CELL_BLANK;
    c.secret = (m.text_attr[i] & 0x01) == 0;
    const uint8_t low = static_cast<uint8_t>(code & 0xFF), high = static_cast<uint8_t>(code >> 8);
    if (high == 0) {
        // A lead byte alone is no character: it would pair with the next cell's code.
        if (has_glyph(low)) c.kind = CELL_SINGLE, c.byte = low;
        return c;
    }
    const bool right = (high & 0x80) != 0;
    const uint8_t j1 = static_cast<uint8_t>(low + 0x20), j2 = high & 0x7F;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return c;
    if (j1 >= 0x29 && j1 <= 0x2B) {
        // The half-width rows fill one cell, in the left form only: row 29h holds
        // ASCII, row 2Ah the single-byte codes from A1h on; the characters of row
        // 2Bh have no Unicode form and show blank.
        uint8_t b = j1 == 0x29 ? j2 : static_cast<uint8_t>(j2 + 0x80);
        if (!right && j1 != 0x2B && has_glyph(b)) c.kind = CELL_SINGLE, c.byte = b;
        return c;
    }
    c.kind = right ? CELL_WIDE_RIGHT : CELL_WIDE_LEFT;
    c.paired = right ? col > 0 && m.text_char[i - 1] == (code & 0x7FFF)
                     : col + 1 < VRAM_COLUMNS && m.text_char[i + 1] == (code | 0x8000);
    jis_to_sjis(static_cast<uint16_t>(j1 << 8 | j2), &c.lead, &c.trail);
    return c;
}
