// The shell's small services read back from the machine: clock, date and function-key
// line in text VRAM, the buzzer's port writes, message boxes, the pause switch, the help
// screen and the keyboard and line-mode routines; and the message texts in the dumps of
// the built k8menu.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "shell/menu_screens.h"
#include "ui/colour_model.h"
#include "ui/services.h"
#include "ui/settings.h"
#include "shell_support.h"

using k8test::screen_text;

namespace {

uint16_t chr(int col, int row) { return machine().text_char[(row - 1) * 80 + col - 1]; }
uint8_t attr(int col, int row) { return machine().text_attr[(row - 1) * 80 + col - 1] & 0xFF; }

void push_key(uint8_t scan, uint8_t ch = 0) { key_buffer_push(static_cast<uint16_t>(scan << 8 | ch)); }

class Services : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        ASSERT_NE(graphics_start(), 0);
        set_graphics_colours(0, 0, 0, 2);
        screen_start();
        reset_shell_settings();
        set_default_colours();
        set_beep_delay(0);
        // As the shell's start-up hands it in.
        set_main_screen_drawing(draw_main_screen);
    }
    void TearDown() override {
        screen_end();
        graphics_end();
    }
    static void fill_row(int row, uint16_t ch, uint8_t attribute) {
        for (int c = 1; c <= 80; ++c) {
            machine().text_char[(row - 1) * 80 + c - 1] = ch;
            machine().text_attr[(row - 1) * 80 + c - 1] = attribute;
        }
    }
};

TEST(ClockText, DateAndTimeFormats) {
    struct Case {
        ClockTime t;
        const char* date;
        const char* time;
    } cases[] = {
        {{2024, 7, 3, 9, 5, 3, 3}, "2024-07-03", "09:05:03"},
        {{1999, 12, 31, 23, 59, 59, 5}, "1999-12-31", "23:59:59"},
        {{2025, 1, 1, 0, 0, 0, 3}, "2025-01-01", "00:00:00"},
    };
    for (const Case& c : cases) {
        char date[11], time[9];
        format_date(c.t, date);
        format_clock(c.t, time);
        EXPECT_STREQ(date, c.date);
        EXPECT_STREQ(time, c.time);
    }
}

TEST_F(Services, DateAndClockOnTheirWhiteCells) {
    fill_row(1, 'x', 0x41);
    fill_row(2, 'x', 0x41);
    ClockTime before, after;
    do {
        clock_now(&before);
        draw_date(60, 1);
        draw_clock(72, 1);
        clock_now(&after);
    } while (before.second != after.second);
    char date[11], time[9];
    format_date(before, date);
    format_clock(before, time);
    EXPECT_EQ(screen_text(60, 1, 10), date);
    EXPECT_EQ(screen_text(72, 1, 8), time);
    EXPECT_EQ(chr(71, 1), 'x');  // the white cells either side keep their characters
    for (int c = 59; c <= 80; ++c) EXPECT_EQ(attr(c, 1), 0xE1) << c;
    EXPECT_EQ(attr(58, 1), 0x41);
    EXPECT_EQ(attr(1, 2), 0x41);  // the clock's white ends with its row
    EXPECT_EQ(machine().con_cursor_col, 0);  // the cursor never moves
    EXPECT_EQ(current_minute(), after.minute);
}

TEST_F(Services, VramPutStringCellForms) {
    fill_row(3, 'x', 0x41);
    // 漢 is JIS 3441; 85 40 lies in JIS row 29h, a half-width character of one cell.
    vram_put_string(1, 3, "A\x8A\xBF" "\x85\x40" "B\nC");
    EXPECT_EQ(chr(1, 3), 0x0041);
    EXPECT_EQ(chr(2, 3), 0x4114);
    EXPECT_EQ(chr(3, 3), 0xC114);
    EXPECT_EQ(chr(4, 3), 0x2109);
    EXPECT_EQ(chr(5, 3), 'B');
    EXPECT_EQ(chr(6, 3), 'x');  // stops at the line feed
    EXPECT_EQ(attr(1, 3), 0x41);
    // A lead byte cut off at the end writes nothing.
    vram_put_string(10, 3, "D\x8A");
    EXPECT_EQ(chr(10, 3), 'D');
    EXPECT_EQ(chr(11, 3), 'x');
}

TEST_F(Services, VramPutStringStaysOnTheScreen) {
    fill_row(4, 'x', 0x41);
    fill_row(5, 'x', 0x41);
    vram_put_string(78, 4, "ABCDE");
    EXPECT_EQ(screen_text(78, 4, 3), "ABC");
    EXPECT_EQ(chr(1, 5), 'x');
    vram_put_string(80, 4, "\x8A\xBF");  // a double-byte character does not fit in the last column
    EXPECT_EQ(chr(80, 4), 'C');
    vram_put_string(-1, 5, "ABCD");
    EXPECT_EQ(screen_text(1, 5, 3), "CDx");
    const std::vector<uint16_t> before(machine().text_char, machine().text_char + VRAM_CELLS);
    vram_put_string(1, 26, "ROW26");
    vram_put_string(1, 0, "ROW0");
    vram_put_string(3000, 1, "FAR");
    EXPECT_EQ(std::vector<uint16_t>(machine().text_char, machine().text_char + VRAM_CELLS), before);
}

TEST_F(Services, FunctionKeyLineUnderShiftAndCtrl) {
    FunctionKeyEntry* keys = shell_settings.function_keys;
    std::strcpy(keys[0].label, "Dir   ");
    std::strcpy(keys[1].label, sjis("ｶﾚﾝﾀﾞｰ"));
    std::strcpy(keys[2].label, sjis("漢字  "));
    for (int i = 0; i < 10; ++i) std::snprintf(keys[20 + i].label, sizeof keys[0].label, "CTRL%-2d", i + 1);
    const int columns[10] = {5, 12, 19, 26, 33, 43, 50, 57, 64, 71};

    draw_function_key_line(FKEYS_SHIFT);  // no SHIFT labels: ten times six blanks
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(attr(c, 25), 0xA1) << c;
    for (int col : columns) EXPECT_EQ(screen_text(col, 25, 6), "      ") << col;

    draw_function_key_line(FKEYS_PLAIN);
    EXPECT_EQ(screen_text(5, 25, 6), "Dir   ");
    EXPECT_EQ(screen_text(12, 25, 6), sjis("ｶﾚﾝﾀﾞｰ"));
    EXPECT_EQ(screen_text(19, 25, 6), sjis("漢字  "));
    EXPECT_EQ(screen_text(26, 25, 6), "      ");
    EXPECT_EQ(attr(1, 25), 0x81);
    EXPECT_EQ(attr(80, 25), 0x81);

    draw_function_key_line(FKEYS_CTRL);
    for (int n = 0; n < 10; ++n) {
        char label[8];
        std::snprintf(label, sizeof label, "CTRL%-2d", n + 1);
        EXPECT_EQ(screen_text(columns[n], 25, 6), label);
    }
    EXPECT_EQ(attr(40, 25), 0xC1);

    const std::vector<uint16_t> before(machine().text_attr, machine().text_attr + VRAM_CELLS);
    draw_function_key_line(3);
    EXPECT_EQ(std::vector<uint16_t>(machine().text_attr, machine().text_attr + VRAM_CELLS), before);
}

TEST_F(Services, FunctionKeyLabelsKeepToTheirSixColumns) {
    fill_row(25, 'x', 0x41);
    FunctionKeyEntry* keys = shell_settings.function_keys;
    std::strcpy(keys[0].label, "X");                 // short: filled out with blanks
    std::strcpy(keys[1].label, "\x85\x40" "ABCDEFG");  // a one-cell double-byte character, then five letters
    std::strcpy(keys[4].label, "LONGLABEL");          // key 5 ends before the gap
    std::strcpy(keys[9].label, "ABCDEFGHIJKLMNOP");   // key 10 ends at column 76
    draw_function_key_line(FKEYS_PLAIN);
    EXPECT_EQ(screen_text(5, 25, 6), "X     ");
    EXPECT_EQ(chr(12, 25), 0x2109);
    EXPECT_EQ(screen_text(13, 25, 6), "ABCDEx");
    EXPECT_EQ(screen_text(33, 25, 10), "LONGLAxxxx");
    EXPECT_EQ(screen_text(71, 25, 10), "ABCDEFxxxx");
}

TEST_F(Services, AttributeFillsAndBlankRowsStayOnTheScreen) {
    for (int i = 0; i < VRAM_CELLS; ++i) {
        machine().text_char[i] = 0x4142;
        machine().text_attr[i] = 0x0341;
    }
    fill_attributes(0xC1, 24, 70, 100);  // runs off the end of row 25
    EXPECT_EQ(attr(70, 25), 0x41);
    EXPECT_EQ(attr(71, 25), 0xC1);
    EXPECT_EQ(attr(80, 25), 0xC1);
    EXPECT_EQ(machine().text_attr[25 * 80], 0x0341);
    fill_attributes(0xC1, -1, 75, 10);  // starts above row 1
    EXPECT_EQ(attr(5, 1), 0xC1);
    EXPECT_EQ(attr(6, 1), 0x41);

    blank_text_rows();
    EXPECT_EQ(chr(1, 2), 0x4100);  // low byte cleared, high byte kept
    EXPECT_EQ(chr(80, 24), 0x4100);
    EXPECT_EQ(machine().text_attr[80], 0x03E1);
    EXPECT_EQ(attr(80, 24), 0xE1);
    EXPECT_EQ(chr(80, 1), 0x4142);
    EXPECT_EQ(chr(1, 25), 0x4142);
    EXPECT_EQ(attr(40, 25), 0x41);
}

// Every beep call is one sound: the buzzer goes on once and is off again at the end,
// whatever the count and delay (count 0 is silence).
TEST_F(Services, EachBeepIsOneSound) {
    struct Case {
        uint16_t delay;
        int count;
        unsigned on_writes;
    } cases[] = {{0, 3, 1}, {440, 10, 1}, {880, 1, 1}, {110, 5, 1}, {880, 0, 0}};
    for (const Case& c : cases) {
        set_beep_delay(c.delay);
        const unsigned before = machine().beeps;
        beep(c.count);
        EXPECT_EQ(machine().beeps - before, c.on_writes) << c.delay << " x " << c.count;
        EXPECT_EQ(machine().buzzer_on, 0);
    }
    EXPECT_EQ(set_beep_delay(123), 880);
    EXPECT_EQ(set_beep_delay(0), 123);
}

// However long, a beep is one sound: the buzzer goes on once and off once.
TEST_F(Services, LongestBeepIsOneSound) {
    set_beep_delay(65535);
    machine().beeps = 0;
    beep(10);
    EXPECT_EQ(machine().beeps, 1u);
}

TEST_F(Services, KeyClickOnlyWhenEnabled) {
    shell_settings.click_enabled = 0;
    key_click();
    EXPECT_EQ(machine().beeps, 0u);
    shell_settings.click_enabled = 1;
    key_click();
    EXPECT_EQ(machine().beeps, 1u);
    EXPECT_EQ(set_beep_delay(0), 110);
}

TEST_F(Services, MessageBoxShowsTheTextAsItIs) {
    show_message(2, "100%d%s done");
    EXPECT_EQ(machine().beeps, 1u);
    EXPECT_EQ(set_beep_delay(880), 880);
    EXPECT_EQ(screen_text(13, 12, 12), "100%d%s done");
    EXPECT_EQ(attr(13, 12), colour_to_attribute(2) & 0xFF);
    EXPECT_EQ(attr(10, 10), colour_to_attribute(0) & 0xFF);  // window cleared in colour 0
    EXPECT_EQ(machine().gfx[144][72], 3);                   // on its frame
    EXPECT_EQ(screen_state.window.left, 9);
    EXPECT_EQ(screen_state.window.bottom, 13);
}

TEST_F(Services, LongMessageStaysInsideItsWindow) {
    fill_row(15, 'x', 0x41);
    const std::string text(600, 'M');
    show_message(6, text.c_str());
    EXPECT_EQ(chr(9, 12), 0x20);   // column 9 is outside the window
    EXPECT_EQ(chr(70, 13), 0x20);
    EXPECT_EQ(screen_text(1, 15, 80), std::string(80, 'x'));
}

TEST_F(Services, MessageAndWaitTakesOneKeyAndRedrawsTheMainScreen) {
    push_key(SCAN_RETURN, 0x0D);
    push_key(SCAN_ESC, 0x1B);
    copy_text(shell_settings.header_text, sizeof shell_settings.header_text, "HEADER");
    colour_settings.palette[3] = {1, 2, 3};
    for (uint16_t& code : machine().palette) code = 0xFFF;
    show_message_and_wait(6, "notice");
    EXPECT_EQ(machine().key_count, 1);
    EXPECT_EQ(screen_text(13, 12, 6), "      ");
    EXPECT_EQ(machine().gfx[8][300], 6);  // header strip of the main screen
    // The header in the normal text colour, not the message's; the palette is the
    // colour settings' again.
    EXPECT_EQ(screen_text(16, 1, 6), "HEADER");
    EXPECT_EQ(attr(16, 1), colour_to_attribute(normal_text_colour()) & 0xFF);
    const std::vector<uint16_t> shown(machine().palette, machine().palette + 16);
    apply_palette();
    EXPECT_EQ(shown, std::vector<uint16_t>(machine().palette, machine().palette + 16));
}

TEST_F(Services, PauseSwitchesBackAndForth) {
    shell_settings.pause_mode = 0;
    push_key(SCAN_RETURN, 0x0D);
    toggle_pause();
    EXPECT_EQ(shell_settings.pause_mode, 1);
    push_key(SCAN_RETURN, 0x0D);
    toggle_pause();
    EXPECT_EQ(shell_settings.pause_mode, 0);
    EXPECT_EQ(machine().key_count, 0);
}

TEST_F(Services, HelpScreenLinesInTheMemoColourOnTheSecondMemoBox) {
    colour_settings.normal_text_colour = 7;
    colour_settings.memo_text_colour = 3;
    fill_row(22, 'x', 0x41);
    fill_row(23, 'y', 0x41);
    fill_row(4, 'x', 0x41);
    fill_row(10, 'x', 0x41);
    push_key(SCAN_ESC, 0x1B);
    show_help();
    // Columns 4 to 77 of rows 4 to 22 are cleared, nothing around them.
    EXPECT_EQ(chr(3, 4), 'x');
    EXPECT_EQ(chr(4, 4), ' ');
    EXPECT_EQ(chr(3, 10), 'x');
    EXPECT_EQ(chr(4, 10), ' ');
    EXPECT_EQ(screen_text(1, 23, 80), std::string(80, 'y'));  // below the box
    EXPECT_EQ(machine().key_count, 0);
    EXPECT_EQ(screen_text(6, 6, 23), sjis("●「翔嶺」 Version 1.02"));
    EXPECT_EQ(screen_text(6, 8, 14), sjis("　【キー操作】"));
    EXPECT_EQ(screen_text(6, 13, 36), sjis("  [1]～[5]     :メモ画面#1～#5を表示"));
    EXPECT_EQ(screen_text(6, 18, 30), sjis("  [HELP]       :この画面を表示"));
    EXPECT_EQ(screen_text(6, 21, 67), sjis("　　　　　　　　　　　　　　　　　　　　　　　　　　HIT ANY KEY!!  "));
    EXPECT_EQ(attr(6, 6), colour_to_attribute(3) & 0xFF);
    EXPECT_EQ(attr(77, 22), colour_to_attribute(7) & 0xFF);  // the cleared area
    EXPECT_EQ(attr(78, 22), 0x41);
    EXPECT_EQ(machine().gfx[16 * 5 + 8][100], PAL_MEMO_1 + 1);
    // The box from column 4, row 4: its colour reaches a few pixels into that cell.
    EXPECT_EQ(machine().gfx[70][100], PAL_MEMO_1 + 1);
    EXPECT_EQ(machine().gfx[100][42], PAL_MEMO_1 + 1);
}

TEST_F(Services, LineModeOnlyForTwentyAndTwentyFive) {
    set_line_mode(20);
    EXPECT_EQ(machine().con_line_mode, 0);
    set_line_mode(24);
    EXPECT_EQ(machine().con_line_mode, 0);
    set_line_mode(25);
    EXPECT_EQ(machine().con_line_mode, 1);
}

TEST_F(Services, FlushKeyboardDropsEveryWaitingKey) {
    for (uint8_t scan : {SCAN_1, SCAN_2, SCAN_RETURN}) push_key(scan);
    flush_keyboard();
    EXPECT_EQ(machine().key_count, 0);
    flush_keyboard();  // with nothing waiting it returns at once
}

// The pause messages in both wordings and the help screen, as the built shell shows them.
class ServicesRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = k8test::make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { k8test::remove_tree(dir); }
    std::string dir;
};

TEST_F(ServicesRun, PauseMessagesInBothWordings) {
    struct Case {
        const char* joke;
        const char* on;
        const char* off;
    } cases[] = {
        {"O;0", "PAUSEを<ON>にしました。", "PAUSEを<OFF>にしました。"},
        {"O;1", "PAUSEを<ON>にするとはこしゃくな！", "PAUSEを<OFF>にするとはやるな！"},
    };
    for (const Case& c : cases) {
        k8test::write_sjis_lines(dir + "/K8MENU.DAT", {c.joke, "P;0", "t;ITEM", "s;SUB", "ECHO"});
        k8test::RunResult r = k8test::run_k8menu(dir, "P SNAP on RETURN P SNAP off RETURN +SHIFT ESC");
        EXPECT_EQ(r.code, 1) << r.err;
        k8test::Dump on = k8test::read_dump(dir, "on"), off = k8test::read_dump(dir, "off");
        ASSERT_TRUE(on.ok && off.ok);
        EXPECT_EQ(k8test::cells(on, 12, 13, 40), c.on) << c.joke;
        EXPECT_EQ(k8test::cells(off, 12, 13, 40), c.off) << c.joke;
        EXPECT_EQ(k8test::cells(on, 13, 55, 13), "Hit any key!!");
        EXPECT_EQ(k8test::attr_at(on, 12, 13), colour_to_attribute(6) & 0xFF);
    }
}

TEST_F(ServicesRun, HelpKeyShowsTheHelpScreen) {
    k8test::write_sjis_lines(dir + "/K8MENU.DAT", {"t;ITEM", "s;SUB", "ECHO"});
    k8test::RunResult r = k8test::run_k8menu(dir, "HELP SNAP help RETURN SNAP back +SHIFT ESC");
    EXPECT_EQ(r.code, 1) << r.err;
    k8test::Dump help = k8test::read_dump(dir, "help"), back = k8test::read_dump(dir, "back");
    ASSERT_TRUE(help.ok && back.ok);
    EXPECT_EQ(k8test::cells(help, 6, 6, 23), "●「翔嶺」 Version 1.02");
    EXPECT_EQ(k8test::cells(help, 10, 6, 54), "  [←]/[→]    :TOPメニュー ←→ SUBメニューの切り替え");
    EXPECT_EQ(k8test::pixel(help, 100, 88), PAL_MEMO_1 + 1);
    EXPECT_EQ(back.rows[5].find("Version"), std::string::npos);  // the main screen again
}

}  // namespace
