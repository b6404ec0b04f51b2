#include "frontend/terminal_sixel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "frontend/png_snapshot.h"
#include "frontend/terminal_render.h"

namespace {

// The colour registers a picture may use: a VT340 (and xterm as one) has 16.
constexpr int REGISTERS = 16;

std::vector<int> numbers(const char* s) {
    std::vector<int> v(1, 0);
    for (; *s; s++) {
        if (*s == ';')
            v.push_back(0);
        else if (*s >= '0' && *s <= '9' && v.back() < 100000)
            v.back() = v.back() * 10 + (*s - '0');
        else
            return {};  // not an answer of the kinds asked for
    }
    return v;
}

// A CSI sequence read whole: its parameters (body) and final byte.
void take_answer(SixelProbe* p, char final) {
    if (final == 'c' && p->body[0] == '?') {
        std::vector<int> f = numbers(p->body + 1);
        if (f.empty()) return;
        p->answered = true;
        // The first number is the terminal's class; the features follow from class 62
        // (VT220) on (a VT132 answers ? 4 ; 6 c, its 4 no sixels).
        if (f[0] >= 62)
            for (size_t i = 1; i < f.size(); i++) p->sixel = p->sixel || f[i] == 4;
    } else if (final == 't') {
        std::vector<int> f = numbers(p->body);
        if (f.size() != 3 || f[1] <= 0 || f[2] <= 0) return;
        if (f[0] == 6) p->cell_h = f[1], p->cell_w = f[2];
        if (f[0] == 4) p->area_h = f[1], p->area_w = f[2];
    }
}

uint32_t distance(uint32_t a, uint32_t b) {
    int dr = static_cast<int>(a >> 16 & 255) - static_cast<int>(b >> 16 & 255);
    int dg = static_cast<int>(a >> 8 & 255) - static_cast<int>(b >> 8 & 255);
    int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

int percent(uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

// Appends a run of n sixel characters c, repeated as "!n c" where that is shorter.
void append_run(std::string* out, char c, int n) {
    if (n >= 4) {
        *out += '!';
        *out += std::to_string(n);
        *out += c;
    } else {
        out->append(static_cast<size_t>(n), c);
    }
}

// The terminal's line (1-based) of a text row, and back, around a row left out.
int line_of(int row, int skip_row) { return skip_row >= 0 && row > skip_row ? row : row + 1; }
int row_of(int line, int skip_row) { return skip_row >= 0 && line - 1 >= skip_row ? line : line - 1; }

// The lines [first_line, first_line + count) of the display, columns [c0, c1],
// scaled to the terminal's cells (nearest pixel), as pictures at the first line: one,
// or split into halves until each has no more colours than the registers.
void send_picture(const SixelState* ss, const std::vector<uint32_t>& display, int first_line, int count, int c0, int c1,
                  std::string* out) {
    const int src_h = GFX_HEIGHT / ss->rows;
    const int w = (c1 - c0 + 1) * ss->cell_w, h = count * ss->cell_h;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    std::vector<uint32_t> colours;
    for (int ty = 0; ty < h; ty++) {
        const int row = row_of(first_line + ty / ss->cell_h, ss->skip_row);
        const int sy = row * src_h + (ty % ss->cell_h) * src_h / ss->cell_h;
        for (int tx = 0; tx < w; tx++) {
            const uint32_t c = display[sy * GFX_WIDTH + (c0 * ss->cell_w + tx) * 8 / ss->cell_w];
            px[static_cast<size_t>(ty) * w + tx] = c;
            if (colours.size() <= REGISTERS && std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
    }
    if (colours.size() > REGISTERS && c1 > c0) {
        const int mid = (c0 + c1) / 2;
        send_picture(ss, display, first_line, count, c0, mid, out);
        send_picture(ss, display, first_line, count, mid + 1, c1, out);
        return;
    }
    char move[32];
    std::snprintf(move, sizeof move, "\033[%d;%dH", first_line, c0 + 1);
    *out += move;
    sixel_encode(px.data(), w, h, out);
}

// The lines a picture ending at line must cover so that its sixels, six pixel rows
// each, end above the terminal's last line: one reaching into it scrolls the screen.
int lines_for(const SixelState* ss, int line) {
    const int bottom = (ss->term_rows - 1) * ss->cell_h;
    for (int n = 1; n < line; n++) {
        const int h = n * ss->cell_h;
        if ((line - n) * ss->cell_h + (h + 5) / 6 * 6 <= bottom) return n;
    }
    return line;
}

}  // namespace

void sixel_probe_feed(SixelProbe* p, const char* bytes, size_t count) {
    // States: 0 outside, 1 after ESC, 2 in a CSI sequence's parameters.
    for (size_t i = 0; i < count; i++) {
        const char c = bytes[i];
        switch (p->state) {
        case 0:
            if (c == '\033') p->state = 1;
            break;
        case 1:
            p->state = c == '[' ? 2 : c == '\033' ? 1 : 0;
            p->body_len = 0;
            break;
        case 2:
            if (c >= 0x40 && c <= 0x7E) {
                p->body[p->body_len] = 0;
                take_answer(p, c);
                p->state = 0;
            } else if (c == '\033') {
                p->state = 1;
            } else if (p->body_len + 1 < sizeof p->body && c >= 0x20) {
                p->body[p->body_len++] = c;
            } else {
                p->state = 0;  // longer than any answer asked for, or broken
            }
            break;
        }
    }
}

bool sixel_cell_size(const SixelProbe& p, int cols, int rows, int xpixel, int ypixel, int* cell_w, int* cell_h) {
    int w = 0, h = 0;
    if (p.cell_w > 0 && p.cell_h > 0) {
        w = p.cell_w, h = p.cell_h;
    } else if (p.area_w > 0 && p.area_h > 0 && cols > 0 && rows > 0) {
        w = p.area_w / cols, h = p.area_h / rows;
    } else if (xpixel > 0 && ypixel > 0 && cols > 0 && rows > 0) {
        w = xpixel / cols, h = ypixel / rows;
    }
    if (w < 2 || h < 2 || w > 256 || h > 512) return false;
    *cell_w = w;
    *cell_h = h;
    return true;
}

void sixel_encode(const uint32_t* px, int width, int height, std::string* out) {
    // The registers: the most used colours; the others take the nearest of them.
    std::unordered_map<uint32_t, int> counts;
    for (int i = 0; i < width * height; i++) counts[px[i]]++;
    std::vector<std::pair<int, uint32_t>> by_use;
    for (const auto& [colour, n] : counts) by_use.emplace_back(-n, colour);
    std::sort(by_use.begin(), by_use.end());
    std::vector<uint32_t> reg;
    for (size_t i = 0; i < by_use.size() && reg.size() < REGISTERS; i++) reg.push_back(by_use[i].second);
    std::unordered_map<uint32_t, uint8_t> reg_of;
    for (const auto& [colour, n] : counts) {
        (void)n;
        size_t best = 0;
        for (size_t r = 1; r < reg.size(); r++)
            if (distance(colour, reg[r]) < distance(colour, reg[best])) best = r;
        reg_of[colour] = static_cast<uint8_t>(best);
    }
    char buf[64];
    // P2 = 1: pixels no sixel sets keep what is under them (the last sixel row's
    // rows below the picture).
    std::snprintf(buf, sizeof buf, "\033P0;1;0q\"1;1;%d;%d", width, height);
    *out += buf;
    for (size_t r = 0; r < reg.size(); r++) {
        std::snprintf(buf, sizeof buf, "#%zu;2;%d;%d;%d", r, percent(reg[r] >> 16 & 255), percent(reg[r] >> 8 & 255),
                      percent(reg[r] & 255));
        *out += buf;
    }
    std::vector<uint8_t> index(static_cast<size_t>(width) * 6);
    std::string data;
    for (int y0 = 0; y0 < height; y0 += 6) {
        const int band = std::min(6, height - y0);
        bool used[REGISTERS] = {};
        for (int b = 0; b < band; b++)
            for (int x = 0; x < width; x++) {
                const uint8_t r = reg_of[px[static_cast<size_t>(y0 + b) * width + x]];
                index[static_cast<size_t>(b) * width + x] = r;
                used[r] = true;
            }
        bool first = true;
        for (int r = 0; r < REGISTERS; r++) {
            if (!used[r]) continue;
            data.clear();
            char run = 0;
            int run_len = 0;
            for (int x = 0; x < width; x++) {
                int bits = 0;
                for (int b = 0; b < band; b++)
                    if (index[static_cast<size_t>(b) * width + x] == r) bits |= 1 << b;
                const char c = static_cast<char>(63 + bits);
                if (c != run && run_len > 0) append_run(&data, run, run_len), run_len = 0;
                run = c;
                run_len++;
            }
            if (run != '?') append_run(&data, run, run_len);  // a trailing empty run is left out
            if (!first) *out += '$';
            first = false;
            *out += '#';
            *out += std::to_string(r);
            *out += data;
        }
        if (y0 + 6 < height) *out += '-';
    }
    *out += "\033\\";
}

void sixel_frame(SixelState* ss, const Machine& m, int rows, int skip_row, bool whole, std::string* out) {
    std::vector<uint32_t> display = compose_display(m, true);
    whole = whole || !ss->sent || ss->rows != rows || ss->skip_row != skip_row;
    ss->rows = rows;
    ss->skip_row = skip_row;
    const int src_h = GFX_HEIGHT / rows;
    for (int row = 0; row < rows; row++) {
        if (row == skip_row) continue;
        int c0 = 0, c1 = VRAM_COLUMNS - 1;
        if (!whole) {
            int x0 = GFX_WIDTH, x1 = -1;
            for (int y = row * src_h; y < (row + 1) * src_h; y++) {
                const uint32_t* now = &display[static_cast<size_t>(y) * GFX_WIDTH];
                const uint32_t* was = &ss->shown[static_cast<size_t>(y) * GFX_WIDTH];
                if (std::memcmp(now, was, GFX_WIDTH * sizeof *now) == 0) continue;
                int a = 0, b = GFX_WIDTH - 1;
                while (now[a] == was[a]) a++;
                while (now[b] == was[b]) b--;
                x0 = std::min(x0, a);
                x1 = std::max(x1, b);
            }
            if (x1 < 0) continue;
            c0 = x0 / 8, c1 = x1 / 8;
        }
        const int line = line_of(row, skip_row);
        if (line >= ss->term_rows) continue;
        const int n = lines_for(ss, line);
        send_picture(ss, display, line - n + 1, n, c0, c1, out);
    }
    std::memcpy(ss->shown, display.data(), sizeof ss->shown);
    ss->sent = true;
}

void sixel_render_frame(RenderState* st, const Machine& m, int rows, bool full, bool* row_changed, std::string* out) {
    if (full) *out += SIXEL_ENTER;
    st->sixel_picture.term_rows = st->term_rows;
    sixel_frame(&st->sixel_picture, m, rows, st->skip_row, full, out);
    st->pos_known = st->row_known = false;
    for (int row = 0; row < rows; row++) row_changed[row] = row_changed[row] && sixel_row_is_text(st, row);
}

bool sixel_row_is_text(const RenderState* st, int row) {
    return line_of(row, st->skip_row) >= st->term_rows;
}

void render_enable_sixel(RenderState* st, int cell_w, int cell_h) {
    st->sixel = true;
    st->sixel_picture.cell_w = cell_w;
    st->sixel_picture.cell_h = cell_h;
    st->sixel_picture.sent = false;
    render_invalidate(st);
}
