// The PNG snapshot: graphics through the palette, text over it with the machine's
// attribute rules, and the file it writes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "frontend/png_snapshot.h"
#include "platform/charset.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF;

struct Screen {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    Screen() {
        *m = Machine{};
        m->crt_mode = 0x80;
        for (int i = 0; i < VRAM_CELLS; i++) {
            m->text_char[i] = ' ';
            m->text_attr[i] = 0xE1;
        }
        m->palette[0] = 0x000;
    }
    std::vector<uint32_t> px() const { return compose_display(*m); }
};

uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[y * GFX_WIDTH + x]; }

// Unifont's "A": rows 4-5 are 18h 24h.
TEST(PngSnapshot, GraphicsThroughThePaletteAndTextOverIt) {
    Screen s;
    s.m->palette[2] = 0x123;  // green 1, red 2, blue 3
    s.m->gfx[399][639] = 2;
    s.m->text_char[0] = 'A';
    auto px = s.px();
    EXPECT_EQ(at(px, 639, 399), 0x221133u);
    EXPECT_EQ(at(px, 0, 0), 0u);
    EXPECT_EQ(at(px, 3, 4), WHITE);
    EXPECT_EQ(at(px, 4, 4), WHITE);
    EXPECT_EQ(at(px, 2, 4), 0u);
    EXPECT_EQ(at(px, 2, 5), WHITE);
}

TEST(PngSnapshot, AttributeRules) {
    Screen s;
    s.m->palette[5] = 0x0F0;  // red graphics under the whole screen
    for (auto& row : s.m->gfx)
        for (auto& p : row) p = 5;
    // Reverse green text: the cell in green, the glyph's pixels show the graphics.
    s.m->text_char[0] = 'A';
    s.m->text_attr[0] = 0x85;
    // Secret: nothing of the character; secret and reverse: a solid cell.
    s.m->text_char[1] = 'A';
    s.m->text_attr[1] = 0xE0;
    s.m->text_char[2] = 'A';
    s.m->text_attr[2] = 0xE4;
    // Underline and vertical line on a blank cell.
    s.m->text_attr[3] = 0xE1 | 0x08;
    s.m->text_attr[4] = 0xE1 | 0x10;
    auto px = s.px();
    const uint32_t RED = 0xFF0000, GREEN = 0x00FF00;
    EXPECT_EQ(at(px, 0, 0), GREEN);
    EXPECT_EQ(at(px, 3, 4), RED);
    EXPECT_EQ(at(px, 2, 4), GREEN);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 8; x++) {
            EXPECT_EQ(at(px, 8 + x, y), RED) << "secret cell " << x << "," << y;
            EXPECT_EQ(at(px, 16 + x, y), WHITE) << "secret reverse cell " << x << "," << y;
        }
    }
    EXPECT_EQ(at(px, 24, 15), WHITE);
    EXPECT_EQ(at(px, 31, 15), WHITE);
    EXPECT_EQ(at(px, 24, 14), RED);
    EXPECT_EQ(at(px, 36, 7), WHITE);
    EXPECT_EQ(at(px, 35, 7), RED);
}

// The cursor is a block that reverses its cell; a blinking one, and blinking text, go
// in the hidden phase of the blink, a steady one stays. Only these change with it.
TEST(PngSnapshot, CursorAndBlinkingCellsByBlinkPhase) {
    Screen s;
    EXPECT_FALSE(display_blinks(*s.m));
    s.m->text_char[81] = 'A';  // row 2, column 2
    s.m->cursor_offset = 81 * 2;
    s.m->cursor_shown = 1;
    s.m->text_char[5] = 'A';
    s.m->text_attr[5] = 0xE1 | 0x02;  // blinking
    EXPECT_TRUE(display_blinks(*s.m));
    auto shown = compose_display(*s.m, true), hidden = compose_display(*s.m, false);
    EXPECT_EQ(at(shown, 8 + 3, 16 + 4), 0u);    // the glyph's pixel, reversed
    EXPECT_EQ(at(shown, 8 + 2, 16 + 4), WHITE);  // around it the cell is white
    EXPECT_EQ(at(shown, 8 + 0, 16 + 15), WHITE);
    EXPECT_EQ(at(shown, 40 + 3, 4), WHITE);      // the blinking A
    EXPECT_EQ(at(hidden, 8 + 3, 16 + 4), WHITE);
    EXPECT_EQ(at(hidden, 8 + 2, 16 + 4), 0u);
    EXPECT_EQ(at(hidden, 40 + 3, 4), 0u);
    for (int y = 0; y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH; x++) {
            bool cursor_cell = x / 8 == 1 && y / 16 == 1, blink_cell = x / 8 == 5 && y / 16 == 0;
            if (!cursor_cell && !blink_cell) {
                ASSERT_EQ(at(shown, x, y), at(hidden, x, y)) << x << "," << y;
            }
        }

    // A steady cursor shows in both phases; one past the rows shown, or hidden, in none.
    s.m->cursor_steady = 1;
    s.m->text_attr[5] = 0xE1;
    EXPECT_FALSE(display_blinks(*s.m));
    EXPECT_EQ(at(compose_display(*s.m, false), 8 + 2, 16 + 4), WHITE);
    s.m->cursor_offset = 25 * 80 * 2;
    EXPECT_EQ(at(compose_display(*s.m, true), 8 + 2, 16 + 4), 0u);
    // Blinking text alone makes the display blink, unless the cell is secret; so does
    // a blinking cursor, but not one past the rows shown.
    s.m->text_attr[5] = 0xE1 | 0x02;
    EXPECT_TRUE(display_blinks(*s.m));
    s.m->text_attr[5] = 0xE0 | 0x02;
    EXPECT_FALSE(display_blinks(*s.m));
    s.m->text_attr[5] = 0xE1;
    s.m->cursor_steady = 0;
    EXPECT_FALSE(display_blinks(*s.m));
    s.m->cursor_offset = (25 * 80 - 1) * 2;
    EXPECT_TRUE(display_blinks(*s.m));
    s.m->cursor_offset = 0;
    s.m->cursor_shown = 0;
    EXPECT_EQ(at(compose_display(*s.m, true), 0, 0), 0u);
}

TEST(PngSnapshot, DoubleByteCharacterSpansTwoCells) {
    Screen s;
    std::string sj = sjis("漢");
    uint16_t jis = sjis_to_jis(static_cast<uint8_t>(sj[0]), static_cast<uint8_t>(sj[1]));
    uint16_t cell = static_cast<uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
    s.m->text_char[0] = cell;
    s.m->text_char[1] = static_cast<uint16_t>(cell + 0x8000);
    auto px = s.px();
    // Unifont's 6F22 row 0 is 2088h: pixels 2, 8 and 12 of the 16.
    EXPECT_EQ(at(px, 2, 0), WHITE);
    EXPECT_EQ(at(px, 8, 0), WHITE);
    EXPECT_EQ(at(px, 12, 0), WHITE);
    EXPECT_EQ(at(px, 3, 0), 0u);
    EXPECT_EQ(at(px, 9, 0), 0u);
    // A character whose glyph is narrow sits in the left cell (α: Unifont's 03B1 row 6
    // is 32h), the right cell stays blank.
    sj = sjis("α");
    jis = sjis_to_jis(static_cast<uint8_t>(sj[0]), static_cast<uint8_t>(sj[1]));
    cell = static_cast<uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
    s.m->text_char[4] = cell;
    s.m->text_char[5] = static_cast<uint16_t>(cell + 0x8000);
    px = s.px();
    for (int x = 0; x < 8; x++) EXPECT_EQ(at(px, 32 + x, 6), (0x32 & (0x80 >> x)) ? WHITE : 0u) << x;
    for (int y = 0; y < 16; y++)
        for (int x = 40; x < 48; x++) EXPECT_EQ(at(px, x, y), 0u) << x << "," << y;
    // The 20-line mode has rows of 20 pixels, the glyph in the middle of them.
    s.m->crt_line_mode = 0x01;
    s.m->text_char[80] = 'A';
    px = s.px();
    EXPECT_EQ(at(px, 3, 20 + 2 + 4), WHITE);
    for (int y : {20, 21, 38, 39})
        for (int x = 0; x < 8; x++) EXPECT_EQ(at(px, x, y), 0u) << x << "," << y;
}

TEST(PngSnapshot, WritesAReadablePngOrFails) {
    machine_reset();
    Machine& m = machine();
    m.text_char[0] = 'A';
    m.palette[1] = 0xF00;
    m.gfx[200][320] = 1;
    std::string path = testing::TempDir() + "png_snapshot_test.png";
    ASSERT_EQ(write_png_snapshot(path.c_str()), 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 400u);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr));
    auto px = compose_display(m);
    for (int y = 0; y < 400; y++)
        for (int x = 0; x < 640; x++) {
            const png_byte* p = &buf[(y * 640 + x) * 3];
            uint32_t c = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
            ASSERT_EQ(c, px[y * 640 + x]) << x << "," << y;
        }
    EXPECT_EQ(px[200 * 640 + 320], 0x00FF00u);
    // The file ends with its end chunk: strict readers refuse one without.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    unlink(path.c_str());

    errno = 0;
    EXPECT_EQ(write_png_snapshot("/nonexistent-dir/x.png"), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
