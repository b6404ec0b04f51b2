#include "frontend/terminal_render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "frontend/cell_decode.h"
#include "platform/charset.h"

namespace {

// The text colours of the attribute (bit 5 blue, 6 red, 7 green) as 24-bit RGB.
uint32_t text_rgb(uint8_t attr) {
    int n = attr >> 5;
    return ((n & 2) ? 0xFF0000u : 0) | ((n & 4) ? 0x00FF00u : 0) | ((n & 1) ? 0x0000FFu : 0);
}

// A palette code (green << 8 | red << 4 | blue, four bits each) as 24-bit RGB.
uint32_t palette_rgb(uint16_t code) {
    uint32_t g = (code >> 8) & 15, r = (code >> 4) & 15, b = code & 15;
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

int nearest_256(uint32_t rgb) {
    static const int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    auto level = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; i++)
            if (std::abs(LEVELS[i] - v) < std::abs(LEVELS[best] - v)) best = i;
        return best;
    };
    int ri = level(r), gi = level(g), bi = level(b);
    auto dist = [&](int R, int G, int B) { return (R - r) * (R - r) + (G - g) * (G - g) + (B - b) * (B - b); };
    int cube = 16 + 36 * ri + 6 * gi + bi;
    int cube_dist = dist(LEVELS[ri], LEVELS[gi], LEVELS[bi]);
    int avg = (r + g + b) / 3;
    int gray = avg < 8 ? 0 : (avg - 8) / 10;
    if (gray > 23) gray = 23;
    int gv = 8 + 10 * gray;
    if (dist(gv, gv, gv) < cube_dist) return 232 + gray;
    return cube;
}

void append_colour(std::string* out, bool truecolor, int base, uint32_t rgb) {
    char buf[32];
    if (truecolor)
        std::snprintf(buf, sizeof buf, "%d;2;%u;%u;%u", base, rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
    else
        std::snprintf(buf, sizeof buf, "%d;5;%d", base, nearest_256(rgb));
    *out += buf;
}

void move_to(RenderState* st, std::string* out, int row, int col) {
    if (st->pos_known && st->pos_row == row && st->pos_col == col) return;
    char buf[32];
    if (col == 0)
        std::snprintf(buf, sizeof buf, "\033[%dH", row + 1);
    else
        std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
    *out += buf;
    st->pos_known = true;
    st->pos_row = row;
    st->pos_col = col;
}

void set_rendition(RenderState* st, std::string* out, uint32_t fg, uint32_t bg, bool reverse, bool blink,
                   bool underline) {
    if (st->sgr_known && st->sgr_fg == fg && st->sgr_bg == bg && st->sgr_reverse == reverse &&
        st->sgr_blink == blink && st->sgr_underline == underline)
        return;
    std::string p;
    auto add = [&p](const char* s) {
        if (!p.empty()) p += ';';
        p += s;
    };
    if (!st->sgr_known) {
        add("0");
        if (reverse) add("7");
        if (blink) add("5");
        if (underline) add("4");
    } else {
        if (reverse != st->sgr_reverse) add(reverse ? "7" : "27");
        if (blink != st->sgr_blink) add(blink ? "5" : "25");
        if (underline != st->sgr_underline) add(underline ? "4" : "24");
    }
    if (!st->sgr_known || fg != st->sgr_fg) {
        if (!p.empty()) p += ';';
        append_colour(&p, st->truecolor, 38, fg);
    }
    if (!st->sgr_known || bg != st->sgr_bg) {
        if (!p.empty()) p += ';';
        append_colour(&p, st->truecolor, 48, bg);
    }
    *out += "\033[";
    *out += p;
    *out += 'm';
    st->sgr_known = true;
    st->sgr_fg = fg;
    st->sgr_bg = bg;
    st->sgr_reverse = reverse;
    st->sgr_blink = blink;
    st->sgr_underline = underline;
}

// UTF-8 forms of the single-byte codes that have a character (ASCII, half-width
// katakana); the others show blank.
struct SingleByteTable {
    std::string utf8[256];
};

const SingleByteTable& single_bytes() {
    static const SingleByteTable table = [] {
        SingleByteTable t;
        for (int b = 0; b < 256; b++) {
            if (b >= 0x20 && b <= 0x7E)
                t.utf8[b] = std::string(1, static_cast<char>(b));
            else if (b >= 0xA1 && b <= 0xDF)
                t.utf8[b] = sjis_to_utf8(std::string(1, static_cast<char>(b)));
            else
                t.utf8[b] = " ";
        }
        return t;
    }();
    return table;
}

// UTF-8 of a Shift-JIS pair, converted once (a conversion opens iconv each time).
const std::string& double_byte_utf8(uint16_t code) {
    static std::unordered_map<uint16_t, std::string> cache;
    auto it = cache.find(code);
    if (it == cache.end())
        it = cache.emplace(code, sjis_to_utf8(std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)})).first;
    return it->second;
}

// The look of every cell of the rows marked.
void desired_looks(RenderState* st, const Machine& m, int rows, const bool* row_marked, CellLook* look) {
    for (int row = 0; row < rows; row++) {
        if (!row_marked[row]) continue;
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            int i = row * VRAM_COLUMNS + col;
            CellContent c = decode_cell(m, row, col);
            CellLook& l = look[i];
            l.attr = static_cast<uint8_t>(m.text_attr[i] & 0xFF);
            l.bg = m.palette[st->cell_bg_index[i] & 15];
            if (c.kind == CELL_SINGLE) {
                l.glyph = c.byte;
            } else if (c.kind == CELL_WIDE_LEFT && c.paired) {
                l.glyph = static_cast<uint16_t>(c.lead << 8 | c.trail);
                CellLook& r = look[i + 1];
                r.glyph = GLYPH_RIGHT_HALF;
                r.attr = l.attr;
                r.bg = l.bg;
                col++;
            } else {
                // Nothing, or half of a character whose other half was overwritten:
                // a terminal cannot show half a character.
                l.glyph = ' ';
            }
        }
    }
}

// The palette number under each cell again, after drawings; marks the rows where one
// changed.
void update_backgrounds(RenderState* st, const Machine& m, int rows, bool* row_changed) {
    bool all = !st->gfx_valid || st->gfx_rows != rows;
    st->gfx_valid = true;
    st->gfx_rows = rows;
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            uint8_t& index = st->cell_bg_index[row * VRAM_COLUMNS + col];
            uint8_t now = dominant_palette_number(m, col, row, rows);
            if (index != now || all) row_changed[row] = true;
            index = now;
        }
    }
}

// Whether every terminal draws the character two columns wide (the East Asian wide
// and full-width ranges); characters of ambiguous width count as narrow.
bool is_wide(const std::string& utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    uint32_t cp;
    if (utf8.size() == 3 && (s[0] & 0xF0) == 0xE0)
        cp = (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    else if (utf8.size() == 4 && (s[0] & 0xF8) == 0xF0)
        return true;  // the supplementary ideographic planes
    else
        return false;
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF01 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
}

void emit_cell(RenderState* st, std::string* out, int row, int col, const CellLook& l) {
    bool secret = (l.attr & 0x01) == 0;
    bool reverse = (l.attr & 0x04) != 0;
    // Reverse is left to the terminal: a bar moving over the same colours then
    // costs a few bytes of rendition.
    uint32_t fg = text_rgb(l.attr), bg = palette_rgb(l.bg);
    bool blink = !secret && (l.attr & 0x02);
    bool underline = !secret && (l.attr & 0x08);
    bool vline = !secret && (l.attr & 0x10);
    set_rendition(st, out, fg, bg, reverse, blink, underline);
    if (l.glyph > 0xFF) {
        std::string utf8 = secret ? std::string("  ") : double_byte_utf8(l.glyph);
        bool wide = is_wide(utf8);
        if (!wide && !secret) {
            // A character the terminal may draw one column wide: blank its right
            // cell first so that nothing of the old contents stays there.
            move_to(st, out, row, col + 1);
            *out += ' ';
        }
        move_to(st, out, row, col);
        *out += utf8;
        // Every terminal draws the East Asian wide characters two columns wide;
        // after any other one the cursor's place depends on the terminal.
        if (wide)
            st->pos_col += 2;
        else
            st->pos_known = false;
        if (st->pos_col >= VRAM_COLUMNS) st->pos_known = false;
        return;
    }
    move_to(st, out, row, col);
    if (secret)
        *out += ' ';
    else if (vline && l.glyph == ' ')
        *out += '|';
    else
        *out += single_bytes().utf8[l.glyph];
    st->pos_col++;
    // After the last column the terminal's cursor waits to wrap: its place is unsure.
    if (st->pos_col >= VRAM_COLUMNS) st->pos_known = false;
}

}  // namespace

uint8_t dominant_palette_number(const Machine& m, int col, int row, int rows) {
    int cell_h = GFX_HEIGHT / rows;
    int y0 = row * cell_h, x0 = col * 8;
    // Most cells show one colour: eight pixels of a row are compared as one word.
    uint64_t first;
    std::memcpy(&first, &m.gfx[y0][x0], 8);
    bool one_colour = first == 0x0101010101010101ULL * (first & 0xFF);
    for (int y = y0 + 1; one_colour && y < y0 + cell_h && y < GFX_HEIGHT; y++) {
        uint64_t pixels;
        std::memcpy(&pixels, &m.gfx[y][x0], 8);
        one_colour = pixels == first;
    }
    if (one_colour) return static_cast<uint8_t>(first & 15);
    int counts[16] = {};
    for (int y = y0; y < y0 + cell_h && y < GFX_HEIGHT; y++)
        for (int x = x0; x < x0 + 8; x++) counts[m.gfx[y][x] & 15]++;
    int best = 0;
    for (int i = 1; i < 16; i++)
        if (counts[i] > counts[best]) best = i;
    return static_cast<uint8_t>(best);
}

void render_init(RenderState* st, bool truecolor, int term_cols, int term_rows) {
    std::memset(static_cast<void*>(st), 0, sizeof *st);
    st->truecolor = truecolor;
    st->term_cols = term_cols;
    st->term_rows = term_rows;
}

void render_resize(RenderState* st, int term_cols, int term_rows) {
    st->term_cols = term_cols;
    st->term_rows = term_rows;
    render_invalidate(st);
}

void render_invalidate(RenderState* st) {
    st->shown_valid = false;
    st->pos_known = false;
    st->sgr_known = false;
    st->cursor_visible_known = false;
}

void render_frame(RenderState* st, const Machine& m, std::string* out) {
    int rows = display_rows(m);
    if (st->term_cols < VRAM_COLUMNS || st->term_rows < rows) {
        if (st->too_small_shown) return;
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "\033[0m\033[?25l\033[2J\033[HThe window is %d x %d;\r\nthe menu needs %d x %d.",
                      st->term_cols, st->term_rows, VRAM_COLUMNS, rows);
        *out += msg;
        render_invalidate(st);
        st->cursor_visible_known = true;
        st->cursor_visible = false;
        st->too_small_shown = true;
        return;
    }
    st->too_small_shown = false;
    // A waiting program mostly finds nothing changed: an idle frame compares the shown
    // rows of the text planes, and looks at the graphics plane only after drawings.
    const size_t shown_bytes = sizeof m.text_char[0] * static_cast<size_t>(rows * VRAM_COLUMNS);
    bool same_text = st->shown_valid && st->rows == rows && st->cursor_visible_known &&
                     st->seen_cursor_shown == m.cursor_shown && st->seen_cursor_offset == m.cursor_offset &&
                     std::memcmp(st->seen_char, m.text_char, shown_bytes) == 0 &&
                     std::memcmp(st->seen_attr, m.text_attr, shown_bytes) == 0 &&
                     std::memcmp(st->seen_palette, m.palette, sizeof m.palette) == 0;
    bool gfx_changed = !st->gfx_valid || st->gfx_rows != rows || st->seen_gfx_drawings != m.gfx_drawings;
    st->seen_gfx_drawings = m.gfx_drawings;
    if (same_text && !gfx_changed) return;
    bool full = !st->shown_valid || st->rows != rows;
    // The rows whose text or the colours under it changed.
    bool row_changed[VRAM_ROWS];
    const bool all_rows = full || std::memcmp(st->seen_palette, m.palette, sizeof m.palette) != 0;
    for (int row = 0; row < rows; row++) {
        const int i = row * VRAM_COLUMNS;
        const size_t row_bytes = sizeof m.text_char[0] * VRAM_COLUMNS;
        row_changed[row] = all_rows || std::memcmp(st->seen_char + i, m.text_char + i, row_bytes) != 0 ||
                           std::memcmp(st->seen_attr + i, m.text_attr + i, row_bytes) != 0;
    }
    std::memcpy(st->seen_char, m.text_char, sizeof m.text_char);
    std::memcpy(st->seen_attr, m.text_attr, sizeof m.text_attr);
    std::memcpy(st->seen_palette, m.palette, sizeof m.palette);
    st->seen_cursor_shown = m.cursor_shown;
    st->seen_cursor_offset = m.cursor_offset;
    if (gfx_changed) update_backgrounds(st, m, rows, row_changed);
    static CellLook look[VRAM_CELLS];
    desired_looks(st, m, rows, row_changed, look);

    if (full) {
        *out += "\033[0m\033[2J";
        st->sgr_known = false;
        st->pos_known = false;
        st->rows = rows;
    }
    for (int row = 0; row < rows; row++) {
        if (!row_changed[row]) continue;
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            int i = row * VRAM_COLUMNS + col;
            bool wide = look[i].glyph > 0xFF && look[i].glyph != GLYPH_RIGHT_HALF;
            bool changed = full || !(look[i] == st->shown[i]) || (wide && !(look[i + 1] == st->shown[i + 1]));
            if (changed) emit_cell(st, out, row, col, look[i]);
            st->shown[i] = look[i];
            if (wide) {
                st->shown[i + 1] = look[i + 1];
                col++;
            }
        }
    }
    st->shown_valid = true;

    int cell = m.cursor_offset / 2;
    bool visible = m.cursor_shown && cell < rows * VRAM_COLUMNS;
    if (visible) move_to(st, out, cell / VRAM_COLUMNS, cell % VRAM_COLUMNS);
    if (!st->cursor_visible_known || st->cursor_visible != visible) {
        *out += visible ? "\033[?25h" : "\033[?25l";
        st->cursor_visible_known = true;
        st->cursor_visible = visible;
    }
}
