#include "frontend/terminal_blocks.h"

#include <cstring>

namespace {

// The palette code's colour distance, four bits a component.
int code_distance(uint16_t a, uint16_t b) {
    int d = 0;
    for (int shift = 0; shift <= 8; shift += 4) {
        int x = (a >> shift & 15) - (b >> shift & 15);
        d += x * x;
    }
    return d;
}

// Writes the UTF-8 form of a code point (below 110000h) into buf, ended by a zero.
void utf8_of(uint32_t cp, char* buf) {
    if (cp < 0x80) {
        buf[0] = static_cast<char>(cp), buf[1] = 0;
    } else if (cp < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | cp >> 12), buf[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp & 0x3F)), buf[3] = 0;
    } else {
        buf[0] = static_cast<char>(0xF0 | cp >> 18), buf[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        buf[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F)), buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
        buf[4] = 0;
    }
}

struct BlockTables {
    char quadrant[16][5];
    char sextant[64][5];
};

const BlockTables& tables() {
    static const BlockTables t = [] {
        BlockTables b{};
        // Bits: 1 top left, 2 top right, 4 bottom left, 8 bottom right.
        static const uint32_t QUADRANTS[16] = {' ',    0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
                                               0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588};
        for (int i = 0; i < 16; i++) utf8_of(QUADRANTS[i], b.quadrant[i]);
        // The sextants in the order of their masks, the two halves and the full
        // block left out (they are in the older block range).
        for (int i = 0; i < 64; i++) {
            uint32_t cp = i == 0 ? ' ' : i == 21 ? 0x258C : i == 42 ? 0x2590 : i == 63 ? 0x2588
                                                                                      : 0x1FB00 + i - 1 - (i > 21) - (i > 42);
            utf8_of(cp, b.sextant[i]);
        }
        return b;
    }();
    return t;
}

}  // namespace

BlockMode block_mode_from(const char* setting) {
    if (setting == nullptr) return BLOCKS_QUADRANTS;
    if (std::strcmp(setting, "sextants") == 0) return BLOCKS_SEXTANTS;
    if (std::strcmp(setting, "off") == 0) return BLOCKS_OFF;
    return BLOCKS_QUADRANTS;
}

BlockFit fit_block(const Machine& m, BlockMode mode, int col, int row, int rows) {
    const int cell_h = GFX_HEIGHT / rows;
    const int y0 = row * cell_h, x0 = col * 8;
    // Most cells show one colour: a row of eight pixels is compared as one word.
    uint64_t first;
    std::memcpy(&first, &m.gfx[y0][x0], 8);
    if (first == 0x0101010101010101ULL * (first & 0xFF)) {
        int y = y0 + 1;
        for (; y < y0 + cell_h; y++) {
            uint64_t p;
            std::memcpy(&p, &m.gfx[y][x0], 8);
            if (p != first) break;
        }
        if (y == y0 + cell_h) return {static_cast<uint8_t>(first & 15), static_cast<uint8_t>(first & 15), 0};
    }
    int counts[16] = {};
    for (int y = y0; y < y0 + cell_h; y++)
        for (int x = x0; x < x0 + 8; x++) counts[m.gfx[y][x] & 15]++;
    int bg = 0;
    for (int i = 1; i < 16; i++)
        if (counts[i] > counts[bg]) bg = i;
    int fg = bg == 0 ? 1 : 0;
    for (int i = 0; i < 16; i++)
        if (i != bg && counts[i] > counts[fg]) fg = i;
    BlockFit fit{static_cast<uint8_t>(bg), static_cast<uint8_t>(fg), 0};
    if (mode == BLOCKS_OFF || counts[fg] == 0) return {fit.bg, fit.bg, 0};

    // Every other colour counts as the nearer of the two.
    bool is_fg[16];
    for (int i = 0; i < 16; i++)
        is_fg[i] = i == fg || (i != bg && code_distance(m.palette[i], m.palette[fg]) <
                                              code_distance(m.palette[i], m.palette[bg]));
    const int part_rows = mode == BLOCKS_SEXTANTS ? 3 : 2;
    int fg_count[6] = {}, total[6] = {}, exact[3] = {};
    int fg_x0 = 8, fg_x1 = -1, fg_y0 = cell_h, fg_y1 = -1;  // where the fg pixels are
    // A line one pixel thick: a part with a whole pixel row, or a whole pixel column,
    // of fg (the columns of a part: the and of its rows).
    bool full_row[6] = {};
    uint8_t col_and[6] = {15, 15, 15, 15, 15, 15};
    for (int y = y0; y < y0 + cell_h; y++) {
        const int band = (y - y0) * part_rows / cell_h;
        uint8_t row_bits = 0;
        for (int x = 0; x < 8; x++) {
            const int p = m.gfx[y][x0 + x] & 15;
            if (is_fg[p]) {
                row_bits |= static_cast<uint8_t>(0x80 >> x);
                if (x < fg_x0) fg_x0 = x;
                if (x > fg_x1) fg_x1 = x;
                if (y - y0 < fg_y0) fg_y0 = y - y0;
                fg_y1 = y - y0;
            }
            exact[band] += p == fg;
        }
        for (int half = 0; half < 2; half++) {
            const int part = band * 2 + half;
            const uint8_t bits = half == 0 ? row_bits >> 4 : row_bits & 15;
            fg_count[part] += __builtin_popcount(bits);
            total[part] += 4;
            if (bits == 15) full_row[part] = true;
            col_and[part] &= bits;
        }
    }
    const uint8_t full = mode == BLOCKS_SEXTANTS ? 63 : 15;
    int best = -1;
    uint8_t most = 0, lines = 0;
    for (int part = 0; part < part_rows * 2; part++) {
        if (fg_count[part] * 2 > total[part]) most = static_cast<uint8_t>(most | 1 << part);
        if (full_row[part] || col_and[part] != 0) lines = static_cast<uint8_t>(lines | 1 << part);
        if (fg_count[part] > 0 && (best < 0 || fg_count[part] > fg_count[best])) best = part;
    }
    fit.mask = most | lines;
    if (fit.mask == full && most != full) {
        // Lines at both edges (a thin bar's top and bottom) would fill the cell with
        // the line colour: the row of parts with the most of that colour itself keeps
        // its line.
        int keep = 0;
        for (int band = 1; band < part_rows; band++)
            if (exact[band] > exact[keep]) keep = band;
        fit.mask = static_cast<uint8_t>(most | (lines & (3 << keep * 2)));
    }
    // A dot (at most 2 x 2 pixels) shows in its part; a short dash of a dotted rule
    // does not.
    if (fit.mask == 0 && best >= 0 && fg_x1 - fg_x0 < 2 && fg_y1 - fg_y0 < 2)
        fit.mask = static_cast<uint8_t>(1 << best);
    if (fit.mask == full) return {fit.fg, fit.fg, 0};
    // The left half is a character of ambiguous width; the right half in the
    // swapped colours is the same picture.
    const uint8_t left = mode == BLOCKS_SEXTANTS ? 21 : 5;
    if (fit.mask == left) fit = {fit.fg, fit.bg, static_cast<uint8_t>(full ^ left)};
    return fit;
}

const char* block_utf8(BlockMode mode, uint8_t mask) {
    return mode == BLOCKS_SEXTANTS ? tables().sextant[mask & 63] : tables().quadrant[mask & 15];
}

bool block_width_ambiguous(BlockMode mode, uint8_t mask) {
    // The upper and lower halves, the left half and the full block (U+2580, 2584,
    // 258C, 2588); the quadrants, the right half and the sextants are narrow.
    if (mode == BLOCKS_SEXTANTS) return mask == 21 || mask == 63;
    return mask == 3 || mask == 12 || mask == 5 || mask == 15;
}
