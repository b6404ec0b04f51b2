// Memo windows drawn in-process from files: the cut at the window's width without
// splitting a double-byte character, tabs, short and missing files, control bytes, the
// width message, and the pause prompt of show_memo.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "shell/memo.h"
#include "shell/menu_data.h"
#include "shell/startup.h"
#include "ui/colour_model.h"
#include "ui/settings.h"
#include "shell_support.h"

using namespace k8test;

namespace {

class Memo : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        start_shell();
    }
    void TearDown() override {
        restore_screen();
        remove_tree(dir);
    }
    // Memo window index at (x, y) with the file of the given lines.
    void define(int index, int x, int y, int rows, int width, const std::vector<std::string>& lines) {
        MemoWindow& m = shell_settings.memo[index];
        m.x = static_cast<int16_t>(x);
        m.y = static_cast<int16_t>(y);
        m.rows = static_cast<int16_t>(rows);
        m.width = static_cast<int16_t>(width);
        const std::string name = "MEMO" + std::to_string(index + 1) + ".TXT";
        write_sjis_lines(dir + "/" + name, lines);
        copy_text(m.file_name, sizeof m.file_name, dos_path(dir + "/" + name).c_str());
    }
    std::string row_of(int index, int i, int cells) {
        const MemoWindow& m = shell_settings.memo[index];
        return screen_text(m.x + 2, m.y + 1 + i, cells);
    }
    std::string dir;
};

TEST(CutToWidth, NeverSplitsADoubleByteCharacter) {
    struct Case {
        std::string text;
        int width;
        std::string expected;
    } cases[] = {
        {"ABCDEF", 4, "ABCD"},
        {"AB", 5, "AB"},
        {"\x8A\xBF\x8E\x9A", 3, "\x8A\xBF"},          // width ends inside the second character
        {"\x8A\xBF\x8E\x9A", 4, "\x8A\xBF\x8E\x9A"},  // exactly two characters
        {"A\x8A\xBF", 2, "A"},
        {"AB\x8A", 3, "AB"},                            // as long as the width, ending in a first half
        {"\x88\x9F\x88\x9F", 2, "\x88\x9F"},            // second byte also in the lead range
        {"\xB1\xB2\xB3", 2, "\xB1\xB2"},                // single-byte kana
    };
    for (const Case& c : cases) {
        std::string buffer = c.text;
        cut_to_width(buffer.data(), c.width);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.text << " / " << c.width;
    }
}

TEST(TabsToSpaces, EachTabIsOneBlank) {
    char text[] = "\tA\t\tB";
    tabs_to_spaces(text);
    EXPECT_STREQ(text, " A  B");
}

TEST_F(Memo, LongDoubleByteLineShowsOnlyWholeCharactersAndShortFileLeavesRowsEmpty) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "漢";
    // 亜 ends in a byte of the lead range: the line is still two whole characters.
    define(0, 5, 4, 4, 25, {thirty, "A\tB", "亜亜"});
    set_colour(5);
    EXPECT_EQ(draw_memo_window(0), 1);
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "漢";
    EXPECT_EQ(row_of(0, 0, 26), utf8_to_sjis(twelve) + "  ");
    EXPECT_EQ(row_of(0, 1, 4), "A B ");
    EXPECT_EQ(row_of(0, 2, 5), utf8_to_sjis("亜亜") + " ");
    EXPECT_EQ(row_of(0, 3, 25), std::string(25, ' '));
    // The box was cleared in colour 0 whatever colour was set before.
    EXPECT_EQ(machine().text_attr[(4 + 1 + 3 - 1) * 80 + 5 + 2 - 1] & 0xFF, colour_to_attribute(0) & 0xFF);
    // The box is the memo window's own graphic colour.
    EXPECT_EQ(machine().gfx[(4 + 1) * 16 + 8][(5 + 2) * 8 + 4], PAL_MEMO_1);
}

TEST_F(Memo, MissingFileLeavesTheEmptyBox) {
    define(2, 10, 5, 3, 20, {"TEXT"});
    copy_text(shell_settings.memo[2].file_name, sizeof shell_settings.memo[2].file_name,
              dos_path(dir + "/NONE.TXT").c_str());
    // What stood there before is cleared.
    for (int c = 10; c < 40; ++c) machine().text_char[(6 - 1) * 80 + c - 1] = 'X';
    for (int c = 10; c < 40; ++c) machine().text_char[(10 - 1) * 80 + c - 1] = 'X';
    EXPECT_EQ(draw_memo_window(2), 0);
    EXPECT_EQ(row_of(2, 0, 20), std::string(20, ' '));
    // Only the frame's own cells, columns 10 to 33 of rows 5 to 9.
    EXPECT_EQ(screen_text(33, 6, 2), " X");
    EXPECT_EQ(screen_text(10, 10, 24), std::string(24, 'X'));
    EXPECT_EQ(machine().gfx[(5 + 1) * 16 + 8][(10 + 2) * 8 + 4], PAL_MEMO_1 + 2);
}

// A memo named /dev/tty read the keys typed (and the terminal's answers) as its text,
// and waited for more: a file that is no regular file is one that cannot be opened.
TEST_F(Memo, TerminalAsFileLeavesTheEmptyBox) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // Raw, answering at once when empty: a read of it gives the typed text and never waits.
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios modes;
    ASSERT_EQ(tcgetattr(slave, &modes), 0);
    cfmakeraw(&modes);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
    ASSERT_EQ(write(master, "TYPED\r\n", 7), 7);
    define(1, 10, 5, 3, 20, {});
    copy_text(shell_settings.memo[1].file_name, sizeof shell_settings.memo[1].file_name, dos_path(terminal).c_str());
    EXPECT_EQ(draw_memo_window(1), 0);
    EXPECT_EQ(row_of(1, 0, 20), std::string(20, ' '));
    close(slave);
    close(master);
}

// Control bytes of a memo line reach the text writer as any string's do: a tab is one
// blank first; then a CR goes to column 1 of the screen, a bell rings and leaves the
// screen as it was, a backspace moves one column left.
TEST_F(Memo, ControlBytesOfALineReachTheTextWriter) {
    define(0, 5, 4, 3, 20, {});
    write_file(dir + "/MEMO1.TXT", std::string("AB\rCD\x07\x08" "EF\0GH\n", 13) + "\t\xFF\xFE\x81\n\x1A" "after");
    for (int c = 1; c <= 80; ++c) machine().text_char[(5 - 1) * 80 + c - 1] = 'X';
    const unsigned beeps = machine().beeps;
    EXPECT_EQ(draw_memo_window(0), 1);
    EXPECT_EQ(screen_text(1, 5, 4), "CEFX");  // CD from column 1, EF one column back after the bell
    EXPECT_EQ(row_of(0, 0, 3), "AB ");
    EXPECT_EQ(machine().beeps, beeps + 1);
    EXPECT_EQ(row_of(0, 1, 4), " \xFF\xFE ");
    EXPECT_EQ(row_of(0, 2, 20), std::string(20, ' '));  // nothing after the end-of-file byte
    // The lone lead byte that ends the second line is not kept waiting for a second
    // byte: the next text written anywhere shows as itself.
    locate(1, 1);
    put_string("OK");
    EXPECT_EQ(screen_text(1, 1, 2), "OK");
}

// A relative memo name that is not in the current directory is the file beside the
// menu data file; one in the current directory comes first.
TEST_F(Memo, RelativeNameNotHereIsTheFileBesideTheMenu) {
    std::filesystem::create_directories(dir + "/.config/k8menu");
    std::filesystem::create_directories(dir + "/elsewhere");
    write_sjis_lines(dir + "/.config/k8menu/NOTE.TXT", {"BESIDE"});
    load_menu_file(dir + "/.config/k8menu", {"I;(5,4,1,20,NOTE.TXT)", "J;(5,8,1,20,ALSO.TXT)", "t;Top"});
    ASSERT_EQ(dos_chdir(dos_path(dir + "/elsewhere").c_str()), 0);
    EXPECT_EQ(draw_memo_window(0), 1);
    EXPECT_EQ(row_of(0, 0, 6), "BESIDE");
    EXPECT_EQ(draw_memo_window(1), 0);  // found nowhere
    write_sjis_lines(dir + "/elsewhere/NOTE.TXT", {"HERE"});
    EXPECT_EQ(draw_memo_window(0), 1);
    EXPECT_EQ(row_of(0, 0, 6), "HERE  ");
    free_menu_data();
}

// A window of no rows, or of fewer than none, as the menu data file gives it: the box
// alone, with none of the file in it.
TEST_F(Memo, WindowOfNoRowsShowsNoText) {
    write_sjis_lines(dir + "/NOTE.TXT", {"FIRST", "SECOND"});
    const std::string file = dos_path(dir + "/NOTE.TXT");
    load_menu_file(dir, {"I;(5,4,0,20," + file + ")", "J;(5,10,-3,20," + file + ")", "N;2"});
    for (int k = 0; k < 2; ++k) {
        const MemoWindow& m = shell_settings.memo[k];
        EXPECT_EQ(m.rows, 0);
        EXPECT_EQ(draw_memo_window(k), 1);
        EXPECT_EQ(screen_text(m.x + 2, m.y + 1, 6), "      ");
    }
    free_menu_data();
}

TEST_F(Memo, MemoCountWindowsOnTheMainScreenOnly) {
    define(0, 2, 3, 1, 10, {"FIRST"});
    define(1, 2, 6, 1, 10, {"SECOND"});
    define(2, 2, 9, 1, 10, {"THIRD"});
    shell_settings.memo_count = 2;
    draw_memo_windows();
    EXPECT_EQ(row_of(0, 0, 5), "FIRST");
    EXPECT_EQ(row_of(1, 0, 6), "SECOND");
    EXPECT_EQ(row_of(2, 0, 5), "     ");
}

TEST_F(Memo, PauseModeWaitsForOneKeyAndRemovesThePrompt) {
    define(1, 5, 4, 2, 20, {"NOTE"});
    key_buffer_push(0x1C0D);
    shell_settings.pause_mode = 0;
    show_memo(1);
    EXPECT_EQ(machine().key_count, 1);  // no wait without pause mode
    shell_settings.pause_mode = 1;
    show_memo(1);
    EXPECT_EQ(machine().key_count, 0);
    EXPECT_EQ(row_of(1, 0, 4), "NOTE");
    EXPECT_EQ(screen_text(71, 1, 10), std::string(10, ' '));
    EXPECT_EQ(machine().text_attr[70] & 0xFF, colour_to_attribute(normal_text_colour()) & 0xFF);
}

TEST_F(Memo, DrawingLeavesNoFileOpen) {
    define(0, 5, 4, 2, 20, {"NOTE"});
    auto open_files = [] {
        int n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it) ++n;
        return n;
    };
    const int before = open_files();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(draw_memo_window(0), 1);
    EXPECT_EQ(open_files(), before);
}

TEST_F(Memo, WidthAboveTheLimitShowsTheMessageForEachLine) {
    define(0, 2, 3, 3, 20, {"ONE", "TWO"});
    shell_settings.memo[0].width = MEMO_MAX_WIDTH + 3;
    for (int i = 0; i < 3; ++i) key_buffer_push(0x1C0D);
    draw_memo_window(0);
    EXPECT_EQ(machine().key_count, 1);  // one key taken by each of the two messages
}

}  // namespace
