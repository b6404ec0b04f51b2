// The terminal renderer: the bytes it sends for a frame, given a machine state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/terminal_render.h"
#include "platform/charset.h"

namespace {

struct Fixture {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    std::unique_ptr<RenderState> st = std::make_unique<RenderState>();

    explicit Fixture(bool truecolor = true, int cols = 80, int rows = 25) {
        *m = Machine{};
        m->crt_mode = 0x80;
        for (int i = 0; i < VRAM_CELLS; i++) {
            m->text_char[i] = ' ';
            m->text_attr[i] = 0xE1;  // white, shown
        }
        m->palette[0] = 0x000;
        m->palette[1] = 0x00F;  // blue
        render_init(st.get(), truecolor, cols, rows);
    }
    std::string frame() {
        std::string out;
        render_frame(st.get(), *m, &out);
        return out;
    }
    void put(int col, int row, const char* text, uint16_t attr = 0xE1) {
        for (int i = 0; text[i]; i++) {
            m->text_char[row * 80 + col + i] = static_cast<uint8_t>(text[i]);
            m->text_attr[row * 80 + col + i] = attr;
        }
    }
    // A double-byte character in the cell form of text VRAM.
    void put_wide(int col, int row, const char* utf8) {
        std::string s = sjis(utf8);
        uint16_t jis = sjis_to_jis(static_cast<uint8_t>(s[0]), static_cast<uint8_t>(s[1]));
        uint16_t cell = static_cast<uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
        m->text_char[row * 80 + col] = cell;
        m->text_char[row * 80 + col + 1] = static_cast<uint16_t>(cell + 0x8000);
    }
};

TEST(TerminalRender, FirstFrameDrawsAllThenNothingWhenUnchanged) {
    Fixture f;
    std::string first = f.frame();
    EXPECT_EQ(first.rfind("\033[0m\033[2J", 0), 0u);
    // One rendition for the whole blank screen, white on black.
    EXPECT_NE(first.find("\033[0;38;2;255;255;255;48;2;0;0;0m"), std::string::npos);
    EXPECT_NE(first.find("\033[25H"), std::string::npos);
    EXPECT_EQ(first.find("\033[26H"), std::string::npos);
    EXPECT_EQ(f.frame(), "");
    // Contents unknown (after a command ran on the terminal, say): all again.
    render_invalidate(f.st.get());
    EXPECT_EQ(f.frame(), first);
}

TEST(TerminalRender, SmallChangeSendsOnlyThatCell) {
    Fixture f;
    f.frame();
    f.put(4, 2, "A");
    EXPECT_EQ(f.frame(), "\033[3;5HA");
    // Two cells apart on one row: one move each, same rendition kept.
    f.put(10, 2, "BC");
    f.put(20, 2, "D");
    EXPECT_EQ(f.frame(), "\033[3;11HBC\033[3;21HD");
    // A colour change: only the parts of the rendition that change.
    f.put(10, 2, "B", 0x41);  // red
    EXPECT_EQ(f.frame(), "\033[38;2;255;0;0m\033[3;11HB");
    EXPECT_EQ(f.frame(), "");
}

TEST(TerminalRender, AttributesReverseSecretBlinkUnderline) {
    Fixture f(false);
    f.frame();
    // Reverse over graphics colour 1 (blue): white text on blue, reversed.
    for (int y = 16; y < 32; y++)
        for (int x = 0; x < 8; x++) f.m->gfx[y][x] = 1;
    f.m->gfx_drawings++;
    f.put(0, 1, "R", 0xE5);
    std::string out = f.frame();
    // Reverse as the colours swapped: blue text on white.
    EXPECT_NE(out.find("\033[38;5;21;48;5;231m"), std::string::npos) << out;
    EXPECT_NE(out.find("R"), std::string::npos);
    // Secret: the character is not sent.
    f.put(1, 1, "S", 0xE0);
    out = f.frame();
    EXPECT_EQ(out.find('S'), std::string::npos) << out;
    // Blink and underline map to their renditions, and are switched off again for
    // the next plain cell.
    f.put(2, 1, "U", 0xE1 | 0x02 | 0x08);
    out = f.frame();
    EXPECT_NE(out.find("5;4"), std::string::npos) << out;
    f.put(5, 1, "P");
    EXPECT_EQ(f.frame(), "\033[25;24m\033[2;6HP");
    // Vertical line on a blank cell shows as a bar.
    f.put(3, 1, " ", 0xE1 | 0x10);
    out = f.frame();
    EXPECT_NE(out.find('|'), std::string::npos) << out;
    // So does a cell whose code shows nothing (a lone lead byte).
    f.put(4, 1, "\x81", 0xE1 | 0x10);
    out = f.frame();
    EXPECT_NE(out.find('|'), std::string::npos) << out;
}

TEST(TerminalRender, BackgroundIsTheDominantGraphicsColourUnderTheCell) {
    Fixture f;
    // The colour behind text; blank cells show it too with the blocks off.
    f.st->blocks = BLOCKS_OFF;
    f.m->palette[3] = 0x0F0;  // red
    // 70 of the 128 pixels of cell (1, 1) in colour 3, the rest in 1.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) f.m->gfx[y][x] = (y * 8 + x) < 70 ? 3 : 1;
    f.m->gfx_drawings++;
    EXPECT_EQ(dominant_palette_number(*f.m, 0, 0, 25), 3);
    std::string out = f.frame();
    EXPECT_NE(out.find("48;2;255;0;0m"), std::string::npos);
    // Rows of one colour weigh their eight pixels, no more: 63 pixels of colour 3 in
    // mixed rows outweigh 56 of colour 1 in whole rows.
    for (int y = 0; y < 16; y++)
        for (int x = 8; x < 16; x++) f.m->gfx[y][x] = y < 7 ? 1 : x < 15 ? 3 : 2;
    EXPECT_EQ(dominant_palette_number(*f.m, 1, 0, 25), 3);
    for (int y = 0; y < 16; y++)
        for (int x = 8; x < 16; x++) f.m->gfx[y][x] = 0;
    // Graphics drawn with no text change show in the next frame.
    for (int y = 384; y < 400; y++)
        for (int x = 632; x < 640; x++) f.m->gfx[y][x] = 3;
    f.m->gfx_drawings++;
    EXPECT_EQ(f.frame(), "\033[48;2;255;0;0m\033[25;80H ");
    // A palette change alone redraws the cells that show that colour.
    f.m->palette[3] = 0x00F;
    out = f.frame();
    EXPECT_EQ(out, "\033[48;2;0;0;255m\033[1H \033[25;80H ");
    // Text drawn with graphics under it shows with them in the same frame.
    f.m->palette[2] = 0xF00;  // green
    for (int y = 192; y < 208; y++)
        for (int x = 80; x < 88; x++) f.m->gfx[y][x] = 2;
    f.m->gfx_drawings++;
    f.put(10, 12, "W");
    EXPECT_EQ(f.frame(), "\033[48;2;0;255;0m\033[13;11HW");
}

TEST(TerminalRender, DoubleWidthCharactersByAbsoluteMoves) {
    Fixture f;
    f.frame();
    f.put_wide(10, 3, "漢");
    f.put(12, 3, "x");
    // A wide character advances the cursor by two in every terminal.
    EXPECT_EQ(f.frame(), "\033[4;11H漢x");
    // A character of ambiguous width: its right cell is blanked first, and the cell
    // after it is reached by an absolute move (of the column: the row is sure).
    f.put_wide(20, 3, "─");
    f.put(22, 3, "y");
    EXPECT_EQ(f.frame(), "\033[4;22H \033[4;21H─\033[23Gy");
    // Overwriting the left half alone leaves a blank where the right half was.
    f.put(10, 3, "a");
    EXPECT_EQ(f.frame(), "\033[4;11Ha ");
    // Overwriting the right half alone: the left shows blank, the new cell its own.
    f.put_wide(30, 3, "漢");
    f.frame();
    f.put(31, 3, "z");
    EXPECT_EQ(f.frame(), "\033[4;31H z");
}

TEST(TerminalRender, HardwareCursorFollowsTheVirtualOne) {
    Fixture f;
    std::string out = f.frame();
    EXPECT_NE(out.find("\033[?25l"), std::string::npos);
    f.m->cursor_shown = 1;
    f.m->cursor_offset = (5 * 80 + 7) * 2;
    EXPECT_EQ(f.frame(), "\033[6;8H\033[?25h");
    EXPECT_EQ(f.frame(), "");
    f.m->cursor_offset = (5 * 80 + 8) * 2;
    EXPECT_EQ(f.frame(), "\033[6;9H");
    f.m->cursor_shown = 0;
    EXPECT_EQ(f.frame(), "\033[?25l");
}

TEST(TerminalRender, TooSmallShowsANoticeAndResizeRedraws) {
    Fixture f(true, 40, 10);
    std::string out = f.frame();
    // The least that may show the screen: one row left out.
    EXPECT_NE(out.find("80 x 24"), std::string::npos);
    EXPECT_NE(out.find("40 x 10"), std::string::npos);
    EXPECT_EQ(f.frame(), "");
    render_resize(f.st.get(), 80, 25);
    f.put(0, 0, "M");
    out = f.frame();
    EXPECT_EQ(out.rfind("\033[0m\033[2J", 0), 0u);
    EXPECT_NE(out.find("M"), std::string::npos);
    // Too small once more: the notice again, and all drawn anew once it fits.
    render_resize(f.st.get(), 40, 10);
    EXPECT_NE(f.frame().find("40 x 10"), std::string::npos);
    render_resize(f.st.get(), 80, 25);
    out = f.frame();
    EXPECT_EQ(out.rfind("\033[0m\033[2J", 0), 0u);
    EXPECT_NE(out.find("M"), std::string::npos);
    // The 20-line mode fits a window of 80 x 20.
    f.m->crt_line_mode = 0x01;
    render_resize(f.st.get(), 80, 20);
    out = f.frame();
    EXPECT_EQ(out.find("The menu needs"), std::string::npos);
    EXPECT_NE(out.find("\033[20H"), std::string::npos);
    EXPECT_EQ(out.find("\033[21H"), std::string::npos);
    // The 31-line mode of the high-resolution screen needs 80 x 30 at the least.
    f.m->crt_mode = 0;
    f.m->crt_line_mode = 0x10;
    EXPECT_NE(f.frame().find("80 x 30"), std::string::npos);
    render_resize(f.st.get(), 80, 31);
    out = f.frame();
    EXPECT_NE(out.find("\033[31H"), std::string::npos);
    EXPECT_EQ(out.find("\033[32H"), std::string::npos);
}

// Colours of a terminal without 24-bit colour: the nearest of the 256-colour
// palette's cube and grey ramp.
TEST(TerminalRender, NearestOfThe256Colours) {
    const struct {
        uint16_t palette;
        int index;
    } cases[] = {
        {0x000, 16}, {0x00F, 21}, {0xF00, 46}, {0x0F0, 196}, {0xFFF, 231},
        {0x777, 243},  // a grey: the ramp is nearer than the cube
        {0x888, 102},  // a grey the cube holds
        {0xFFE, 231},  // nearly white: the top of the ramp is not past its end
        {0x48C, 98},   // green 4, red 8, blue C: cube levels 1, 2, 4
    };
    for (const auto& c : cases) {
        Fixture f(false);
        f.m->palette[0] = c.palette;
        std::string out = f.frame();
        EXPECT_NE(out.find(";48;5;" + std::to_string(c.index) + "m"), std::string::npos)
            << std::hex << c.palette << ": " << out;
    }
}

// A selection bar moving down a menu: the two rows in explicit colours, the blanks
// after each item erased in one sequence, one change of colours for the move.
TEST(TerminalRender, BarMoveSendsTwoRowsWithErasedBlanks) {
    Fixture f(false);
    auto item = [&](int row, const char* text, bool selected) {
        std::string padded = text;
        padded.resize(30, ' ');
        f.put(3, row, padded.c_str(), selected ? 0xC5 : 0xE1);  // the bar: yellow, reversed
    };
    item(5, "Files", true);
    item(6, "System information", false);
    f.frame();
    item(5, "Files", false);
    item(6, "System information", true);
    // The terminal draws in the menu's colours still: the old bar's row goes first.
    EXPECT_EQ(f.frame(), "\033[6;4HFiles\033[25X"
                         "\033[38;5;16;48;5;226m\033[7;4HSystem information\033[12X");
    // Now in the bar's colours: the new bar first.
    item(5, "Files", true);
    item(6, "System information", false);
    EXPECT_EQ(f.frame(), "\033[6;4HFiles\033[25X"
                         "\033[38;5;231;48;5;16m\033[7;4HSystem information\033[12X");
    // Blanks followed by more text on the row: erased only when that is shorter
    // than the blanks and the move back.
    f.put(3, 8, "a......B");
    f.put(3, 9, "a................B");
    f.frame();
    f.put(3, 8, "a      b");
    f.put(3, 9, "a                b");
    EXPECT_EQ(f.frame(), "\033[9;5H      b\033[10;5H\033[16X\033[10;21Hb");
    // A terminal whose erase drops the colour gets the blanks themselves.
    f.st->erase_drops_colour = true;
    item(5, "Files", false);
    item(6, "System information", true);
    EXPECT_EQ(f.frame(), "\033[6;4HFiles" + std::string(25, ' ') +
                             "\033[38;5;16;48;5;226m\033[7;4HSystem information" + std::string(12, ' '));
}

}  // namespace

namespace {

// The colour numbers (0-15) of the last rendition before the first `mark` in out.
bool ansi_colours_before(const std::string& out, char mark, int* fg, int* bg) {
    size_t at = out.find(mark);
    if (at == std::string::npos) return false;
    // The last rendition: a CSI sequence ending in m (cursor moves end in H).
    size_t start = at;
    do start = out.rfind("\033[", start - 1);
    while (start != std::string::npos && start > 0 && out[out.find_first_of("HmX", start + 2)] != 'm');
    if (start == std::string::npos || out[out.find_first_of("HmX", start + 2)] != 'm') return false;
    *fg = *bg = -1;
    std::string params = out.substr(start + 2, out.find('m', start) - start - 2);
    for (size_t p = 0; p <= params.size();) {
        size_t end = params.find(';', p);
        if (end == std::string::npos) end = params.size();
        int v = std::atoi(params.substr(p, end - p).c_str());
        if (v >= 30 && v <= 37) *fg = v - 30;
        if (v >= 90 && v <= 97) *fg = v - 90 + 8;
        if (v >= 40 && v <= 47) *bg = v - 40;
        if (v >= 100 && v <= 107) *bg = v - 100 + 8;
        p = end + 1;
    }
    return *fg >= 0 && *bg >= 0;
}

// With 8 or 16 colours, text never takes its background's colour or that colour's
// light or dark form: every text colour over every colour of a palette.
TEST(TerminalRender, EightAndSixteenColoursKeepTextReadable) {
    const uint16_t backgrounds[] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF, 0x777, 0x00A,
                                    0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA, 0x869, 0x957, 0x446, 0xBBB};
    for (int colours : {8, 16}) {
        for (uint16_t bg : backgrounds) {
            for (int text = 0; text < 8; text++) {
                for (bool reverse : {false, true}) {
                    Fixture f(false);
                    f.st->ansi_colours = colours;
                    f.m->palette[0] = bg;
                    f.put(3, 3, "A", static_cast<uint16_t>(text << 5 | 0x01 | (reverse ? 0x04 : 0)));
                    int fg_n, bg_n;
                    std::string out = f.frame();
                    ASSERT_TRUE(ansi_colours_before(out, 'A', &fg_n, &bg_n)) << out;
                    EXPECT_NE(fg_n & 7, bg_n & 7) << colours << " colours, text " << text << " on " << std::hex << bg;
                    EXPECT_LT(fg_n, colours);
                    EXPECT_LT(bg_n, colours);
                }
            }
        }
    }
}

// mlterm's erase-character after a wide character that was partly overwritten leaves
// stale cells: where a run of blanks meets a wide character the terminal shows, blanks
// go out instead; elsewhere, and in other terminals, the erase is kept.
TEST(TerminalRender, EraseNextToAWideCharacterOnlyWhereTheTerminalManages) {
    for (bool breaks_wide : {false, true}) {
        Fixture f;
        f.st->erase_breaks_wide = breaks_wide;
        f.put_wide(10, 2, "通");
        f.put(12, 2, "bbbbbbbbbbbbbbbbbb");
        f.frame();
        // The left half overwritten, the rest of the row blanked.
        f.put(10, 2, "a");
        for (int col = 11; col < 30; col++) f.m->text_char[2 * 80 + col] = ' ';
        std::string out = f.frame();
        EXPECT_EQ(out.find('X') == std::string::npos, breaks_wide) << out;
        // A run of blanks away from any wide character is still erased.
        for (int col = 50; col < 70; col++) f.put(col, 5, "-");
        f.frame();
        for (int col = 50; col < 70; col++) f.put(col, 5, " ");
        EXPECT_NE(f.frame().find("\033[20X"), std::string::npos);
    }
}

}  // namespace

#include "frontend/terminal_caps.h"

namespace {

// What the environment says of the terminal.
TEST(TerminalCaps, ColoursErasesAndBlocksFromTheEnvironment) {
    const struct {
        const char* term;
        const char* sty;
        const char* tmux;
        const char* mlterm;
        const char* colorterm;
        const char* blocks;
        int ansi_colours;
        bool erase_drops_colour, erase_breaks_wide, truecolor;
        BlockMode mode;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, nullptr, nullptr, nullptr, 0, false, false, false, BLOCKS_QUADRANTS},
        {"xterm", nullptr, nullptr, nullptr, nullptr, "sextants", 0, false, false, false, BLOCKS_SEXTANTS},
        {"screen", "1.pts", nullptr, nullptr, nullptr, "off", 8, true, false, false, BLOCKS_OFF},
        {"screen-256color", "1.pts", nullptr, nullptr, nullptr, "odd", 0, true, false, false, BLOCKS_QUADRANTS},
        {"screen", nullptr, "/tmp/tmux", nullptr, nullptr, nullptr, 0, false, false, false, BLOCKS_QUADRANTS},
        {"screen", "1.pts", "/tmp/tmux", nullptr, nullptr, nullptr, 0, false, false, false, BLOCKS_QUADRANTS},
        {"linux", nullptr, nullptr, nullptr, nullptr, nullptr, 8, false, false, false, BLOCKS_QUADRANTS},
        {"xterm", nullptr, nullptr, "3.9.0", nullptr, nullptr, 0, false, true, false, BLOCKS_QUADRANTS},
        {"screen", "1.pts", nullptr, nullptr, "truecolor", nullptr, 0, true, false, true, BLOCKS_QUADRANTS},
    };
    for (const auto& c : cases) {
        auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("STY", c.sty);
        set("TMUX", c.tmux);
        set("MLTERM", c.mlterm);
        set("COLORTERM", c.colorterm);
        set("K8_BLOCKS", c.blocks);
        TerminalCaps caps = terminal_caps(c.term);
        EXPECT_EQ(caps.ansi_colours, c.ansi_colours) << c.term;
        EXPECT_EQ(caps.erase_drops_colour, c.erase_drops_colour) << c.term;
        EXPECT_EQ(caps.erase_breaks_wide, c.erase_breaks_wide) << c.term;
        EXPECT_EQ(caps.truecolor, c.truecolor) << c.term;
        EXPECT_EQ(caps.blocks, c.mode) << c.term;
        EXPECT_EQ(caps.blocks_narrow, c.tmux != nullptr) << c.term;
    }
    for (const char* name : {"STY", "TMUX", "MLTERM", "COLORTERM", "K8_BLOCKS"}) unsetenv(name);
}

}  // namespace

namespace {

// One row short: the row left out holds no text, stays the same while it has none,
// and moves when text comes onto it; with text on every row, the notice.
TEST(TerminalRender, OneRowShortLeavesOutARowWithoutTextAndKeepsIt) {
    Fixture f(true, 80, 24);
    for (int row = 0; row < 25; row++)
        if (row != 10 && row != 20) f.put(0, row, "T");
    // Row 10 shows a frame's edge, row 20 nothing: row 20 goes.
    for (int x = 0; x < 640; x++) f.m->gfx[10 * 16][x] = 1;
    f.m->gfx_drawings++;
    std::string out = f.frame();
    EXPECT_EQ(f.st->skip_row, 20);
    EXPECT_FALSE(render_notice_shown(f.st.get()));
    // Rows below it go one up: row 24 (1-based 25) is the terminal's row 24.
    EXPECT_NE(out.find("\033[24HT"), std::string::npos) << out;
    EXPECT_EQ(out.find("\033[25H"), std::string::npos) << out;
    // Text elsewhere leaves it; text on it moves the gap to row 10, and it stays
    // there when row 20 is free again.
    f.put(5, 3, "more");
    f.frame();
    EXPECT_EQ(f.st->skip_row, 20);
    f.put(0, 20, "T");
    f.frame();
    EXPECT_EQ(f.st->skip_row, 10);
    f.put(0, 20, " ");
    f.frame();
    EXPECT_EQ(f.st->skip_row, 10);
    // The cursor on a row counts as text there.
    f.m->cursor_shown = 1;
    f.m->cursor_offset = 10 * 80 * 2;
    f.put(0, 20, "T");
    out = f.frame();
    EXPECT_TRUE(render_notice_shown(f.st.get()));
    EXPECT_NE(out.find("the menu needs 80 x 25"), std::string::npos) << out;
}

}  // namespace
