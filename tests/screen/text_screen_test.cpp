/*
 * Drives the text-screen functions on the emulated machine and reads the result back from its
 * character and attribute planes, cursor and console bytes. Each test begins with a reset machine
 * and a started screen. Within a test the colour, cursor, waiting lead byte, pending wrap and
 * window carry over from call to call, so the order of the calls matters. Tests that need another
 * starting state end the screen, change the machine's bytes and start again, because starting is
 * what reads them. Rectangle and scroll tests fill the planes with a known pattern and compare
 * against a copy taken before the call.
 */
#include <cstring>
#include <string>
#include <vector>

#include "screen_fixture.h"

using TextScreen = ScreenTest;

// Bits 0-2 of the code land in attribute bits 5-7, and bits 4-7 in attribute bits 1-4, with bit 0
// set throughout: 0x25 gives A0h + 04h + 01h, plus 0400h. That 0400h is there for colours 1-7
// without bit 3 and for colour 0 with it. The way back is not exact: 0x0F reads back as 0x07, and
// of the high byte F8h survives while 07h is dropped.
TEST_F(TextScreen, ColourCodesBecomeAttributeWordsAndBack) {
    struct Case {
        TextColour colour;
        uint16_t attribute;
        TextColour back;
    } cases[] = {
        {0x07, 0x04E1, 0x07}, {0x0F, 0x00E1, 0x07}, {0x25, 0x04A5, 0x25}, {0x00, 0x0001, 0x00},
        {0x08, 0x0401, 0x08}, {0x09, 0x0021, 0x01}, {0x1A, 0x0043, 0x12}, {0x48, 0x0409, 0x48},
        {0x80, 0x0011, 0x80}, {0xF807, 0xFCE1, 0xF807}, {0x0704, 0x0481, 0x04},
    };
    for (const Case& c : cases) {
        set_colour(c.colour);
        locate(1, 1);
        put_char('x');
        EXPECT_EQ(attr(1, 1), c.attribute) << std::hex << c.colour;
        EXPECT_EQ(get_colour(), c.back) << std::hex << c.colour;
    }
}

// The scroll limit is a 0-based row: 23 means row 24, which leaves row 25 to the function-key
// line.
TEST_F(TextScreen, StartSetsModeConsoleBytesAndWhite) {
    EXPECT_EQ(screen_state.rows, 25);
    EXPECT_EQ(machine().crt_line_mode, 0);
    EXPECT_EQ(machine().con_line_mode, 1);
    EXPECT_EQ(machine().con_scroll_last, 23);  // function-key line shown
    EXPECT_EQ(machine().cursor_shown, 1);
    EXPECT_EQ(machine().cursor_steady, 0);
    EXPECT_EQ(get_colour(), 7);
    put_char('A');
    // The attribute after a start is E1h, without the 0400h that set_colour(7) would add, although
    // get_colour reports 7 for both.
    EXPECT_EQ(attr(1, 1), 0xE1);
    EXPECT_EQ(chr(1, 1), 'A');
}

TEST_F(TextScreen, StartSendsTheCursorHome) {
    locate(30, 10);
    // The screen is started again with the cursor away from home; had the old position survived,
    // 'a' would land at column 30 of row 10.
    screen_end();
    screen_start();
    put_string("a\nb");
    EXPECT_EQ(chr(1, 1), 'a');
    EXPECT_EQ(chr(1, 2), 'b');
}

TEST_F(TextScreen, TwentyLineConsoleIsKeptAndGivenBack) {
    // The fixture has already started a 25-row screen. It is ended before the reset so that the
    // next start finds the 20-row console bytes set below.
    screen_end();
    machine_reset();
    Machine& m = machine();
    m.con_line_mode = 0;
    m.con_fkey_line = 0;
    m.con_scroll_last = 19;
    screen_start();
    EXPECT_EQ(screen_state.rows, 20);
    // The two line-mode bytes run in opposite senses: 20 rows are 1 here and 0 in con_line_mode,
    // 25 rows are 0 and 1.
    EXPECT_EQ(m.crt_line_mode, 1);
    EXPECT_EQ(m.con_scroll_last, 19);
    set_text_mode(0);
    EXPECT_EQ(screen_state.rows, 25);
    EXPECT_EQ(m.con_line_mode, 1);
    // With no function-key line the scrolling area reaches the last row, 24 counted from 0.
    EXPECT_EQ(m.con_scroll_last, 24);
    // The row limit for clipping follows the new mode, so 99 becomes 25 and not 20.
    locate(1, 99);
    EXPECT_EQ(cursor_row(), 25);
    screen_end();
    // Ending puts back what the start found, the 20-row setup, and not the 25 rows chosen in
    // between.
    EXPECT_EQ(m.crt_line_mode, 1);
    EXPECT_EQ(m.con_line_mode, 0);
    EXPECT_EQ(m.con_fkey_line, 0);
    EXPECT_EQ(m.con_scroll_last, 19);
    screen_start();  // for TearDown
}

TEST_F(TextScreen, HighResolutionUsesItsPlanesAndThirtyOneLines) {
    screen_end();
    machine_reset();
    machine().crt_mode = 0;
    screen_start();
    EXPECT_EQ(screen_state.char_plane, 0xE000);
    EXPECT_EQ(screen_state.attr_plane, 0xE200);
    EXPECT_EQ(screen_state.rows, 31);
    EXPECT_EQ(machine().crt_line_mode, 0x10);
    // Counted from 0, so scrolling ends at row 30, one above the last of the 31 rows.
    EXPECT_EQ(machine().con_scroll_last, 29);
    locate(3, 31);
    put_char('Z');
    EXPECT_EQ(chr(3, 31), 'Z');
}

// Bit 0 of the mode makes the cursor steady and bit 1 shows it. Higher bits are dropped: 6 is kept
// as 2 and 5 as 1.
TEST_F(TextScreen, CursorModesSetBlinkAndVisibility) {
    struct Case {
        int mode, kept, steady, shown;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 0, 1}, {3, 3, 1, 1}, {6, 2, 0, 1}, {5, 1, 1, 0}};
    for (const Case& c : cases) {
        set_cursor_mode(c.mode);
        EXPECT_EQ(get_cursor_mode(), c.kept) << c.mode;
        EXPECT_EQ(machine().cursor_steady, c.steady) << c.mode;
        EXPECT_EQ(machine().cursor_shown, c.shown) << c.mode;
    }
    // A change of line mode brings the default mode 2 back.
    set_cursor_mode(1);
    set_text_mode(0);
    EXPECT_EQ(get_cursor_mode(), 2);
    EXPECT_EQ(machine().cursor_shown, 1);
}

TEST_F(TextScreen, LocateClipsAndSyncsCursor) {
    struct Case {
        int col, row, want_col, want_row;
    } cases[] = {{0, 0, 1, 1}, {-5, 30, 1, 25}, {81, 12, 80, 12}, {40, 13, 40, 13}};
    for (const Case& c : cases) {
        locate(c.col, c.row);
        EXPECT_EQ(cursor_col(), c.want_col);
        EXPECT_EQ(cursor_row(), c.want_row);
        // The offset is in bytes, 160 to a row and 2 to a cell: column 40 of row 13 gives 12 * 160
        // + 39 * 2 = 1998.
        EXPECT_EQ(machine().cursor_offset, (c.want_row - 1) * 160 + (c.want_col - 1) * 2);
    }
}

// Tab stops are at columns 1, 9, 17 and so on. From column 75 the next stop would be 81, so the
// cursor goes to column 1 of the next row. Backspace stops at column 1, a line feed also returns
// to column 1, and 0Bh and 0Ch do nothing.
TEST_F(TextScreen, ControlBytes) {
    struct Case {
        int col, row;
        uint8_t byte;
        int want_col, want_row;
        unsigned beeps;
    } cases[] = {
        {5, 3, 0x08, 4, 3, 0},  {1, 3, 0x08, 1, 3, 0},  {1, 3, 0x09, 9, 3, 0},
        {8, 3, 0x09, 9, 3, 0},  {9, 3, 0x09, 17, 3, 0}, {75, 3, 0x09, 1, 4, 0},
        {5, 3, 0x0A, 1, 4, 0},  {5, 3, 0x0D, 1, 3, 0},  {5, 3, 0x07, 5, 3, 1},
        {5, 3, 0x0B, 5, 3, 0},  {5, 3, 0x0C, 5, 3, 0},
    };
    for (const Case& c : cases) {
        // Every case starts on a blank screen, so the last check below fails if a control byte is
        // drawn as a character.
        clear_rect(1, 1, 80, 25);
        machine().beeps = 0;
        locate(c.col, c.row);
        put_char(c.byte);
        EXPECT_EQ(cursor_col(), c.want_col) << int(c.byte) << " from " << c.col;
        EXPECT_EQ(cursor_row(), c.want_row) << int(c.byte) << " from " << c.col;
        EXPECT_EQ(machine().beeps, c.beeps) << int(c.byte);
        EXPECT_EQ(chr(c.col, c.row), 0x20) << int(c.byte);
    }
}

TEST_F(TextScreen, TabBlanksTheCellsItPasses) {
    fill_screen();
    const uint16_t after = chr(9, 3);
    locate(3, 3);
    put_char(0x09);
    for (int col = 3; col <= 8; ++col) EXPECT_EQ(chr(col, 3), 0x20) << col;
    EXPECT_EQ(chr(9, 3), after);
    EXPECT_EQ(cursor_col(), 9);
}

TEST_F(TextScreen, LastCellWrapsOnlyWithTheNextCharacter) {
    fill_screen();
    set_colour(0x02);
    locate(1, 25);
    // Exactly 80 characters fill the last row. The cursor stays on column 80 with the wrap noted,
    // and the scroll waits for a character that needs the room.
    put_string(std::string(80, 'a').c_str());
    EXPECT_EQ(cursor_col(), 80);
    EXPECT_EQ(cursor_row(), 25);
    EXPECT_EQ(screen_state.wrap_pending, 1);
    EXPECT_EQ(chr(1, 24), 0x21 + (23 * 80) % 90);  // not scrolled
    put_char(0x0B);                                // ignored, wrap still pending
    EXPECT_EQ(screen_state.wrap_pending, 1);
    EXPECT_EQ(chr(1, 24), 0x21 + (23 * 80) % 90);
    put_char('b');
    EXPECT_EQ(chr(1, 24), 'a');
    EXPECT_EQ(chr(80, 24), 'a');
    EXPECT_EQ(chr(1, 1), 0x21 + 80 % 90);  // old row 2
    EXPECT_EQ(chr(1, 25), 'b');
    EXPECT_EQ(chr(2, 25), 0x20);
    // The row scrolled in takes the current colour, 2, over its whole width.
    EXPECT_EQ(attr(80, 25), 0x0441);
    EXPECT_EQ(cursor_col(), 2);

    // A locate in between cancels the scroll.
    locate(1, 25);
    put_string(std::string(80, 'c').c_str());
    locate(1, 25);
    put_char('d');
    EXPECT_EQ(chr(1, 25), 'd');
    // Row 24 still holds the 'a' row; a wrap left pending would have moved the 'c' row up here.
    EXPECT_EQ(chr(1, 24), 'a');
}

TEST_F(TextScreen, NewLinesOnTheLastRowScrollEachTime) {
    locate(1, 25);
    // Two line feeds on the last row mean two scrolls, so 'a' ends two rows up and 'b' one.
    put_string("a\nb\nc");
    EXPECT_EQ(chr(1, 23), 'a');
    EXPECT_EQ(chr(1, 24), 'b');
    EXPECT_EQ(chr(1, 25), 'c');
    EXPECT_EQ(cursor_row(), 25);
}

TEST_F(TextScreen, DoubleByteCharacters) {
    locate(10, 2);
    put_string("x" KAN "y");
    EXPECT_EQ(cells(10, 2, 4), (std::vector<uint16_t>{'x', KAN_L, KAN_R, 'y'}));
    EXPECT_EQ(cursor_col(), 14);

    // From column 80 the pair starts the next row; column 80 keeps what it had.
    locate(80, 5);
    put_string(JI);
    EXPECT_EQ(chr(80, 5), 0x20);
    EXPECT_EQ(cells(1, 6, 2), (std::vector<uint16_t>{JI_L, JI_R}));
    EXPECT_EQ(cursor_col(), 3);

    // On the last row the screen scrolls first.
    locate(5, 25);
    put_char('q');
    locate(80, 25);
    put_string(KAN);
    // The 'q' from row 25 is now on row 24, which shows the scroll came before the pair was drawn.
    EXPECT_EQ(chr(5, 24), 'q');
    EXPECT_EQ(cells(1, 25, 3), (std::vector<uint16_t>{KAN_L, KAN_R, 0x20}));

    // A lead byte waits across calls and pairs with the next call's first byte.
    locate(20, 10);
    put_string("a\x8A");
    // Only 'a' moved the cursor; the waiting lead byte takes no cell yet.
    EXPECT_EQ(cursor_col(), 21);
    EXPECT_EQ(chr(21, 10), 0x20);
    // The literal is split because a hex escape takes in every hex digit after it, and 'b' is one.
    put_string("\xBF" "b");
    EXPECT_EQ(cells(20, 10, 4), (std::vector<uint16_t>{'a', KAN_L, KAN_R, 'b'}));
}

TEST_F(TextScreen, RepeatAndSpaces) {
    set_colour(0x04);
    locate(3, 4);
    put_repeat('-', 5);
    put_spaces(2);
    // Counts of zero and below write nothing and leave the cursor alone.
    put_repeat('x', 0);
    put_spaces(-3);
    EXPECT_EQ(cells(3, 4, 8), (std::vector<uint16_t>{'-', '-', '-', '-', '-', ' ', ' ', 0x20}));
    // Column 9 is the second space. Its attribute shows that spaces are written in the current
    // colour and not just stepped over.
    EXPECT_EQ(attr(9, 4), 0x0481);
    EXPECT_EQ(cursor_col(), 10);
}

TEST_F(TextScreen, FormattedWrites) {
    EXPECT_EQ(printf_at(5, 6, "%d-%s", 42, "ok"), 5);
    EXPECT_EQ(cells(5, 6, 5), words("42-ok"));
    EXPECT_EQ(printf_at_colour(1, 7, 0x26, "%-4s|", "ab"), 5);
    EXPECT_EQ(cells(1, 7, 5), words("ab  |"));
    EXPECT_EQ(attr(1, 7), 0x04C5);
    // The colour given to the call stays set for later writes.
    EXPECT_EQ(get_colour(), 0x26);
    EXPECT_EQ(printf_here("%c", 'z'), 1);
    EXPECT_EQ(chr(6, 7), 'z');
}

TEST_F(TextScreen, FormattedTextIsCutAt511Bytes) {
    locate(1, 1);
    // The return value is the length after the cut, unlike snprintf, which would report 600.
    EXPECT_EQ(printf_here("%600s", "x"), 511);
    // 511 cells: six full rows and 31 cells of the seventh.
    EXPECT_EQ(cursor_row(), 7);
    EXPECT_EQ(cursor_col(), 32);
    EXPECT_EQ(chr(31, 7), ' ');

    // A double-byte character cut by the limit goes whole: no lead byte is left waiting.
    locate(1, 10);
    // 510 blanks and a pair make 512 bytes. The limit of 511 would keep the lead byte alone, so
    // that goes too and 510 are written: six rows and 30 cells from row 10, with the cursor at
    // column 31 of row 16.
    EXPECT_EQ(printf_here("%510s" KAN, ""), 510);
    EXPECT_EQ(screen_state.lead_byte, 0);
    // With a lead byte still waiting, 'k' would be taken as its second half and not appear as
    // itself.
    put_char('k');
    EXPECT_EQ(chr(31, 16), 'k');
}

TEST_F(TextScreen, ClearAndColourRectangles) {
    // The pattern's characters run from 21h to 7Ah, so a blank in these tests can only come from
    // the call being tested.
    fill_screen();
    set_colour(0x02);
    clear_rect(3, 2, 5, 4);
    EXPECT_EQ(chr(3, 2), 0x20);
    EXPECT_EQ(chr(5, 4), 0x20);
    EXPECT_EQ(attr(4, 3), 0x0441);
    EXPECT_NE(chr(6, 4), 0x20);
    EXPECT_NE(chr(3, 5), 0x20);
    const uint16_t before = chr(10, 10);
    colour_rect(10, 10, 12, 10, 0x25);
    EXPECT_EQ(chr(10, 10), before);
    EXPECT_EQ(attr(12, 10), 0x04A5);
    EXPECT_NE(attr(13, 10), 0x04A5);
    // Colouring a rectangle changes attributes, not characters, and leaves its colour as the
    // current one.
    EXPECT_EQ(get_colour(), 0x25);
    colour_rect(12, 10, 10, 10, 0x01);  // inverted: nothing, colour unchanged
    EXPECT_EQ(get_colour(), 0x25);
    EXPECT_EQ(attr(10, 10), 0x04A5);
}

TEST_F(TextScreen, SaveRectLayoutAndRestore) {
    fill_screen();
    std::vector<uint8_t> buf(rect_buffer_size(2, 3, 4, 4));
    // 3 columns by 2 rows at 4 bytes a cell. The test stops here on a wrong size, since the reads
    // below index up to word 11.
    ASSERT_EQ(buf.size(), 24u);
    save_rect(2, 3, 4, 4, buf.data());
    // Words are stored low byte first. Each row is its character words followed by its attribute
    // words, so with 3 columns row 3 takes words 0-5 and row 4 words 6-11.
    auto word = [&](int i) { return static_cast<uint16_t>(buf[i * 2] | buf[i * 2 + 1] << 8); };
    EXPECT_EQ(word(0), chr(2, 3));
    EXPECT_EQ(word(2), chr(4, 3));
    EXPECT_EQ(word(3), attr(2, 3));
    EXPECT_EQ(word(5), attr(4, 3));
    EXPECT_EQ(word(6), chr(2, 4));
    EXPECT_EQ(word(9), attr(2, 4));
    clear_rect(1, 1, 80, 25);
    // The buffer holds no position, so it can be put back anywhere at the same size.
    restore_rect(12, 20, 14, 21, buf.data());
    EXPECT_EQ(chr(12, 20), word(0));
    EXPECT_EQ(attr(14, 21), word(11));
    EXPECT_EQ(chr(11, 20), 0x20);
}

TEST_F(TextScreen, OneColumnAndOneRowRectanglesRoundTrip) {
    fill_screen();
    const uint16_t top = chr(7, 3), bottom = chr(7, 5);
    std::vector<uint8_t> buf(rect_buffer_size(7, 3, 7, 5));
    save_rect(7, 3, 7, 5, buf.data());
    // Blanking first means that a match afterwards must come from the buffer.
    clear_rect(1, 1, 80, 25);
    restore_rect(7, 3, 7, 5, buf.data());
    EXPECT_EQ(chr(7, 3), top);
    EXPECT_EQ(chr(7, 5), bottom);

    // And a one-row rectangle.
    fill_screen();
    const uint16_t first = chr(3, 9), last = chr(6, 9);
    std::vector<uint8_t> row_buf(rect_buffer_size(3, 9, 6, 9));
    save_rect(3, 9, 6, 9, row_buf.data());
    clear_rect(1, 1, 80, 25);
    restore_rect(3, 9, 6, 9, row_buf.data());
    EXPECT_EQ(chr(3, 9), first);
    EXPECT_EQ(chr(6, 9), last);

    // A single cell moves too.
    move_rect(3, 9, 3, 9, 40, 20);
    EXPECT_EQ(chr(40, 20), first);
}

TEST_F(TextScreen, ScrollRectUpAndDown) {
    fill_screen();
    Machine before = machine();
    set_colour(0x04);
    // A negative count moves the text up. Row 3 receives row 4, whose cells start at index 3 * 80,
    // hence row * 80 in the checks. The freed row 10 is blanked in the current colour.
    scroll_rect(5, 3, 20, 10, -1);
    for (int row = 3; row <= 9; ++row) {
        EXPECT_EQ(chr(5, row), before.text_char[row * 80 + 4]) << row;
        EXPECT_EQ(attr(20, row), before.text_attr[row * 80 + 19]) << row;
    }
    EXPECT_EQ(cells(5, 10, 16), std::vector<uint16_t>(16, 0x20));
    EXPECT_EQ(attr(5, 10), 0x0481);
    // The cells just outside each of the four sides must be untouched.
    EXPECT_EQ(chr(4, 5), before.text_char[4 * 80 + 3]);
    EXPECT_EQ(chr(21, 5), before.text_char[4 * 80 + 20]);
    EXPECT_EQ(chr(5, 2), before.text_char[1 * 80 + 4]);
    EXPECT_EQ(chr(5, 11), before.text_char[10 * 80 + 4]);

    // The fill gives the same pattern each time, so the copy taken at the start still serves.
    fill_screen();
    scroll_rect(5, 3, 20, 10, 2);
    // Down by two: row 5 receives row 3, whose cells start at index 2 * 80.
    for (int row = 5; row <= 10; ++row) EXPECT_EQ(chr(7, row), before.text_char[(row - 3) * 80 + 6]);
    EXPECT_EQ(chr(7, 3), 0x20);
    EXPECT_EQ(chr(7, 4), 0x20);
    EXPECT_EQ(chr(7, 11), before.text_char[10 * 80 + 6]);

    fill_screen();
    scroll_rect(5, 3, 20, 10, 0);
    EXPECT_EQ(std::memcmp(machine().text_char, before.text_char, sizeof before.text_char), 0);
}

TEST_F(TextScreen, MoveRectOverlapping) {
    fill_screen();
    Machine before = machine();
    // Source rows 6-8 are also destination rows, so copying from the top down would overwrite
    // cells before they are read. The opposite move below needs the opposite order.
    move_rect(10, 5, 19, 8, 13, 6);  // right and down, overlapping
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(chr(13 + c, 6 + r), before.text_char[(4 + r) * 80 + 9 + c]) << r << "," << c;
    fill_screen();
    move_rect(13, 6, 22, 9, 10, 5);  // left and up
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(attr(10 + c, 5 + r), before.text_attr[(5 + r) * 80 + 12 + c]) << r << "," << c;
}

TEST_F(TextScreen, OutOfScreenRectanglesAreClipped) {
    fill_screen();
    Machine before = machine();
    set_colour(0x02);
    clear_rect(-10, -3, 200, 300);
    for (int row = 1; row <= 25; ++row) ASSERT_EQ(chr(1, row), 0x20);
    // Rows of the plane beyond the 25 shown stay as they were.
    EXPECT_EQ(std::memcmp(machine().text_char + 25 * 80, before.text_char + 25 * 80, 6 * 80 * 2), 0);

    fill_screen();
    // A save buffer sized for the rectangle asked for; nothing beyond it is touched.
    std::vector<uint8_t> buf(rect_buffer_size(75, 23, 90, 28) + 16, 0xAA);
    save_rect(75, 23, 90, 28, buf.data());
    // The last 16 bytes are guards beyond the size asked for.
    for (size_t i = buf.size() - 16; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAA);
    clear_rect(1, 1, 80, 25);
    // The same uncut coordinates go to both calls, so both cut the rectangle alike, to columns
    // 75-80 and rows 23-25.
    restore_rect(75, 23, 90, 28, buf.data());
    EXPECT_EQ(chr(80, 25), before.text_char[24 * 80 + 79]);
    EXPECT_EQ(chr(75, 23), before.text_char[22 * 80 + 74]);
    EXPECT_EQ(chr(1, 24), 0x20);  // column 81 of row 23 is no cell of row 24

    // Scrolling by more rows than the rectangle has blanks only the rectangle.
    fill_screen();
    // The rectangle has 3 rows. A count of 20 must not blank or copy rows outside it, in either
    // direction.
    scroll_rect(5, 10, 20, 12, -20);
    EXPECT_EQ(chr(5, 9), before.text_char[8 * 80 + 4]);
    EXPECT_EQ(chr(5, 10), 0x20);
    EXPECT_EQ(chr(20, 12), 0x20);
    EXPECT_EQ(chr(5, 13), before.text_char[12 * 80 + 4]);
    scroll_rect(5, 10, 20, 12, 7);
    EXPECT_EQ(chr(5, 13), before.text_char[12 * 80 + 4]);

    // Wider than the screen: the part on the screen moves.
    fill_screen();
    move_rect(1, 1, 300, 2, 1, 10);
    EXPECT_EQ(chr(80, 11), before.text_char[80 + 79]);
    // A width of 300 left uncut would run on from row 11 into row 12.
    EXPECT_EQ(chr(1, 12), before.text_char[11 * 80]);
}

TEST_F(TextScreen, ClearingOrAModeChangeSendsTheWindowCursorHome) {
    set_window(10, 5, 20, 8);
    // Leaves the window cursor on the window's second row, so the 'x' below shows whether clearing
    // sent it home.
    window_put_string("abc\ndef");
    clear_window();
    window_put_string("x");
    EXPECT_EQ(chr(10, 5), 'x');
    EXPECT_EQ(chr(10, 6), 0x20);

    // A mode change gives the whole screen back as the window.
    window_put_string("\nyz");
    set_text_mode(0);
    window_put_string("w");
    EXPECT_EQ(chr(1, 1), 'w');
    // The mode change resets the window but keeps the text on the screen.
    EXPECT_EQ(chr(10, 6), 'y');
}

TEST_F(TextScreen, WindowWriterStaysInsideTheWindow) {
    fill_screen();
    Machine before = machine();
    set_colour(0x06);
    set_window(11, 5, 30, 8);  // 20 columns, 4 rows
    clear_window();
    EXPECT_EQ(chr(11, 5), 0x20);
    EXPECT_EQ(chr(30, 8), 0x20);
    EXPECT_EQ(chr(10, 5), before.text_char[4 * 80 + 9]);
    EXPECT_EQ(chr(31, 8), before.text_char[7 * 80 + 30]);

    // A tab from window column 1 lands on window column 8.
    window_put_string("\tT");
    // Window column 8 is screen column 11 + 7 = 18. The full-screen writer differs: there a tab
    // from column 1 goes to column 9.
    EXPECT_EQ(chr(18, 5), 'T');
    EXPECT_EQ(cursor_col(), 19);  // the absolute cursor follows
    EXPECT_EQ(cursor_row(), 5);
    // The return goes to the window's left column, and the backspaces stop there instead of
    // leaving the window.
    window_put_string("\r\b\bL");
    EXPECT_EQ(chr(11, 5), 'L');

    // Lines 1 to 4, then a fifth: only the window scrolls.
    window_locate(1, 1);
    window_put_string("one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(cells(11, 5, 3), words("two"));
    EXPECT_EQ(cells(11, 7, 4), words("four"));
    // The fifth cell is a blank from the row scrolled in.
    EXPECT_EQ(cells(11, 8, 5), words("five "));
    EXPECT_EQ(attr(30, 8), 0x04C1);
    EXPECT_EQ(chr(11, 4), before.text_char[3 * 80 + 10]);
    EXPECT_EQ(chr(11, 9), before.text_char[8 * 80 + 10]);
    EXPECT_EQ(chr(10, 6), before.text_char[5 * 80 + 9]);
    EXPECT_EQ(chr(31, 6), before.text_char[5 * 80 + 30]);

    // Text wraps at the window's right column; the last cell leaves a wrap pending.
    window_locate(15, 4);
    window_put_string("abcdef");
    EXPECT_EQ(cells(25, 8, 6), words("abcdef"));
    // The window keeps its own pending wrap, apart from the full-screen writer's.
    EXPECT_EQ(screen_state.window.wrap_pending, 1);
    window_put_string("g");
    EXPECT_EQ(cells(25, 7, 6), words("abcdef"));
    EXPECT_EQ(chr(11, 8), 'g');

    // A double-byte character does not start in the right column.
    window_locate(20, 2);
    // Window column 20 of row 2 is screen column 30 of row 6, the right edge. The pair moves on to
    // row 7 so that its right half does not fall outside the window.
    window_put_string(KAN);
    EXPECT_EQ(cells(11, 7, 2), (std::vector<uint16_t>{KAN_L, KAN_R}));
    EXPECT_EQ(chr(31, 6), before.text_char[5 * 80 + 30]);

    // Formatted output continues at the window cursor, right after the pair.
    EXPECT_EQ(window_printf("%s", "pq"), 2);
    EXPECT_EQ(cells(13, 7, 2), words("pq"));
}

TEST_F(TextScreen, WindowLocateAndSetWindowClip) {
    set_window(11, 5, 30, 8);
    struct Case {
        int col, row, want_col, want_row;
    } cases[] = {{0, 0, 11, 5}, {21, 5, 30, 8}, {3, 2, 13, 6}, {20, 4, 30, 8}};
    for (const Case& c : cases) {
        window_locate(c.col, c.row);
        EXPECT_EQ(cursor_col(), c.want_col);
        EXPECT_EQ(cursor_row(), c.want_row);
    }
    set_window(40, 5, 30, 8);   // inverted: ignored
    set_window(85, 1, 90, 5);   // off the screen: ignored
    // The stored edges count from 0, so the window from column 11 to 30 is held as 10 to 29,
    // unchanged by the two refused calls.
    EXPECT_EQ(screen_state.window.left, 10);
    EXPECT_EQ(screen_state.window.right, 29);
    // A window partly off the screen is cut to it, not refused.
    set_window(-5, 0, 100, 40);
    EXPECT_EQ(screen_state.window.left, 0);
    EXPECT_EQ(screen_state.window.top, 0);
    EXPECT_EQ(screen_state.window.right, 79);
    EXPECT_EQ(screen_state.window.bottom, 24);
}

TEST_F(TextScreen, ClearScreenClearsWindowAndGraphics) {
    fill_screen();
    machine().gfx[100][100] = 5;
    set_window(1, 2, 80, 24);
    // The argument 3 clears both text and graphics. The text is cleared inside the window, so rows
    // 1 and 25 keep their pattern.
    clear_screen(3);
    EXPECT_EQ(chr(1, 2), 0x20);
    EXPECT_EQ(chr(80, 24), 0x20);
    EXPECT_NE(chr(1, 1), 0x20);
    EXPECT_NE(chr(1, 25), 0x20);
    EXPECT_EQ(machine().gfx[100][100], 0);
}
