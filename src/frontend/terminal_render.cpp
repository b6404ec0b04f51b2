#include "frontend/terminal_render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "frontend/cell_decode.h"
#include "frontend/terminal_colours.h"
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

// The terminal's default colour: behind text, the picture of the graphics shows.
constexpr uint32_t DEFAULT_COLOUR = 0x1000000;

// A colour as an SGR parameter: 24-bit, or the palette's entry of the 256 colours
// for a colour of the palette, the nearest entry for others.
void append_colour(std::string* out, const RenderState* st, int base, uint32_t rgb) {
    char buf[32];
    if (rgb == DEFAULT_COLOUR) {
        std::snprintf(buf, sizeof buf, "%d", base + 1);
    } else if (st->truecolor) {
        std::snprintf(buf, sizeof buf, "%d;2;%u;%u;%u", base, rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255);
    } else {
        int entry = -1;
        for (int i = 0; i < 16 && entry < 0; i++)
            if (st->palette_rgb[i] == rgb) entry = st->palette_256[i];
        std::snprintf(buf, sizeof buf, "%d;5;%d", base, entry < 0 ? nearest_256(rgb) : entry);
    }
    *out += buf;
}

// A terminal colour of the 8 or 16 as an SGR parameter.
void append_ansi(std::string* out, int base, int index) {
    *out += std::to_string(index < 8 ? base + index : base + 60 + index - 8);
}

void move_to(RenderState* st, std::string* out, int row, int col) {
    if (st->pos_known && st->pos_row == row && st->pos_col == col) return;
    char buf[32];
    // Below a row left out the terminal's rows are one up.
    const int line = st->skip_row >= 0 && row > st->skip_row ? row : row + 1;
    if (!st->pos_known && st->row_known && st->pos_row == row)
        std::snprintf(buf, sizeof buf, "\033[%dG", col + 1);
    else if (col == 0)
        std::snprintf(buf, sizeof buf, "\033[%dH", line);
    else
        std::snprintf(buf, sizeof buf, "\033[%d;%dH", line, col + 1);
    *out += buf;
    st->pos_known = true;
    st->pos_row = row;
    st->pos_col = col;
}

// What the terminal is to draw a cell with. Reverse video is sent as the two colours
// swapped: a run of blanks erased in a reversed bar then takes the bar's colour.
struct Rendition {
    uint32_t fg, bg;
    bool blink, underline;
    bool block;  // a cell without text: its two colours may be alike
    bool operator==(const Rendition&) const = default;
};

Rendition rendition_of(const CellLook& l) {
    if (l.block) return {palette_rgb(l.block_fg), palette_rgb(l.bg), false, false, true};
    bool secret = (l.attr & 0x01) == 0;
    uint32_t fg = text_rgb(l.attr), bg = palette_rgb(l.bg);
    if (l.attr & 0x04) std::swap(fg, bg);
    // The picture holds the background, reverse video's text colour included.
    if (l.picture) bg = DEFAULT_COLOUR;
    return {fg, bg, !secret && (l.attr & 0x02) != 0, !secret && (l.attr & 0x08) != 0, false};
}

bool rendition_is(const RenderState* st, const Rendition& r) {
    return st->sgr_known && st->sgr_fg == r.fg && st->sgr_bg == r.bg && st->sgr_blink == r.blink &&
           st->sgr_underline == r.underline && st->sgr_block == r.block;
}

// The sequence that brings the terminal from its rendition to r; empty when it has r.
std::string rendition_change(const RenderState* st, const Rendition& r) {
    if (rendition_is(st, r)) return {};
    std::string p;
    auto add = [&p](const char* s) {
        if (!p.empty()) p += ';';
        p += s;
    };
    if (!st->sgr_known) {
        add("0");
        if (r.blink) add("5");
        if (r.underline) add("4");
    } else {
        if (r.blink != st->sgr_blink) add(r.blink ? "5" : "25");
        if (r.underline != st->sgr_underline) add(r.underline ? "4" : "24");
    }
    if (st->ansi_colours && !st->truecolor) {
        // Of 8 or 16 colours text never takes its background's colour or that
        // colour's light or dark form.
        const int bg = nearest_ansi(r.bg, st->ansi_colours);
        int fg = nearest_ansi(r.fg, st->ansi_colours);
        if (!r.block && (fg & 7) == (bg & 7)) fg = readable_ansi(r.fg, bg, st->ansi_colours);
        if (!p.empty()) p += ';';
        append_ansi(&p, 30, fg);
        p += ';';
        if (r.bg == DEFAULT_COLOUR)
            p += "49";
        else
            append_ansi(&p, 40, bg);
        return "\033[" + p + "m";
    }
    if (!st->sgr_known || r.fg != st->sgr_fg) {
        if (!p.empty()) p += ';';
        append_colour(&p, st, 38, r.fg);
    }
    if (!st->sgr_known || r.bg != st->sgr_bg) {
        if (!p.empty()) p += ';';
        append_colour(&p, st, 48, r.bg);
    }
    // Only whether the two colours may be alike changed: nothing to send.
    if (p.empty()) return {};
    return "\033[" + p + "m";
}

void set_rendition(RenderState* st, std::string* out, const Rendition& r) {
    if (rendition_is(st, r)) return;
    *out += rendition_change(st, r);
    st->sgr_known = true;
    st->sgr_fg = r.fg;
    st->sgr_bg = r.bg;
    st->sgr_blink = r.blink;
    st->sgr_underline = r.underline;
    st->sgr_block = r.block;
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

// Whether a blank cell of the attribute shows the graphics under it: not when
// reversed, underlined or with a vertical line, unless secret.
bool shows_graphics(uint8_t attr) { return (attr & 0x01) == 0 || (attr & (0x04 | 0x08 | 0x10)) == 0; }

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
            l.block = 0;
            l.block_fg = 0;
            l.picture = st->pictures;
            if (c.kind == CELL_SINGLE) {
                l.glyph = c.byte;
            } else if (c.kind == CELL_WIDE_LEFT && c.paired) {
                l.glyph = static_cast<uint16_t>(c.lead << 8 | c.trail);
                CellLook& r = look[i + 1];
                r.glyph = GLYPH_RIGHT_HALF;
                r.attr = l.attr;
                r.bg = l.bg;
                r.block = 0;
                r.block_fg = 0;
                r.picture = l.picture;
                col++;
            } else {
                // Nothing, or half of a character whose other half was overwritten:
                // a terminal cannot show half a character.
                l.glyph = ' ';
            }
            if (l.glyph == ' ' && shows_graphics(l.attr) && !st->pictures) {
                const BlockFit& fit = st->cell_fit[i];
                l.bg = m.palette[fit.bg & 15];
                l.block = fit.mask;
                l.block_fg = fit.mask ? m.palette[fit.fg & 15] : 0;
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
            BlockFit& fit = st->cell_fit[row * VRAM_COLUMNS + col];
            const BlockFit now_fit = fit_block(m, st->blocks, col, row, rows);
            // A cell of one colour is fitted as that colour.
            uint8_t now = now_fit.mask == 0 && now_fit.bg == now_fit.fg ? now_fit.bg : dominant_palette_number(m, col, row, rows);
            if (index != now || !(fit == now_fit) || all) row_changed[row] = true;
            index = now;
            fit = now_fit;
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
    bool vline = !secret && (l.attr & 0x10);
    set_rendition(st, out, rendition_of(l));
    if (l.block) {
        move_to(st, out, row, col);
        *out += block_utf8(st->blocks, l.block);
        st->pos_col++;
        if (st->pos_col >= VRAM_COLUMNS) {
            st->pos_known = st->row_known = false;
        } else if (!st->blocks_narrow && block_width_ambiguous(st->blocks, l.block)) {
            st->pos_known = false;
            st->row_known = true;
        }
        return;
    }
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
            st->pos_known = false, st->row_known = true;
        if (st->pos_col >= VRAM_COLUMNS) st->pos_known = st->row_known = false;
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
    if (st->pos_col >= VRAM_COLUMNS) st->pos_known = st->row_known = false;
}

// A cell that shows a blank in its colours and nothing else, so that erasing it
// with the terminal's erase-character (which keeps the background colour) draws it.
bool erasable(const CellLook& l) {
    if (l.glyph > 0xFF || l.block) return false;
    bool secret = (l.attr & 0x01) == 0;
    if (secret) return true;
    if (l.attr & (0x02 | 0x08 | 0x10)) return false;  // blink, underline, vertical line
    return single_bytes().utf8[l.glyph] == " ";
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Bytes of a cursor move to the cell (row, col), col > 0.
int move_bytes(int row, int col) { return 4 + digits(row + 1) + digits(col + 1); }

// Sends the cells of a row marked in send[]; a run of blanks alike is erased in one
// sequence where that is shorter than the blanks.
void emit_row(RenderState* st, std::string* out, int row, const CellLook* line, const bool* send,
              const bool* wide_before) {
    for (int col = 0; col < VRAM_COLUMNS; col++) {
        if (!send[col]) continue;
        int run = 1;
        if (erasable(line[col]))
            while (col + run < VRAM_COLUMNS && send[col + run] && line[col + run] == line[col]) run++;
        int end = col + run;
        // After an erase the cursor stays at the run's start: a cell sent right
        // after the run needs a move there.
        int erase_bytes = 3 + digits(run) + (end < VRAM_COLUMNS && send[end] ? move_bytes(row, end) : 0);
        bool meets_wide = false;
        for (int c = col > 0 ? col - 1 : 0; st->erase_breaks_wide && c <= end && c < VRAM_COLUMNS; c++)
            meets_wide = meets_wide || wide_before[c];
        if (run > 1 && erase_bytes < run && !st->erase_drops_colour && !meets_wide) {
            set_rendition(st, out, rendition_of(line[col]));
            move_to(st, out, row, col);
            *out += "\033[" + std::to_string(run) + "X";
            col = end - 1;
            continue;
        }
        for (int c = col; c < end; c++) {
            emit_cell(st, out, row, c, line[c]);
            if (line[c].glyph > 0xFF && line[c].glyph != GLYPH_RIGHT_HALF) c++;
        }
        col = end - 1;
        if (line[col].glyph > 0xFF && line[col].glyph != GLYPH_RIGHT_HALF) col++;
    }
}

// Shows that the terminal is too small for a screen that needs rows rows, once.
void show_notice(RenderState* st, int rows, std::string* out) {
    if (st->too_small_shown) return;
    char msg[160];
    std::snprintf(msg, sizeof msg, "\033[0m\033[?25l\033[2J\033[HThe window is %d x %d;\r\nthe menu needs %d x %d.",
                  st->term_cols, st->term_rows, VRAM_COLUMNS, rows);
    *out += msg;
    render_invalidate(st);
    st->cursor_visible_known = true;
    st->cursor_visible = false;
    st->too_small_shown = true;
}

// Whether a row shows nothing of the text planes (the cursor counts as text).
bool row_without_text(const Machine& m, int row) {
    if (m.cursor_shown && m.cursor_offset / 2 / VRAM_COLUMNS == row) return false;
    for (int col = 0; col < VRAM_COLUMNS; col++) {
        uint8_t attr = static_cast<uint8_t>(m.text_attr[row * VRAM_COLUMNS + col] & 0xFF);
        if (!shows_graphics(attr)) return false;
        if ((attr & 0x01) && decode_cell(m, row, col).kind != CELL_BLANK) return false;
    }
    return true;
}

// The row a terminal one row short leaves out: the one left out before while it
// holds no text, else the row without text whose graphics show least (the topmost
// such on a tie); -1 when every row holds text.
int row_to_leave_out(const RenderState* st, const Machine& m, int rows) {
    if (st->skip_row >= 0 && st->skip_row < rows && row_without_text(m, st->skip_row)) return st->skip_row;
    int best = -1, best_detail = 0;
    for (int row = rows - 1; row >= 0; row--) {
        if (!row_without_text(m, row)) continue;
        int detail = 0;
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            const BlockFit& f = st->cell_fit[row * VRAM_COLUMNS + col];
            detail += f.mask != 0;
            if (row > 0 && !(f == st->cell_fit[(row - 1) * VRAM_COLUMNS + col])) detail++;
        }
        if (best < 0 || detail <= best_detail) best = row, best_detail = detail;
    }
    return best;
}

}  // namespace

uint8_t dominant_palette_number(const Machine& m, int col, int row, int rows) {
    int cell_h = GFX_HEIGHT / rows;
    int y0 = row * cell_h, x0 = col * 8;
    int y_end = y0 + cell_h < GFX_HEIGHT ? y0 + cell_h : GFX_HEIGHT;
    // Most cells, and most pixel rows of the others, show one colour: the eight
    // pixels of a row are compared as one word.
    auto row_pixels = [&](int y) {
        uint64_t pixels;
        std::memcpy(&pixels, &m.gfx[y][x0], 8);
        return pixels;
    };
    auto one_colour = [](uint64_t pixels) { return pixels == 0x0101010101010101ULL * (pixels & 0xFF); };
    const uint64_t first = row_pixels(y0);
    int y = y0 + 1;
    if (one_colour(first))
        while (y < y_end && row_pixels(y) == first) y++;
    if (y == y_end && one_colour(first)) return static_cast<uint8_t>(first & 15);
    int counts[16] = {};
    for (y = y0; y < y_end; y++) {
        uint64_t pixels = row_pixels(y);
        if (one_colour(pixels)) {
            counts[pixels & 15] += 8;
            continue;
        }
        for (int x = x0; x < x0 + 8; x++) counts[m.gfx[y][x] & 15]++;
    }
    int best = 0;
    for (int i = 1; i < 16; i++)
        if (counts[i] > counts[best]) best = i;
    return static_cast<uint8_t>(best);
}

void render_init(RenderState* st, bool truecolor, int term_cols, int term_rows) {
    std::memset(static_cast<void*>(st), 0, sizeof *st);
    st->truecolor = truecolor;
    st->blocks = BLOCKS_QUADRANTS;
    st->skip_row = -1;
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
    st->pos_known = st->row_known = false;
    st->sgr_known = false;
    st->cursor_visible_known = false;
}

void render_frame(RenderState* st, const Machine& m, std::string* out) {
    int rows = display_rows(m);
    // One row short: a row without text may be left out.
    const bool one_short = st->term_cols >= VRAM_COLUMNS && st->term_rows == rows - 1;
    if (st->term_cols < VRAM_COLUMNS || (st->term_rows < rows && !one_short)) {
        // A row without text may be left out: the least that can show the screen.
        show_notice(st, rows - 1, out);
        return;
    }
    if (!one_short) {
        if (st->skip_row >= 0) st->shown_valid = false;
        st->skip_row = -1;
    }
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
    if (one_short) {
        const int skip = row_to_leave_out(st, m, rows);
        if (skip < 0) {
            show_notice(st, rows, out);
            return;
        }
        if (skip != st->skip_row || st->too_small_shown) {
            st->skip_row = skip;
            full = true;
            for (int row = 0; row < rows; row++) row_changed[row] = true;
        }
    }
    st->too_small_shown = false;
    if (all_rows && !st->truecolor) {
        for (int i = 0; i < 16; i++) st->palette_rgb[i] = palette_rgb(m.palette[i]);
        map_palette_256(st->palette_rgb, st->palette_256);
    }
    static CellLook look[VRAM_CELLS];
    desired_looks(st, m, rows, row_changed, look);

    if (full) {
        *out += "\033[0m\033[2J";
        st->sgr_known = false;
        st->pos_known = st->row_known = false;
        st->rows = rows;
    }
    if (st->pictures) {
        picture_frame(&st->picture, m, rows, st->skip_row, full, out);
        st->pos_known = st->row_known = false;
    }
    if (st->sixel) sixel_render_frame(st, m, rows, full, row_changed, out);
    // The cells to send, row by row (the left half of a wide character stands for it).
    static bool send[VRAM_ROWS][VRAM_COLUMNS];
    bool pending[VRAM_ROWS] = {};
    static bool wide_before[VRAM_ROWS][VRAM_COLUMNS];
    for (int row = 0; row < rows; row++) {
        if (!row_changed[row] || row == st->skip_row) continue;
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            int i = row * VRAM_COLUMNS + col;
            wide_before[row][col] = !full && st->shown[i].glyph > 0xFF;
            bool wide = look[i].glyph > 0xFF && look[i].glyph != GLYPH_RIGHT_HALF;
            send[row][col] = full || !(look[i] == st->shown[i]) || (wide && !(look[i + 1] == st->shown[i + 1]));
            pending[row] = pending[row] || send[row][col];
            if (wide) send[row][++col] = false;
        }
        std::memcpy(&st->shown[row * VRAM_COLUMNS], &look[row * VRAM_COLUMNS], sizeof look[0] * VRAM_COLUMNS);
    }
    // Rows go out in the order that changes the rendition least: next the row whose
    // first cell needs the shortest change from the rendition the terminal has, so
    // that a bar moving between two rows switches colours once.
    for (;;) {
        int pick = -1;
        size_t pick_bytes = 0;
        for (int row = 0; row < rows; row++) {
            if (!pending[row]) continue;
            int col = 0;
            while (!send[row][col]) col++;
            size_t bytes = rendition_change(st, rendition_of(look[row * VRAM_COLUMNS + col])).size();
            if (pick < 0 || bytes < pick_bytes) {
                pick = row;
                pick_bytes = bytes;
            }
            if (bytes == 0) break;
        }
        if (pick < 0) break;
        emit_row(st, out, pick, &look[pick * VRAM_COLUMNS], send[pick], wide_before[pick]);
        pending[pick] = false;
    }
    st->shown_valid = true;

    int cell = m.cursor_offset / 2;
    // Pictures of sixels show the cursor themselves.
    bool visible = m.cursor_shown && cell < rows * VRAM_COLUMNS && (!st->sixel || sixel_row_is_text(st, cell / VRAM_COLUMNS));
    if (visible) move_to(st, out, cell / VRAM_COLUMNS, cell % VRAM_COLUMNS);
    if (!st->cursor_visible_known || st->cursor_visible != visible) {
        *out += visible ? "\033[?25h" : "\033[?25l";
        st->cursor_visible_known = true;
        st->cursor_visible = visible;
    }
}

bool render_notice_shown(const RenderState* st) { return st->too_small_shown; }

void render_enable_pictures(RenderState* st) {
    st->pictures = true;
    render_invalidate(st);
}
