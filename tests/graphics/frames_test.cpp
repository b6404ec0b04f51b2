// Panels, frames, the logo, the main screen's background and the start-up palette, read
// back from the graphics plane.
#include <gtest/gtest.h>

#include <string>

#include "graphics/frames.h"
#include "graphics/graphics_layer.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "ui/prompt.h"
#include "ui/services.h"
#include "plane.h"

namespace {

class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        ASSERT_NE(graphics_start(), 0);
        set_graphics_colours(0, 0, 0, 2);  // 16 colours, so numbers 8-15 stay on the plane
        graphics_clear();
    }
    void TearDown() override { graphics_end(); }
};

bool plane_empty() { return count_in(0, 0, 0, GFX_WIDTH - 1, GFX_HEIGHT - 1) == GFX_WIDTH * GFX_HEIGHT; }

TEST_F(Frames, StartupPaletteIsTheDefaultsWithWhiteAndYellowLogo) {
    struct { int red, green, blue; } rgb[16] = {
        {0, 0, 0}, {5, 5, 5}, {3, 3, 3}, {9, 9, 9}, {15, 15, 15}, {6, 7, 5}, {4, 4, 6}, {4, 6, 6},
        {0, 4, 4}, {7, 0, 3}, {6, 8, 9}, {5, 9, 7}, {9, 7, 6}, {6, 6, 8}, {11, 11, 11}, {15, 15, 0}};
    load_startup_palette();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(machine().palette[i], rgb[i].green * 256 + rgb[i].red * 16 + rgb[i].blue) << "entry " << i;
    EXPECT_EQ(machine().palette[5], 0x765);  // green highest, blue lowest
}

TEST_F(Frames, RaisedPanelLitOutlineShadowBelowAndRight) {
    draw_raised_panel(10, 20, 17, 25);
    EXPECT_EQ(row(20, 10, 17), "33333332");
    EXPECT_EQ(row(22, 9, 18), "0311111120");  // surface in メイン背景色, so a palette change recolours it
    EXPECT_EQ(row(25, 10, 17), "22222222");
    EXPECT_EQ(column(10, 19, 26), "03333320");
    draw_raised_panel_colour(30, 20, 33, 23, 9);
    EXPECT_EQ(row(21, 30, 33), "3992");
}

TEST_F(Frames, SunkenPanelShadowAboveAndLeft) {
    draw_sunken_panel(10, 20, 15, 24, 7);
    EXPECT_EQ(row(20, 10, 15), "222222");
    EXPECT_EQ(row(22, 10, 15), "277773");
    EXPECT_EQ(row(24, 10, 15), "233333");
}

TEST_F(Frames, CellFormsCoverTheirCells) {
    // Raised panel exactly over the cells; the frame one pixel beyond them right and below.
    draw_raised_panel_cells(2, 2, 3, 3);
    EXPECT_EQ(px(8, 16), 3);
    EXPECT_EQ(px(23, 47), 2);
    EXPECT_EQ(px(24, 48), 0);
    graphics_clear();
    draw_frame_panel_cells(10, 10, 69, 14);
    EXPECT_EQ(px(71, 143), 0);
    EXPECT_EQ(px(72, 144), 3);
    EXPECT_EQ(px(552, 224), 2);
    EXPECT_EQ(px(553, 225), 0);
    // The sunken face four pixels in.
    EXPECT_EQ(row(150, 72, 78), "3111211");
    EXPECT_EQ(px(76, 148), 2);
    EXPECT_EQ(px(548, 220), 3);
    EXPECT_EQ(px(549, 221), 1);
}

TEST_F(Frames, MainBackgroundFrameHeaderAndKeyBoxes) {
    draw_screen_frame();
    draw_header_strip();
    draw_key_label_boxes();
    EXPECT_EQ(row(8, 0, 12), "38888888F4444");  // the first segment's lit edge, then the logo
    EXPECT_EQ(px(0, 16), 3);
    EXPECT_EQ(px(639, 383), 2);
    EXPECT_EQ(px(320, 200), 1);
    // Header segments of row 1: columns 1-14, 15-58, 59-70, 71-80.
    EXPECT_EQ(px(60, 8), 8);
    EXPECT_EQ(px(113, 8), 6);
    EXPECT_EQ(px(465, 8), 7);
    EXPECT_EQ(px(561, 8), 8);
    EXPECT_EQ(px(559, 8), 2);  // shadow edge of the third segment
    // Ten touching boxes in two groups of five, 24 pixels apart.
    for (int x : {27, 83, 139, 195, 251, 331, 387, 443, 499, 555}) {
        EXPECT_EQ(px(x, 384), 3) << x;
        EXPECT_EQ(px(x + 55, 399), 2) << x;
        EXPECT_EQ(px(x + 20, 390), 1) << x;
    }
    EXPECT_EQ(row(390, 307, 330), std::string(24, '0'));
    EXPECT_EQ(px(26, 390), 0);
    EXPECT_EQ(px(611, 390), 0);
}

TEST_F(Frames, LogoStaysInItsBoxInItsTwoColours) {
    draw_raised_panel_colour(0, 0, 111, 15, 8);
    draw_logo(8, 0);
    // Letter faces and outlines only inside x 8-31, y 1-14; the segment around it untouched.
    int face = count_in(4, 8, 1, 31, 14), line = count_in(15, 8, 1, 31, 14);
    EXPECT_GT(face, 60);
    EXPECT_GT(line, 60);
    EXPECT_EQ(count_in(4, 0, 0, 111, 15), face);
    EXPECT_EQ(count_in(15, 0, 0, 111, 15), line);
    EXPECT_EQ(px(40, 8), 8);
    // Both letters reach the top and bottom rows of the mark; the gap between them shows
    // the segment.
    EXPECT_EQ(px(8, 1), 15);
    EXPECT_EQ(px(8, 14), 15);
    EXPECT_EQ(column(8 + 11, 1, 14), std::string(14, '8'));
    EXPECT_EQ(px(31, 14), 15);
    EXPECT_EQ(px(8, 0), 3);  // the segment's outline above the mark
}

TEST_F(Frames, LogoIsAKAndAnEightWithTheirHoles) {
    draw_raised_panel_colour(0, 0, 111, 15, 8);
    draw_logo(8, 0);
    // F outline, 4 face, 8 the segment showing through.
    const char* const want[14] = {
        "FFFF88FFFFF888FFFFFFFFF8",
        "F44F88F444F888F44FFF44F8",
        "F44F88F444F888F44F4F44F8",
        "F44F88F444F888F44F4F44F8",
        "F44F88F444F888F44FFF44F8",
        "F444FF44FFF888FF44444FF8",
        "F444444F8888888F44444F88",
        "F444444F88888FFF44444FFF",
        "F444FF44FFF88F444444444F",
        "F44F88F444F88F444FFF444F",
        "F44F88F444F88F444F4F444F",
        "F44F88F444F88F444FFF444F",
        "F44F88F444F88F444444444F",
        "FFFF88FFFFF88FFFFFFFFFFF",
    };
    for (int y = 1; y <= 14; ++y) EXPECT_EQ(row(y, 8, 31), want[y - 1]) << "row " << y;
}

TEST_F(Frames, MenuWindowTitleCornerAndBody) {
    // The top window at x 2, y 3, width 40, five rows: right 45, bottom 11.
    draw_menu_window(2, 3, 45, 11, 5, 7);
    EXPECT_EQ(px(8, 32), 3);     // frame from column 2, row 3
    EXPECT_EQ(px(360, 176), 2);  // to one pixel beyond column 45, row 11
    // Title bar behind row 4 from column 4; its top-left margin of two pixels.
    EXPECT_EQ(row(50, 21, 26), "125555");
    EXPECT_EQ(px(100, 62), 5);
    EXPECT_EQ(px(296, 50), 3);   // title bar ends at 8 * (right - 8)
    // Corner box behind columns 40-43 of that row, in メイン背景色.
    EXPECT_EQ(px(320, 56), 1);
    EXPECT_EQ(row(48, 309, 311), "121");
    // Body behind rows 6 to 10.
    EXPECT_EQ(px(100, 80), 7);
    EXPECT_EQ(px(100, 160), 7);
    EXPECT_EQ(px(100, 161), 3);
    EXPECT_EQ(px(100, 78), 2);
}

TEST_F(Frames, MenuWindowAndListBoxEdgesPixelForPixel) {
    // Lines across every edge: frame (3 lit, 1 face, 2 shadow), title bar, corner box
    // and body of a menu window; a list box with its dashed rules.
    draw_menu_window(2, 3, 45, 11, 5, 7);
    EXPECT_EQ(column(100, 28, 180), "0000311121111111112555555555555555555311111111111127777777777777"
              "7777777777777777777777777777777777777777777777777777777777777777"
              "7777731111111111311120000");
    EXPECT_EQ(row(56, 4, 40), "0000311121111111112555555555555555555");
    EXPECT_EQ(row(56, 280, 365), "5555555555555555311111111111112111111111111111111111111111111111"
              "3111111111113111200000");
    draw_list_box(4, 14, 3, 10, 11);
    EXPECT_EQ(column(60, 200, 290), "00000000311121111111112BBBBBBBBBBBBBBBBB0BBBBBBBBBBBBBBB0BBBBBBB"
              "BBBBBBBBB311111111113111200");
    EXPECT_EQ(row(240, 20, 140), "0000311121111111112BB0000BBBB0000BBBB0000BBBB0000BBBB0000BBBB000"
              "0BBBB0000BBBB0000BBBB0000BBBB0000BBB311111111111311120000");
}

TEST_F(Frames, ListBoxDashedRulesUnderEveryRowButTheLast) {
    // Memo box at column 4, row 4, three rows of width 10: rules at y 80 and 96.
    draw_list_box(4, 4, 3, 10, 11);
    EXPECT_EQ(px(40, 70), 11);
    EXPECT_EQ(row(80, 41, 56), "0000BBBB0000BBBB");
    EXPECT_EQ(row(96, 41, 48), "0000BBBB");
    EXPECT_EQ(px(40, 80), 11);   // the rule leaves a pixel of face at each end
    EXPECT_EQ(px(119, 80), 11);
    EXPECT_EQ(count_in(0, 41, 112, 118, 112), 0);  // none under the last row
    EXPECT_EQ(px(120, 64), 3);   // face to 8 * (col + width + 1)
    EXPECT_EQ(px(136, 80), 2);   // frame to 8 * (col + width + 3)

    graphics_clear();
    draw_list_box(4, 4, 1, 10, 11);
    EXPECT_EQ(count_in(0, 41, 64, 118, 80), 0);
    EXPECT_EQ(px(50, 72), 11);
}

TEST_F(Frames, ShapesFarOffThePlaneDrawNothing) {
    // 8 * (8205 - 1) is 65632, which 16-bit coordinates would turn into 96.
    draw_list_box(8205, 3, 2, 10, 11);
    draw_menu_window(8205, 3, 8250, 8, 5, 7);
    draw_frame_panel_cells(3, 4100, 10, 4110);
    draw_list_box(2, 4100, 30000, 10, 11);
    EXPECT_TRUE(plane_empty());
}

TEST_F(Frames, ListBoxCutByTheLeftEdgeKeepsItsDashes) {
    // Rules start at x = 8 * (-99) + 1 = -791; the dashes on the plane fall where that
    // start puts them (x 9-12, 25-28, ...).
    draw_list_box(-100, 2, 3, 200, 11);
    EXPECT_EQ(row(48, 0, 16), "BBBBBBBBB0000BBBB");
    EXPECT_EQ(row(64, 0, 16), "BBBBBBBBB0000BBBB");
}

TEST_F(Frames, MessageAndPromptFramesSetTheTextWindow) {
    screen_start();
    open_message_frame(6);
    EXPECT_EQ(screen_state.window.left, 9);
    EXPECT_EQ(screen_state.window.top, 9);
    EXPECT_EQ(screen_state.window.right, 68);
    EXPECT_EQ(screen_state.window.bottom, 13);
    EXPECT_EQ(get_colour(), 6);
    EXPECT_EQ(px(72, 144), 3);
    // The frame's rows 10 to 14: from y 144 to 16 * 14.
    EXPECT_EQ(column(300, 140, 230), "0000311121111111111111111111111111111111111111111111111111111111"
                                     "111111111111111131112000000");
    graphics_clear();
    open_prompt_frame(0);
    EXPECT_EQ(screen_state.window.left, 0);
    EXPECT_EQ(screen_state.window.top, 8);
    EXPECT_EQ(screen_state.window.right, 79);
    EXPECT_EQ(screen_state.window.bottom, 14);
    EXPECT_EQ(px(0, 128), 3);
    EXPECT_EQ(px(639, 208), 2);
    EXPECT_EQ(px(4, 132), 2);
    screen_end();
}

}  // namespace
