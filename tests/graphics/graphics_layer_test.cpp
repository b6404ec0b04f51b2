/*
 * Drives the graphics layer against the emulated machine and checks both ends of each call: the
 * pixels, palette and mode the machine ends up with, and the raw bytes left in the parameter
 * block. Each test starts from a reset machine and must get through graphics_start before it
 * draws, because that call sets up the block the drawing calls fill. The block is shared by all
 * calls and is not cleared between them, so several expectations depend on what an earlier call
 * left there. Pixels are read straight from the machine's plane, independently of the layer's own
 * read_point.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/graphics_layer.h"
#include "platform/machine.h"
#include "plane.h"

namespace {

class GraphicsLayerTest : public ::testing::Test {
protected:
    // The machine, the two switches and graphics_state are globals that outlive a test, so all are
    // put back before graphics_start looks at them.
    void SetUp() override {
        machine_reset();
        machine_set_eight_colours_only(0);
        graphics_fail_allocation(0);
        graphics_state = GraphicsState{};
    }
    void TearDown() override {
        // A test that ended graphics itself has a null work_block by now, so the block is not
        // released twice; one that stopped at a failed ASSERT still gets its release here.
        if (graphics_state.work_block) graphics_end();
        machine_set_eight_colours_only(0);
        graphics_fail_allocation(0);
    }
};

// count_in includes both corners, hence the last column and row rather than the sizes.
int count_colour(uint8_t colour) { return count_in(colour, 0, 0, GFX_WIDTH - 1, GFX_HEIGHT - 1); }

// Reads a 16-bit field low byte first. Going byte by byte also works at odd offsets such as 11,
// where the line pattern lies.
uint16_t block_word(int offset) {
    return static_cast<uint16_t>(graphics_state.parameter_block[offset] |
                                 graphics_state.parameter_block[offset + 1] << 8);
}

TEST_F(GraphicsLayerTest, StartInRomTableMode) {
    // A marker that differs from the built-in entry would survive if graphics_start skipped
    // loading the palette.
    machine().palette[9] = 0x123;
    ASSERT_EQ(graphics_start(), 1);
    EXPECT_EQ(graphics_state.service_mode, 0);
    EXPECT_EQ(graphics_state.sixteen_colours, 1);
    EXPECT_EQ(graphics_state.parameter_block, graphics_state.work_block);
    uintptr_t address = reinterpret_cast<uintptr_t>(graphics_state.work_block);
    // The segment keeps only 16 bits of the host address divided by 16, and the offset takes the
    // low four bits: an address ending in 45678h gives segment 4567h and offset 8.
    EXPECT_EQ(graphics_state.service_segment, static_cast<uint16_t>(address >> 4));
    EXPECT_EQ(graphics_state.parameter_offset, address & 15);
    EXPECT_EQ(std::memcmp(machine().palette, BUILTIN_PALETTE, sizeof BUILTIN_PALETTE), 0);
    EXPECT_EQ(machine().gfx_palette_mode, 2);
    EXPECT_EQ(px(0, 0), 0);  // the probe's point is taken away again
    EXPECT_EQ(machine().gfx_screen_mode, 3);
    // GSCREEN 3, 0, 0, 1, then the palette: entry 15 in bytes 0-2, byte 3 kept.
    EXPECT_EQ(graphics_state.parameter_block[0], 15);
    EXPECT_EQ(graphics_state.parameter_block[3], 1);
    EXPECT_EQ(graphics_end(), 0);
    EXPECT_EQ(graphics_state.work_block, nullptr);
}

TEST_F(GraphicsLayerTest, StartInInterrupt1DhModeOnAHighResolutionMachine) {
    mem_write_byte(SEG_BIOS, OFF_CRT_MODE, 0x00);  // as K8_HIRES=1 leaves it
    // The result tells the mode as well as success: 1 goes with service_mode 0, 2 with
    // service_mode 1, and 0 means no memory.
    ASSERT_EQ(graphics_start(), 2);
    EXPECT_EQ(graphics_state.service_mode, 1);
    EXPECT_EQ(graphics_state.sixteen_colours, 1);
    uintptr_t segment_start = static_cast<uintptr_t>(graphics_state.service_segment) << 4;
    uintptr_t block = reinterpret_cast<uintptr_t>(graphics_state.work_block);
    // The segment starts at the first 16-byte boundary in the block. Both sides are cut to 20 bits
    // because a 16-bit segment holds no more: a block at 12345678h rounds up to 12345680h, and
    // both sides give 45680h.
    EXPECT_EQ(segment_start & 0xFFFF0, ((block + 15) & ~uintptr_t{15}) & 0xFFFF0);
    // The parameters lie 100h bytes past that boundary; for the same block that is 8 + 100h = 108h
    // from its start.
    EXPECT_EQ(graphics_state.parameter_block - graphics_state.work_block,
              static_cast<ptrdiff_t>(((block + 15) & ~uintptr_t{15}) - block + 0x100));
    EXPECT_EQ(std::memcmp(machine().palette, BUILTIN_PALETTE, sizeof BUILTIN_PALETTE), 0);
    EXPECT_EQ(machine().gfx_screen_mode, 0);
    // The last call was GCOLOR1 in the short layout: background 0, foreground 7.
    EXPECT_EQ(graphics_state.parameter_block[0], 0);
    EXPECT_EQ(graphics_state.parameter_block[1], 7);
    // GCOLOR1 takes only background and foreground here.
    set_graphics_colours(3, 4, 5, 2);
    EXPECT_EQ(graphics_state.parameter_block[0], 3);
    EXPECT_EQ(graphics_state.parameter_block[1], 5);
    EXPECT_EQ(graphics_state.parameter_block[2], 0x0A);  // left by palette entry 15, code AAAh
    EXPECT_EQ(graphics_state.parameter_block[3], 1);     // left by GSCREEN 0, 0, 0, 1
    EXPECT_EQ(graphics_end(), 0);
}

TEST_F(GraphicsLayerTest, NoSixteenColoursLeavesThePaletteAlone) {
    // Must come before graphics_start, whose probe decides sixteen_colours.
    machine_set_eight_colours_only(1);
    machine().palette[9] = 0x123;
    ASSERT_EQ(graphics_start(), 1);
    EXPECT_EQ(graphics_state.sixteen_colours, 0);
    EXPECT_EQ(machine().palette[9], 0x123);
    EXPECT_EQ(graphics_state.parameter_block[4], 0);  // the probe's last GCOLOR1: 8 colours
    EXPECT_EQ(machine().gfx_palette_mode, 0);
}

TEST_F(GraphicsLayerTest, NoMemoryChangesNothing) {
    graphics_fail_allocation(1);
    // A copy of the whole machine, so that a change anywhere in it shows up in the byte comparison
    // below.
    Machine before = machine();
    EXPECT_EQ(graphics_start(), 0);
    EXPECT_EQ(graphics_state.work_block, nullptr);
    EXPECT_EQ(graphics_state.parameter_block, nullptr);
    EXPECT_EQ(std::memcmp(&before, &machine(), sizeof(Machine)), 0);
    graphics_fail_allocation(0);
    EXPECT_EQ(graphics_start(), 1);
}

TEST_F(GraphicsLayerTest, LineBoxAndFilledBoxWithAPattern) {
    ASSERT_EQ(graphics_start(), 1);
    draw_line(10, 5, 29, 5, 3, 0, 1, 0xF0F0);
    // The pattern runs from its highest bit at x = 10 and repeats after 16 pixels: F0F0h gives
    // four on, four off, four on, four off, then four on again for x = 26 to 29.
    EXPECT_EQ(row(5, 9, 30), "0333300003333000033330");
    draw_line(0, 0, 3, 3, 7, 0, 0, 0);  // diagonal, both ends drawn
    for (int i = 0; i <= 3; i++) EXPECT_EQ(px(i, i), 7);
    EXPECT_EQ(px(4, 4), 0);

    graphics_clear();
    draw_line(100, 100, 104, 103, 5, 1, 0, 0);  // box outline
    EXPECT_EQ(row(100, 99, 105), "0555550");
    EXPECT_EQ(row(101, 99, 105), "0500050");
    EXPECT_EQ(row(103, 99, 105), "0555550");
    // Two full rows of 5 and two side pixels in each of the 2 rows between: 10 + 4.
    EXPECT_EQ(count_colour(5), 14);

    graphics_clear();
    draw_line(204, 203, 200, 200, 6, 2, 1, 9);  // filled box, corners in either order
    EXPECT_EQ(row(200, 200, 204), "66666");
    EXPECT_EQ(row(201, 199, 205), "0699960");
    EXPECT_EQ(row(203, 200, 204), "66666");
    draw_line(300, 300, 302, 301, 4, 2, 0, 0);  // switch 0: filled in the line colour
    EXPECT_EQ(row(300, 300, 302), "444");
    EXPECT_EQ(row(301, 300, 302), "444");
}

TEST_F(GraphicsLayerTest, ShapesReachingPastTheEdgesAreClipped) {
    ASSERT_EQ(graphics_start(), 1);
    draw_line(-50, 399, 700, 399, 2, 0, 0, 0);
    EXPECT_EQ(count_colour(2), GFX_WIDTH);
    draw_line(630, 390, 1000, 1000, 1, 2, 0, 0);
    // Only x 630 to 639 and y 390 to 399 are on the screen.
    EXPECT_EQ(count_colour(1), 10 * 10);
    EXPECT_EQ(count_colour(2), GFX_WIDTH - 10);
    plot_point(640, 0, 7);
    plot_point(-1, 0, 7);
    EXPECT_EQ(count_colour(7), 0);
    // A point off the screen reads as FFh, which is no colour number.
    EXPECT_EQ(read_point(640, 0), 0xFF);
}

TEST_F(GraphicsLayerTest, PointReadsBackWhatWasSet) {
    ASSERT_EQ(graphics_start(), 1);
    plot_point(639, 399, 13);
    plot_point(17, 3, 8);
    EXPECT_EQ(read_point(639, 399), 13);
    EXPECT_EQ(read_point(17, 3), 8);
    EXPECT_EQ(read_point(18, 3), 0);
}

TEST_F(GraphicsLayerTest, ScrollMovesUpAndLeftWithAndWithoutClearing) {
    ASSERT_EQ(graphics_start(), 1);
    plot_point(5, 5, 3);
    plot_point(0, 0, 4);
    // The first argument counts rows and the second columns: (5, 5) moves up 1 and left 2 to (3,
    // 4).
    scroll_graphics(1, 2, 1);
    EXPECT_EQ(px(3, 4), 3);
    EXPECT_EQ(count_colour(4), 0);  // went out at the top left
    EXPECT_EQ(count_colour(3), 1);

    graphics_clear();
    plot_point(0, 0, 4);
    scroll_graphics(1, 2, 0);
    EXPECT_EQ(px(GFX_WIDTH - 2, GFX_HEIGHT - 1), 4);  // came back in at the other side
    EXPECT_EQ(count_colour(4), 1);
}

TEST_F(GraphicsLayerTest, FieldsNotWrittenKeepThePreviousCall) {
    ASSERT_EQ(graphics_start(), 1);
    draw_line(0, 10, 15, 10, 2, 0, 1, 0xAAAA);
    EXPECT_EQ(block_word(11), 0xAAAA);
    // Switch 0 does not write the pattern: the block still holds it.
    draw_line(0, 20, 15, 20, 2, 0, 0, 0x1234);
    EXPECT_EQ(block_word(11), 0xAAAA);
    EXPECT_EQ(row(20, 0, 15), "2222222222222222");
    // A point writes only offsets 0-4: the kind at 9 is still the line's.
    plot_point(1, 2, 3);
    EXPECT_EQ(block_word(0), 1);
    EXPECT_EQ(graphics_state.parameter_block[9], 0);
    EXPECT_EQ(graphics_state.parameter_block[10], 0);
    EXPECT_EQ(graphics_state.parameter_block[8], 2);
}

TEST_F(GraphicsLayerTest, EachCallWritesItsOwnFieldsOfTheBlock) {
    ASSERT_EQ(graphics_start(), 1);
    // The length is given explicitly because the block holds zero bytes that would end a C string.
    auto bytes = [](int n) { return std::string(reinterpret_cast<const char*>(graphics_state.parameter_block), n); };
    struct Case {
        const char* name;
        void (*call)();
        std::string want;  // the first bytes of the block; EEh = not written
    } cases[] = {
        {"GSCREEN", [] { set_graphics_screen(1, 2, 3, 4); }, "\x01\x02\x03\x04\xEE"},
        {"GCOLOR1", [] { set_graphics_colours(5, 6, 7, 2); }, std::string("\0\x05\x06\x07\x02\xEE", 6)},
        {"filled box with a tile", [] { draw_line(1, 2, 3, 4, 5, 2, 1, 0x1234); },
         std::string("\x01\0\x02\0\x03\0\x04\0\x05\x02\x01\x34\xEE", 13)},
        {"line with a pattern", [] { draw_line(1, 2, 3, 4, 5, 0, 1, 0x1234); },
         std::string("\x01\0\x02\0\x03\0\x04\0\x05\0\x01\x34\x12\xEE", 14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler shows which bytes a call leaves alone. Each expected string ends in one EEh,
        // so writing a byte too many fails: the tile takes only 34h of 1234h, while the line
        // pattern takes both bytes.
        std::memset(graphics_state.parameter_block, 0xEE, 16);
        c.call();
        EXPECT_EQ(bytes(static_cast<int>(c.want.size())), c.want);
    }
}

TEST_F(GraphicsLayerTest, PaletteEntryAndClear) {
    ASSERT_EQ(graphics_start(), 1);
    set_palette_entry(4, 0xFFF);
    set_palette_entry(0x1F, 0x1ABC);  // bytes and codes cut to what they hold
    EXPECT_EQ(machine().palette[4], 0xFFF);
    EXPECT_EQ(machine().palette[15], 0xABC);
    // The block holds the number as passed; it is cut to entry 15 only when the palette is
    // written.
    EXPECT_EQ(graphics_state.parameter_block[0], 0x1F);
    plot_point(1, 1, 5);
    graphics_clear();
    EXPECT_EQ(count_colour(0), GFX_WIDTH * GFX_HEIGHT);
}

}  // namespace
