// The terminal's output replayed through a terminal emulation library (libvterm) and
// compared cell by cell with the headless dump of the same screen: text cells hold
// the dump's text, the other cells' block characters show the graphics plane.
#include <gtest/gtest.h>
#include <vterm.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/cell_decode.h"
#include "frontend/terminal_colours.h"
#include "frontend/terminal_render.h"
#include "platform/charset.h"
#include "support/test_support.h"

namespace {

const std::string BIN = K8_BINARY_DIR;
const std::string SRC = K8_SOURCE_DIR;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) out.push_back(line);
    return out;
}

// A headless run of k8menu on a copy of the example menu (or on menu_text), its
// dump `name` taken after the keys.
struct Dump {
    std::string txt;
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
};

Dump run_headless(const std::string& keys, const std::string& args = "-QON", const std::string& menu_text = "") {
    char tmpl[] = "/tmp/k8replayXXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (menu_text.empty())
        std::system(("cp " + SRC + "/examples/K8MENU.DAT " + SRC + "/examples/*.TXT " + dir + "/ 2>/dev/null").c_str());
    else
        std::ofstream(dir + "/K8MENU.DAT", std::ios::binary) << menu_text;
    std::string cmd = "cd " + dir + " && env K8_DISPLAY=headless K8_CLOCK='2027-01-03 10:00:00' K8_KEYS='" + keys +
                      " SNAP d' K8_DRIVES='C=/;D=" + dir + "' " + BIN + "/k8menu " + args + " >/dev/null 2>&1";
    std::system(cmd.c_str());
    Dump d;
    *d.m = Machine{};
    d.m->crt_mode = 0x80;
    d.txt = test_support::read_file(dir + "/d.txt");
    std::vector<std::string> attr = lines_of(test_support::read_file(dir + "/d.attr"));
    std::vector<std::string> gfx = lines_of(test_support::read_file(dir + "/d.gfx"));
    std::vector<std::string> pal = lines_of(test_support::read_file(dir + "/d.pal"));
    for (size_t row = 0; row < attr.size() && row < 25; row++) {
        std::stringstream s(attr[row]);
        for (int col = 0; col < 80; col++) {
            std::string hex;
            s >> hex;
            d.m->text_attr[row * 80 + col] = static_cast<uint16_t>(std::strtoul(hex.c_str(), nullptr, 16));
        }
    }
    for (size_t y = 0; y < gfx.size() && y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH && x < static_cast<int>(gfx[y].size()); x++)
            d.m->gfx[y][x] = static_cast<uint8_t>(std::strtoul(gfx[y].substr(x, 1).c_str(), nullptr, 16));
    for (size_t i = 0; i < pal.size() && i < 16; i++)
        d.m->palette[i] = static_cast<uint16_t>(std::strtoul(pal[i].c_str(), nullptr, 16));
    // The text rows back into text VRAM's cell form.
    std::vector<std::string> rows = lines_of(d.txt);
    for (size_t row = 0; row < rows.size() && row < 25; row++) {
        std::string s = utf8_to_sjis(rows[row]);
        int col = 0;
        for (size_t i = 0; i < s.size() && col < 80; i++) {
            uint8_t b = static_cast<uint8_t>(s[i]);
            if (is_sjis_lead(b) && i + 1 < s.size()) {
                uint16_t jis = sjis_to_jis(b, static_cast<uint8_t>(s[++i]));
                uint16_t cell = static_cast<uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
                d.m->text_char[row * 80 + col++] = cell;
                if (col < 80) d.m->text_char[row * 80 + col++] = static_cast<uint16_t>(cell | 0x8000);
            } else {
                d.m->text_char[row * 80 + col++] = b;
            }
        }
    }
    std::system(("rm -rf " + dir).c_str());
    return d;
}

// A terminal of 80 x 25 in libvterm.
struct Vt {
    VTerm* vt = vterm_new(25, 80);
    VTermScreen* screen;
    Vt() {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Vt() { vterm_free(vt); }
    void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
        return c;
    }
    uint32_t rgb(VTermColor colour) const {
        vterm_screen_convert_color_to_rgb(screen, &colour);
        return static_cast<uint32_t>(colour.rgb.red) << 16 | colour.rgb.green << 8 | colour.rgb.blue;
    }
};

uint32_t palette_rgb(uint16_t code) {
    uint32_t g = (code >> 8) & 15, r = (code >> 4) & 15, b = code & 15;
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

// Which parts of a cell a block character fills (2 x 2 or 2 x 3, bit 0 the top left,
// row by row); -1 for a character that is no block.
int block_mask(uint32_t cp, int* part_rows) {
    static const uint32_t QUADRANTS[16] = {' ',    0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
                                           0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588};
    for (int i = 0; i < 16; i++)
        if (QUADRANTS[i] == cp) return *part_rows = 2, i;
    if (cp >= 0x1FB00 && cp <= 0x1FB3B) {
        int n = static_cast<int>(cp - 0x1FB00) + 1;
        if (n >= 21) n++;
        if (n >= 42) n++;
        return *part_rows = 3, n;
    }
    return -1;
}

// How a non-text cell's block fits its pixels: the share of its 128 pixels whose
// colour the replayed block shows, and whether it shows the colour most pixels have
// and the one that comes next (when that covers a line's worth, eight pixels).
struct Agreement {
    double share;
    bool major_shown, minor_shown, has_minor;
};

Agreement block_agreement(const Vt& vt, const Machine& m, int row, int col) {
    VTermScreenCell c = vt.cell(row, col);
    int part_rows = 2;
    int mask = block_mask(c.chars[0] ? c.chars[0] : ' ', &part_rows);
    if (mask < 0) return {};
    uint32_t fg = vt.rgb(c.fg), bg = vt.rgb(c.bg);
    int counts[16] = {};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) counts[m.gfx[row * 16 + y][col * 8 + x] & 15]++;
    int major = 0, minor = -1;
    for (int i = 1; i < 16; i++)
        if (counts[i] > counts[major]) major = i;
    for (int i = 0; i < 16; i++)
        if (i != major && counts[i] >= 8 && (minor < 0 || counts[i] > counts[minor])) minor = i;
    auto shown = [&](int i) {
        uint32_t rgb = palette_rgb(m.palette[i]);
        return (mask != 0 && fg == rgb) || (mask != (part_rows == 2 ? 15 : 63) && bg == rgb);
    };
    Agreement a{0, shown(major), minor >= 0 && shown(minor), minor >= 0};
    int same = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
            int part = (y * part_rows / 16) * 2 + x / 4;
            uint32_t shown = (mask >> part & 1) ? fg : bg;
            same += shown == palette_rgb(m.palette[m.gfx[row * 16 + y][col * 8 + x]]);
        }
    a.share = same / 128.0;
    return a;
}

bool is_text_cell(const Machine& m, int row, int col) {
    uint8_t attr = static_cast<uint8_t>(m.text_attr[row * 80 + col]);
    if ((attr & 0x01) && (attr & (0x04 | 0x08 | 0x10))) return true;
    return (attr & 0x01) && decode_cell(m, row, col).kind != CELL_BLANK;
}

std::string frame_of(const Machine& m, BlockMode mode) {
    auto st = std::make_unique<RenderState>();
    render_init(st.get(), true, 80, 25);
    st->blocks = mode;
    std::string out;
    render_frame(st.get(), m, &out);
    return out;
}

std::string utf8_of_cell(const VTermScreenCell& c) {
    std::string s;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; i++) {
        uint32_t cp = c.chars[i];
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | cp >> 6), s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | cp >> 12), s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

// Screens of the example menu: the top menu, a sub-menu, the quit question in its
// message frame.
TEST(TerminalReplay, TextCellsAsDumpedAndBlocksShowTheGraphics) {
    if (access((BIN + "/k8menu").c_str(), X_OK) != 0) GTEST_SKIP() << "k8menu is not built yet";
    const struct {
        const char* keys;
        const char* args;
    } screens[] = {{"", "-QON"}, {"RETURN", "-QON"}, {"ESC", ""}};
    for (const auto& [keys, args] : screens) {
        Dump d = run_headless(keys, args);
        ASSERT_FALSE(d.txt.empty()) << keys;
        std::vector<std::string> rows = lines_of(d.txt);
        for (BlockMode mode : {BLOCKS_QUADRANTS, BLOCKS_SEXTANTS}) {
            Vt vt;
            vt.feed(frame_of(*d.m, mode));
            int blocks = 0, major_missed = 0, minors = 0, minors_shown = 0;
            for (int row = 0; row < 25; row++) {
                std::string shown;
                for (int col = 0; col < 80; col++) {
                    VTermScreenCell c = vt.cell(row, col);
                    if (!is_text_cell(*d.m, row, col)) {
                        shown += ' ';
                        Agreement a = block_agreement(vt, *d.m, row, col);
                        // A line one pixel thick shows as half the cell: a quarter
                        // of the pixels at the least keep their colour.
                        EXPECT_GE(a.share, 0.25) << keys << " cell " << row << "," << col;
                        blocks++;
                        major_missed += !a.major_shown;
                        minors += a.has_minor;
                        minors_shown += a.minor_shown;
                        continue;
                    }
                    // A double-byte character stands in the dump once for its two cells.
                    CellContent content = decode_cell(*d.m, row, col);
                    if (content.kind == CELL_WIDE_LEFT && content.paired) col++;
                    shown += c.chars[0] ? utf8_of_cell(c) : " ";
                }
                // The dump shows blank cells as spaces; so does the text compared here.
                std::string want = row < static_cast<int>(rows.size()) ? rows[row] : "";
                while (!want.empty() && want.back() == ' ') want.pop_back();
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                EXPECT_EQ(shown, want) << keys << " row " << row;
            }
            ASSERT_GT(blocks, 1000) << keys;
            EXPECT_EQ(major_missed, 0) << keys << " mode " << mode;
            EXPECT_GE(minors_shown, minors * 95 / 100) << keys << " mode " << mode;
        }
    }
}

// Lines one pixel thick and a lone dot are seen in the part of the cell that holds
// them, in their colour; the rest of the cell keeps the background.
TEST(TerminalReplay, ThinLinesAndDotsShowInTheirPart) {
    struct Case {
        const char* what;
        int x0, y0, x1, y1;  // the pixels drawn in colour 2, within cell (1, 1)
        int part;            // the quadrant that shows it (0 top left, 3 bottom right)
    } cases[] = {
        {"top line", 0, 0, 8, 1, 0},       {"bottom line", 0, 15, 8, 16, 2},
        {"left column", 0, 0, 1, 16, 0},   {"right column", 7, 0, 8, 16, 1},
        {"one dot", 6, 12, 7, 13, 3},      {"a dot of 2 x 2", 1, 3, 3, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = std::make_unique<Machine>();
        *m = Machine{};
        m->crt_mode = 0x80;
        for (int i = 0; i < VRAM_CELLS; i++) m->text_char[i] = ' ', m->text_attr[i] = 0xE1;
        m->palette[1] = 0x00F;
        m->palette[2] = 0xFFF;
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 640; x++) m->gfx[y][x] = 1;
        for (int y = c.y0; y < c.y1; y++)
            for (int x = c.x0; x < c.x1; x++) m->gfx[16 + y][8 + x] = 2;
        Vt vt;
        vt.feed(frame_of(*m, BLOCKS_QUADRANTS));
        VTermScreenCell cell = vt.cell(1, 1);
        int rows = 0;
        int mask = block_mask(cell.chars[0], &rows);
        ASSERT_GT(mask, 0) << c.what;
        uint32_t fg = vt.rgb(cell.fg), bg = vt.rgb(cell.bg);
        for (int part = 0; part < 4; part++) {
            uint32_t shown = (mask >> part & 1) ? fg : bg;
            bool has_line = part == c.part || (c.x1 - c.x0 == 8 && part == (c.part ^ 1)) ||
                            (c.y1 - c.y0 == 16 && part == (c.part ^ 2));
            EXPECT_EQ(shown, has_line ? 0xFFFFFFu : 0x0000FFu) << c.what << " part " << part;
        }
        // The cells around show the background alone.
        EXPECT_TRUE(vt.cell(1, 2).chars[0] == 0 || vt.cell(1, 2).chars[0] == ' ') << c.what;
        EXPECT_EQ(vt.rgb(vt.cell(1, 2).bg), 0x0000FFu) << c.what;
    }
    // A dash of a dotted rule between rows of text, three pixels of one pixel row,
    // leaves the cell plain: a quarter block would stand out among the words.
    auto m = std::make_unique<Machine>();
    *m = Machine{};
    m->crt_mode = 0x80;
    for (int i = 0; i < VRAM_CELLS; i++) m->text_char[i] = ' ', m->text_attr[i] = 0xE1;
    m->palette[1] = 0x00F;
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) m->gfx[y][x] = 1;
    for (int x = 9; x < 12; x++) m->gfx[16][x] = 0;
    Vt vt;
    vt.feed(frame_of(*m, BLOCKS_QUADRANTS));
    EXPECT_TRUE(vt.cell(1, 1).chars[0] == 0 || vt.cell(1, 1).chars[0] == ' ');
    EXPECT_EQ(vt.rgb(vt.cell(1, 1).bg), 0x0000FFu);
}

}  // namespace

namespace {

int lightness(uint32_t rgb) { return 299 * (rgb >> 16 & 255) + 587 * (rgb >> 8 & 255) + 114 * (rgb & 255); }

// The 256-colour entries of the menu's default palette and of the example's: distinct
// colours on distinct entries, a lighter colour on a lighter entry; and the frames
// use them.
TEST(TerminalReplay, PaletteOn256ColoursStaysDistinctInItsOrder) {
    if (access((BIN + "/k8menu").c_str(), X_OK) != 0) GTEST_SKIP() << "k8menu is not built yet";
    const std::string plain_menu = "t;Only item\r\ns;Entry\r\necho\r\n";
    Dump example = run_headless(""), plain = run_headless("", "-QON", plain_menu);
    for (const Dump* d : {&example, &plain}) {
        uint32_t rgb[16];
        for (int i = 0; i < 16; i++) rgb[i] = palette_rgb(d->m->palette[i]);
        uint8_t entry[16];
        map_palette_256(rgb, entry);
        for (int a = 0; a < 16; a++) {
            EXPECT_GE(entry[a], 16);
            for (int b = 0; b < 16; b++) {
                if (rgb[a] == rgb[b]) {
                    EXPECT_EQ(entry[a], entry[b]);
                    continue;
                }
                EXPECT_NE(entry[a], entry[b]) << std::hex << d->m->palette[a] << " " << d->m->palette[b];
                if (lightness(rgb[a]) < lightness(rgb[b])) {
                    EXPECT_LT(lightness(rgb_of_256(entry[a])), lightness(rgb_of_256(entry[b])))
                        << std::hex << d->m->palette[a] << " " << d->m->palette[b];
                }
            }
        }
    }
    // Memo 1 and memo 2 of the example (869 and 957) were one colour; the replayed
    // frame shows them apart.
    auto st = std::make_unique<RenderState>();
    render_init(st.get(), false, 80, 25);
    std::string out;
    render_frame(st.get(), *example.m, &out);
    Vt vt;
    vt.feed(out);
    std::vector<uint32_t> memo_bg;
    for (uint16_t code : {0x869, 0x957}) {
        for (int i = 0; i < 2000 && memo_bg.size() < 2 && code != 0; i++) {
            int row = i / 80, col = i % 80;
            if (example.m->palette[st->cell_bg_index[i] & 15] != code || is_text_cell(*example.m, row, col)) continue;
            memo_bg.push_back(vt.rgb(vt.cell(row, col).bg));
            code = 0;
        }
    }
    ASSERT_EQ(memo_bg.size(), 2u);
    EXPECT_NE(memo_bg[0], memo_bg[1]);
}

}  // namespace
