// The display as sixel pictures: the stream decoded by a sixel reader of our own
// (DCS q, raster attributes, colour registers, repeats, $ and -) into a terminal's
// pixels, compared with the display's, and the reading of the terminal's answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/png_snapshot.h"
#include "frontend/terminal_keys.h"
#include "frontend/terminal_render.h"
#include "frontend/terminal_sixel.h"

namespace {

// A terminal's screen in pixels: sixel pictures land at the cursor, which the CSI H
// moves before them set. Counts what else came.
struct SixelTerminal {
    int cell_w, cell_h, cols, lines;
    std::vector<uint32_t> px;
    int pictures = 0;
    int lowest = 0;           // the lowest pixel row a sixel row reached, plus one
    std::vector<int> text_lines;  // the lines printable bytes went to
    std::vector<int> lines_drawn;  // the first line of each picture

    SixelTerminal(int w, int h, int c, int l)
        : cell_w(w), cell_h(h), cols(c), lines(l), px(static_cast<size_t>(w) * c * h * l, 0xFF000000u) {}

    static int channel(int percent) { return (percent * 255 + 50) / 100; }

    // Decodes one DCS q ... ST body at the pixel position (x0, y0).
    void picture(const std::string& s, int x0, int y0) {
        size_t i = s.find('q');
        ASSERT_NE(i, std::string::npos);
        i++;
        uint32_t reg[256] = {};
        int colour = 0, x = 0, y = 0;
        auto number = [&]() {
            int v = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
            return v;
        };
        auto put = [&](char c, int n) {
            const int bits = c - 63;
            for (int k = 0; k < n; k++, x++)
                for (int b = 0; b < 6; b++) {
                    if (!(bits >> b & 1)) continue;
                    const int px_x = x0 + x, px_y = y0 + y + b;
                    ASSERT_LT(px_x, cell_w * cols);
                    if (px_y >= cell_h * lines) continue;
                    px[static_cast<size_t>(px_y) * cell_w * cols + px_x] = reg[colour];
                }
            if (y0 + y + 6 > lowest) lowest = y0 + y + 6;
        };
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                i++;
                for (int k = 0; k < 4; k++) {
                    number();
                    if (i < s.size() && s[i] == ';') i++;
                }
            } else if (c == '#') {
                i++;
                colour = number();
                if (i < s.size() && s[i] == ';') {
                    std::vector<int> v;
                    while (i < s.size() && s[i] == ';') i++, v.push_back(number());
                    ASSERT_EQ(v.size(), 4u);
                    ASSERT_EQ(v[0], 2);  // RGB in percent
                    reg[colour] = static_cast<uint32_t>(channel(v[1])) << 16 | channel(v[2]) << 8 | channel(v[3]);
                }
                ASSERT_LT(colour, 16);
            } else if (c == '!') {
                i++;
                int n = number();
                put(s[i++], n);
            } else if (c == '$') {
                x = 0, i++;
            } else if (c == '-') {
                x = 0, y += 6, i++;
            } else if (c >= 63 && c <= 126) {
                put(c, 1), i++;
            } else {
                FAIL() << "byte " << int(c) << " in the sixels";
            }
        }
    }

    void feed(const std::string& out) {
        int line = 1, col = 1;
        for (size_t i = 0; i < out.size();) {
            if (out.compare(i, 2, "\033P") == 0) {
                size_t end = out.find("\033\\", i);
                ASSERT_NE(end, std::string::npos);
                picture(out.substr(i + 2, end - i - 2), (col - 1) * cell_w, (line - 1) * cell_h);
                pictures++;
                lines_drawn.push_back(line);
                i = end + 2;
            } else if (out.compare(i, 2, "\033[") == 0) {
                size_t j = i + 2;
                while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) j++;
                if (out[j] == 'H') {
                    line = std::atoi(out.c_str() + i + 2);
                    size_t semi = out.find(';', i);
                    col = semi < j ? std::atoi(out.c_str() + semi + 1) : 1;
                }
                if (out[j] == 'J') px.assign(px.size(), 0xFF000000u);
                i = j + 1;
            } else {
                if (static_cast<unsigned char>(out[i]) >= 0x20 &&
                    (text_lines.empty() || text_lines.back() != line))
                    text_lines.push_back(line);
                i++;
            }
        }
    }
};

// The display's colour as a register holds it (in percent).
uint32_t as_registered(uint32_t rgb) {
    uint32_t v = 0;
    for (int shift : {16, 8, 0}) {
        int p = static_cast<int>(((rgb >> shift & 255) * 100 + 127) / 255);
        v |= static_cast<uint32_t>(SixelTerminal::channel(p)) << shift;
    }
    return v;
}

// The terminal's pixels above its last line are the display's, scaled to its cells
// (nearest pixel), around the row left out.
void expect_screen_is_display(const SixelTerminal& t, const Machine& m, int skip_row, const char* when) {
    std::vector<uint32_t> d = compose_display(m);
    const int src_h = GFX_HEIGHT / 25;
    int wrong = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < (t.lines - 1) * t.cell_h; y++)
        for (int x = 0; x < VRAM_COLUMNS * t.cell_w; x++) {
            const int row = skip_row >= 0 && y / t.cell_h >= skip_row ? y / t.cell_h + 1 : y / t.cell_h;
            const uint32_t want =
                as_registered(d[(row * src_h + y % t.cell_h * src_h / t.cell_h) * GFX_WIDTH + x * 8 / t.cell_w]);
            if (t.px[static_cast<size_t>(y) * t.cell_w * t.cols + x] != want && wrong++ == 0) first_x = x, first_y = y;
        }
    EXPECT_EQ(wrong, 0) << when << ": first at " << first_x << "," << first_y;
}

struct Fixture {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    std::unique_ptr<RenderState> st = std::make_unique<RenderState>();
    Fixture(int cell_w, int cell_h) {
        *m = Machine{};
        m->crt_mode = 0x80;
        for (int i = 0; i < VRAM_CELLS; i++) m->text_char[i] = ' ', m->text_attr[i] = 0xE1;
        for (int i = 0; i < 16; i++) m->palette[i] = static_cast<uint16_t>(i * 0x111 ^ 0x0A5);
        for (int y = 0; y < GFX_HEIGHT; y++)
            for (int x = 0; x < GFX_WIDTH; x++) m->gfx[y][x] = static_cast<uint8_t>((x / 40 + y / 50) % 16);
        const char* hello = "MENU ABC";
        for (int i = 0; hello[i]; i++) m->text_char[3 * 80 + 10 + i] = static_cast<uint8_t>(hello[i]);
        m->text_attr[24 * 80 + 5] = 0xA5;  // a reversed cell on the bottom row
        render_init(st.get(), true, 80, 25);
        render_enable_sixel(st.get(), cell_w, cell_h);
    }
    std::string frame() {
        std::string out;
        render_frame(st.get(), *m, &out);
        return out;
    }
};

TEST(TerminalSixel, PicturesAreTheDisplayAndOnlyChangedRowsGoAgain) {
    const struct {
        int w, h, lines;
    } cases[] = {{8, 16, 25}, {10, 20, 25}, {6, 13, 25}, {8, 16, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + ", " + std::to_string(c.lines) + " lines");
        Fixture f(c.w, c.h);
        render_resize(f.st.get(), 80, c.lines);
        SixelTerminal t(c.w, c.h, 80, c.lines);
        const std::string first = f.frame();
        t.feed(first);
        const int skip = f.st->skip_row;
        EXPECT_EQ(skip >= 0, c.lines == 24);
        expect_screen_is_display(t, *f.m, skip, "first frame");
        // Only the last line goes out as text; no sixel row reaches into it (xterm
        // would scroll the screen).
        EXPECT_EQ(t.text_lines, std::vector<int>{c.lines});
        EXPECT_LE(t.lowest, (c.lines - 1) * c.h);
        EXPECT_EQ(f.frame(), "");

        // A character typed and the cursor moved on: that row alone, its changed columns.
        f.m->text_char[3 * 80 + 20] = 'Z';
        f.m->cursor_shown = 1;
        f.m->cursor_offset = static_cast<uint16_t>((3 * 80 + 21) * 2);
        t.lines_drawn.clear();
        const std::string typed = f.frame();
        t.feed(typed);
        EXPECT_EQ(t.lines_drawn, std::vector<int>{skip >= 0 && skip < 3 ? 3 : 4});
        EXPECT_LT(typed.size(), first.size() / 20);
        // The picture shows the cursor; the terminal's stays hidden.
        EXPECT_EQ(typed.find("\033[?25h"), std::string::npos);
        expect_screen_is_display(t, *f.m, skip, "after typing");

        // A drawing on the row above the last line: sent within the lines above it,
        // however high a cell is.
        for (int x = 300; x < 340; x++) f.m->gfx[23 * 16 + 10][x] = 3;
        f.m->gfx_drawings++;
        t.lowest = 0;
        t.feed(f.frame());
        EXPECT_LE(t.lowest, (c.lines - 1) * c.h);
        expect_screen_is_display(t, *f.m, skip, "after a drawing");

        render_invalidate(f.st.get());
        t.px.assign(t.px.size(), 0);
        t.feed(f.frame());
        expect_screen_is_display(t, *f.m, skip, "after the terminal's contents were lost");
    }
}

// More colours than registers: a rare colour takes the nearest registered one.
TEST(TerminalSixel, ColoursBeyondTheRegistersTakeTheNearest) {
    std::vector<uint32_t> px(48 * 6);
    for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint32_t>((i % 16) * 0x111111);
    for (size_t i : {5, 50, 100, 200}) px[i] += 0x030303;  // four colours more, once each
    std::string out;
    sixel_encode(px.data(), 48, 6, &out);
    SixelTerminal t(48, 6, 1, 1);
    t.feed(out);
    for (size_t i = 0; i < px.size(); i++) {
        const int want = static_cast<int>(px[i] & 255), got = static_cast<int>(t.px[i] & 255);
        EXPECT_LE(std::abs(want - got), 5) << i;
    }
}

TEST(TerminalSixel, AnswersAreReadWhateverComesAroundThem) {
    const struct {
        std::vector<std::string> reads;
        bool answered, sixel;
        int cell_w, cell_h;
    } cases[] = {
        {{"\033[?63;1;2;4;6;9;15;16;22;28c"}, true, true, 0, 0},   // xterm -ti vt340
        {{"\033[6;22;10t\033[4;528;800t\033[?63;1;2;3;4;6;7c"}, true, true, 10, 22},  // mlterm
        {{"\033[?64;1;2;6;9;15;16;17;18;21;22;28c"}, true, false, 0, 0},  // xterm as a VT420
        {{"\033[?4;6c"}, true, false, 0, 0},                      // a VT132: its 4 is no sixel
        {{"\033[?62;", "4c"}, true, true, 0, 0},                  // split between reads
        {{"a\033[A\033\033[?62;4c"}, true, true, 0, 0},           // keys before it
        {{"\033[?6x;4c"}, false, false, 0, 0},                    // garbage
        {{"\033[?62;" + std::string(100, '4') + "c"}, false, false, 0, 0},  // too long
        {{"\033[6;0;8t\033[6;16t"}, false, false, 0, 0},          // broken cell reports
        {{}, false, false, 0, 0},                                 // nothing within the wait
    };
    for (const auto& c : cases) {
        SixelProbe p{};
        for (const std::string& r : c.reads) sixel_probe_feed(&p, r.data(), r.size());
        const std::string what = c.reads.empty() ? "none" : c.reads[0];
        EXPECT_EQ(p.answered, c.answered) << what;
        EXPECT_EQ(p.sixel, c.sixel) << what;
        EXPECT_EQ(p.cell_w, c.cell_w) << what;
        EXPECT_EQ(p.cell_h, c.cell_h) << what;
    }
}

TEST(TerminalSixel, CellSizeFromReportsElseTheWindow) {
    SixelProbe reported{};
    reported.cell_w = 10, reported.cell_h = 22;
    SixelProbe area{};
    area.area_w = 800, area.area_h = 528;
    const struct {
        SixelProbe p;
        int xpixel, ypixel;
        bool known;
        int w, h;
    } cases[] = {
        {reported, 484, 316, true, 10, 22},
        {area, 0, 0, true, 10, 22},
        {SixelProbe{}, 484, 316, true, 6, 13},  // xterm's window size counts its border
        {SixelProbe{}, 0, 0, false, 0, 0},
        {SixelProbe{}, 80, 24, false, 0, 0},    // a pixel a cell
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(sixel_cell_size(c.p, 80, 24, c.xpixel, c.ypixel, &w, &h), c.known);
        if (c.known) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

// The answers come in through the key decoder too: none of them may become a key.
TEST(TerminalSixel, AnswersTypeNoKeys) {
    KeyDecoder d{};
    ASSERT_EQ(key_decoder_open(&d, "xterm-256color"), 0);
    const std::string answers = "\033[6;22;10t\033[4;528;800t\033[?63;1;2;4c";
    std::vector<uint16_t> words;
    key_decoder_feed(&d, answers.data(), answers.size(), &words);
    key_decoder_flush(&d, &words);
    EXPECT_TRUE(words.empty());
    EXPECT_TRUE(d.device_answered);
    key_decoder_close(&d);
}

}  // namespace
