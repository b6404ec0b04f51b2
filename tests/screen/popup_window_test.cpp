#include <cstring>
#include <vector>

#include "screen/popup_window.h"
#include "screen_fixture.h"

namespace {

class PopupWindow : public ScreenTest {
protected:
    // Rows of double-byte characters from column 1 (pairs at odd columns) or from
    // column 2 (pairs at even columns) on odd and even rows, attributes varying.
    static void fill_double_byte() {
        for (int row = 1; row <= 25; ++row) {
            const int first = row % 2 ? 1 : 2;
            for (int col = 1; col <= 80; ++col) {
                const int i = (row - 1) * 80 + col - 1;
                const bool left = col >= first && (col - first) % 2 == 0 && col < 80;
                const bool right = col > first && (col - first) % 2 == 1;
                machine().text_char[i] = left ? KAN_L : right ? KAN_R : 'x';
                machine().text_attr[i] = static_cast<uint16_t>(0x01 + (i % 7) * 0x20 + (i % 3) * 2);
            }
        }
    }
    static bool planes_equal(const Machine& a) {
        return std::memcmp(machine().text_char, a.text_char, sizeof a.text_char) == 0 &&
               std::memcmp(machine().text_attr, a.text_attr, sizeof a.text_attr) == 0;
    }
};

TEST_F(PopupWindow, OpenDrawsFrameAndCloseGivesBackEveryCell) {
    fill_double_byte();
    const Machine before = machine();
    TextWindow win;
    std::memset(&win, 0xFF, sizeof win);
    // Row 5: pairs start at columns 1, 3, ... so column 10 is a right half and 41 a left half.
    ASSERT_EQ(window_open(&win, 10, 5, 41, 12, 7, 0x25), 0);
    EXPECT_EQ(win.inner.cursor_col, win.inner.left);
    EXPECT_EQ(win.inner.cursor_row, win.inner.top);
    EXPECT_EQ(win.inner.wrap_pending, 0);
    ASSERT_NE(win.saved, nullptr);
    EXPECT_EQ(win.saved[0], 1);
    EXPECT_EQ(win.attribute, 0x04E1);
    EXPECT_EQ(get_colour(), 7);
    EXPECT_EQ(win.inner.left, 10);
    EXPECT_EQ(win.inner.top, 5);
    EXPECT_EQ(win.inner.right, 39);
    EXPECT_EQ(win.inner.bottom, 10);
    EXPECT_EQ(win.inner.cursor_cell, 5 * 160 + 10 * 2);

    // The halves cut off by the edges show as blanks, their attributes kept.
    EXPECT_EQ(chr(9, 5), 0x20);
    EXPECT_EQ(attr(9, 5), before.text_attr[4 * 80 + 8]);
    EXPECT_EQ(chr(42, 5), 0x20);
    EXPECT_EQ(chr(8, 5), KAN_R);
    // Row 6: pairs at even columns; column 9 is a right half (left of the window) and
    // column 42 a left half (nothing to cut).
    EXPECT_EQ(chr(9, 6), 0x20);
    EXPECT_EQ(chr(42, 6), KAN_L);
    EXPECT_EQ(chr(43, 6), KAN_R);

    for (int col = 10; col <= 41; ++col) {
        EXPECT_EQ(chr(col, 5), 0x20);
        EXPECT_EQ(attr(col, 5), 0x04A5) << col;
        EXPECT_EQ(attr(col, 12), 0x04A5) << col;
    }
    for (int row = 6; row <= 11; ++row) {
        EXPECT_EQ(attr(10, row), 0x04A5);
        EXPECT_EQ(attr(41, row), 0x04A5);
        EXPECT_EQ(attr(11, row), 0x04E1);
        EXPECT_EQ(attr(40, row), 0x04E1);
        EXPECT_EQ(chr(40, row), 0x20);
    }
    // The bottom row's cut halves are blanked too (row 12: a right half at column 9).
    EXPECT_EQ(chr(9, 12), 0x20);

    EXPECT_EQ(window_close(&win), 0);
    EXPECT_EQ(win.saved, nullptr);
    EXPECT_EQ(window_close(&win), 0);  // a closed window closes again as a no-op
    EXPECT_TRUE(planes_equal(before));
}

TEST_F(PopupWindow, StripsAtTheScreenEdges) {
    fill_double_byte();
    const Machine before = machine();
    TextWindow win;
    ASSERT_EQ(window_open(&win, 1, 3, 80, 8, 7, 0x25), 0);
    EXPECT_EQ(win.area_left, 1);
    EXPECT_EQ(win.area_right, 80);
    // Layout: the area (80 x 6 cells), then the left strip = columns 1-2.
    const uint8_t* left = win.saved + 1 + 6 * 80 * 4;
    EXPECT_EQ(left[0] | left[1] << 8, before.text_char[2 * 80]);
    EXPECT_EQ(left[2] | left[3] << 8, before.text_char[2 * 80 + 1]);
    EXPECT_EQ(left[4] | left[5] << 8, before.text_attr[2 * 80]);
    const uint8_t* right = left + 6 * 2 * 4;
    EXPECT_EQ(right[0] | right[1] << 8, before.text_char[2 * 80 + 78]);
    window_close(&win);
    EXPECT_TRUE(planes_equal(before));
}

TEST_F(PopupWindow, WindowEndingAtColumn79CutsThePairBeyondIt) {
    fill_double_byte();
    const Machine before = machine();
    TextWindow win;
    // Row 5: a pair at columns 79-80, so the window's last column holds its left half.
    ASSERT_EQ(window_open(&win, 10, 5, 79, 12, 7, 0x25), 0);
    EXPECT_EQ(chr(80, 5), 0x20);
    window_close(&win);
    // An area starting in the last column keeps that column.
    ASSERT_EQ(window_open(&win, 80, 3, 90, 6, 7, 0x25), 0);
    EXPECT_EQ(win.area_left, 80);
    window_close(&win);
    EXPECT_TRUE(planes_equal(before));
}

TEST_F(PopupWindow, SmallWindowSavesButDrawsNothing) {
    fill_double_byte();
    const Machine before = machine();
    TextWindow win;
    ASSERT_EQ(window_open(&win, 20, 5, 21, 9, 0x45, 0x25), 0);
    EXPECT_TRUE(planes_equal(before));
    EXPECT_EQ(get_colour(), 7);  // nothing drawn, so no colour taken either
    EXPECT_EQ(win.attribute, 0x04A9);
    EXPECT_EQ(window_close(&win), 0);
    EXPECT_TRUE(planes_equal(before));
}

TEST_F(PopupWindow, NestedWindowsCloseInReverseOrder) {
    fill_double_byte();
    const Machine before = machine();
    TextWindow outer, inner;
    ASSERT_EQ(window_open(&outer, 5, 3, 60, 20, 7, 0x25), 0);
    const Machine with_outer = machine();
    ASSERT_EQ(window_open(&inner, 30, 10, 75, 24, 0x45, 0x26), 0);
    window_close(&inner);
    EXPECT_TRUE(planes_equal(with_outer));
    window_close(&outer);
    EXPECT_TRUE(planes_equal(before));
}

TEST_F(PopupWindow, AreaOffTheScreenIsCut) {
    fill_double_byte();
    const Machine before = machine();
    TextWindow win;
    ASSERT_EQ(window_open(&win, 70, 20, 120, 40, 7, 0x25), 0);
    EXPECT_EQ(win.area_right, 80);
    EXPECT_EQ(win.area_bottom, 25);
    EXPECT_EQ(attr(80, 25), 0x04A5);
    window_close(&win);
    EXPECT_TRUE(planes_equal(before));
    ASSERT_EQ(window_open(&win, -10, -10, -5, -5, 7, 0x25), 0);
    EXPECT_EQ(win.area_left, 1);
    EXPECT_EQ(win.area_right, 0);
    EXPECT_EQ(win.area_top, 1);
    EXPECT_EQ(win.area_bottom, 0);
    window_close(&win);
    ASSERT_EQ(window_open(&win, 100, 30, 120, 40, 7, 0x25), 0);
    EXPECT_EQ(win.area_left, 81);
    EXPECT_EQ(win.area_right, 80);
    EXPECT_EQ(win.area_top, 26);
    EXPECT_EQ(win.area_bottom, 25);
    window_close(&win);
    EXPECT_TRUE(planes_equal(before));
}

}  // namespace
