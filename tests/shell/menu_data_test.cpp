// The menu data file in memory: classification and splitting of pieces, the settings
// lines with their first-line rule, the derived tables, and input that is garbage or
// out of range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/charset.h"
#include "shell/menu_data.h"
#include "ui/settings.h"
#include "shell_support.h"

using namespace k8test;

namespace {

// 127 bytes of one command line, then 73 bytes that become a piece of their own; its
// first two bytes make it a sub-menu item.
const std::string LONG_LINE = "ECHO " + std::string(122, 'A') + "s;HIDDEN" + std::string(65, 'B');

std::vector<std::string> fixture_lines() {
    return {
        "/* fixture menu */",                        // 1
        "A;C:\\WORK\\ ;; work directory",            // 2
        "G;(10,2,5,30,  最初の表)",                   // 3
        "G;(1,1,1,1,second)",                        // 4: ignored, not the first G
        "D;テスト用ヘッダ",                            // 5
        "C;0",                                       // 6
        "I;(50,3,8,26,C:\\MEMO\\TODAY.TXT)",          // 7
        "N;2",                                       // 8
        "Q;MIFES",                                   // 9
        "e;ALTED",                                   // 10
        "E;5",                                       // 11
        "z;3",                                       // 12
        "F;0",                                       // 13
        "S;TOOL1 ;; first tool",                     // 14
        "k;Dir",                                     // 15
        "DIR /W",                                    // 16
        "k;長いラベルです",                            // 17
        "/* top menu */",                            // 18
        "t;アプリケーション",                          // 19
        "s;ワープロ",                                  // 20
        "CD \\WP",                                   // 21
        "",                                          // 22: an empty command line
        LONG_LINE,                                   // 23 and 24
        "s;表計算",                                    // 25
        ";;a marker line that ends a block",         // 26
        "t;ツール",                                    // 27
        "s;ディスク",                                  // 28
        "CHKDSK",                                    // 29
        "t;空",                                       // 30
        "P;1",                                       // 31, without a line end
    };
}

class MenuData : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        reset_shell_settings();
    }
    void TearDown() override {
        free_menu_data();
        remove_tree(dir);
    }
    void load(const std::vector<std::string>& lines, bool final_line_end = true) {
        write_sjis_lines(dir + "/MENU.DAT", lines, final_line_end);
        copy_text(shell_settings.menu_file, SETTINGS_TEXT_SIZE, dos_path(dir + "/MENU.DAT").c_str());
        load_menu_data();
        apply_settings();
        read_idle_minutes();
        build_function_keys();
    }
    std::string dir;
};

TEST_F(MenuData, PiecesAreClassifiedAndNumberedWithCommentsCounted) {
    load(fixture_lines(), false);
    struct Want {
        int index;
        char marker;
        int line_number;
        std::string text;
    };
    const Want want[] = {
        {0, 'A', 2, "A;C:\\WORK\\ ;; work directory\n"},
        {1, 'G', 3, ""},
        {14, ' ', 16, "DIR /W\n"},
        {19, ' ', 22, "\n"},
        {20, ' ', 23, LONG_LINE.substr(0, 127)},
        {21, 's', 24, ""},
        {23, ';', 26, ""},
        {28, 'P', 31, "P;1"},
    };
    for (const Want& w : want) {
        SCOPED_TRACE(w.index);
        EXPECT_EQ(menu_lines[w.index].marker, w.marker);
        EXPECT_EQ(menu_lines[w.index].line_number, w.line_number);
        if (!w.text.empty()) {
            EXPECT_EQ(menu_lines[w.index].text, w.text);
        }
    }
    EXPECT_EQ(last_menu_line, 28);
}

TEST_F(MenuData, AFileNotFoundLeavesNoLocationOfAnEarlierOne) {
    load({"t;TOP"});
    EXPECT_STREQ(menu_file_location(), dos_path(dir + "/MENU.DAT").c_str());
    copy_text(shell_settings.menu_file, SETTINGS_TEXT_SIZE, dos_path(dir + "/NONE.DAT").c_str());
    EXPECT_EQ(read_menu_lines(), MENU_READ_NO_FILE);
    EXPECT_STREQ(menu_file_location(), "");
}

// The user's configuration folder serves a name relative to it, with or without a
// folder of its own; a name from the root names that one place only.
TEST_F(MenuData, TheConfigurationFolderServesRelativeNames) {
    const char* old = getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir + "/cfg").c_str(), 1);
    std::filesystem::create_directories(dir + "/cfg/k8menu/S");
    write_sjis_lines(dir + "/cfg/k8menu/S/M.DAT", {"t;SUB FOLDER"});
    write_sjis_lines(dir + "/cfg/k8menu/K8MENU.DAT", {"t;TOP FOLDER"});
    copy_text(shell_settings.menu_file, SETTINGS_TEXT_SIZE, "S\\M.DAT");
    EXPECT_EQ(read_menu_lines(), MENU_READ_OK);
    EXPECT_STREQ(menu_lines[0].text, "t;SUB FOLDER\n");
    copy_text(shell_settings.menu_file, SETTINGS_TEXT_SIZE, "\\K8MENU.DAT");
    EXPECT_EQ(read_menu_lines(), MENU_READ_NO_FILE);
    old ? setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

TEST_F(MenuData, SettingsTakeTheFirstLineOfEachLetter) {
    load(fixture_lines(), false);
    const ShellSettings& s = shell_settings;
    EXPECT_STREQ(s.work_dir, "C:\\WORK\\");
    EXPECT_STREQ(s.batch_path, "C:\\WORK\\K8TEMP.BAT");
    EXPECT_EQ(s.topmenu_x, 10);
    EXPECT_EQ(s.topmenu_y, 2);
    EXPECT_EQ(s.topmenu_rows, 5);
    EXPECT_EQ(s.topmenu_width, 30);
    EXPECT_STREQ(s.topmenu_title, sjis("  最初の表"));
    EXPECT_STREQ(s.submenu_title, sjis(" ★★★　ＳＵＢ　ＭＥＮＵ　★★★"));  // no H line
    EXPECT_STREQ(s.header_text, sjis("テスト用ヘッダ"));
    EXPECT_EQ(s.click_enabled, 0);
    EXPECT_EQ(s.memo[0].x, 50);
    EXPECT_EQ(s.memo[0].rows, 8);
    EXPECT_EQ(s.memo[0].width, 26);
    EXPECT_STREQ(s.memo[0].file_name, "C:\\MEMO\\TODAY.TXT");
    EXPECT_EQ(s.memo[1].width, 0);  // no J line
    EXPECT_EQ(s.memo_count, 2);
    EXPECT_STREQ(s.idle_command, "0");
    EXPECT_STREQ(s.tool_command[0], "TOOL1");
    EXPECT_STREQ(s.tool_command[1], "");
    EXPECT_EQ(s.pause_mode, 1);  // the very last line, without a line end
    EXPECT_EQ(s.joke_mode, 0);
    EXPECT_EQ(s.idle_minutes, 5);
    EXPECT_EQ(s.idle_enabled, 1);
}

TEST_F(MenuData, AlternateMarkersNameTheEditorAndTheIdleTime) {
    std::vector<std::string> lines = fixture_lines();
    shell_settings.alternate_markers = 1;
    load(lines);
    EXPECT_EQ(shell_settings.idle_minutes, 3);
    EXPECT_EQ(menu_lines[find_marked_line('e')].line_number, 10);
    EXPECT_EQ(find_marked_line('f'), -1);
}

TEST_F(MenuData, IdleTimeOutOnlyFromOneToNineMinutes) {
    for (const char* value : {"0", "12", "-1", "abc"}) {
        SCOPED_TRACE(value);
        reset_shell_settings();
        load({std::string("E;") + value});
        EXPECT_EQ(shell_settings.idle_enabled, 0);
    }
    reset_shell_settings();
    load({"E; 9"});
    EXPECT_EQ(shell_settings.idle_enabled, 1);
}

TEST_F(MenuData, MenusAndFunctionKeysAreCutAndPaddedByBytes) {
    load(fixture_lines(), false);
    ASSERT_EQ(build_top_menu(12), 2);
    EXPECT_EQ(std::string(top_items[0].text), sjis("アプリケーシ"));  // 12 bytes
    EXPECT_EQ(std::string(top_items[2].text), std::string(sjis("空")) + std::string(10, ' '));
    EXPECT_EQ(menu_lines[top_items[1].line_index].line_number, 27);
    // Widths outside 1 to 49 are taken as the nearest one.
    build_top_menu(MAX_MENU_WIDTH + 10);
    EXPECT_EQ(std::strlen(top_items[0].text), static_cast<size_t>(MAX_MENU_WIDTH));
    build_top_menu(0);
    EXPECT_STREQ(top_items[2].text, "\x8B");  // the first byte of 空

    ASSERT_EQ(build_sub_menu(0, 8), 2);
    EXPECT_EQ(std::string(sub_items[0].text), std::string(sjis("ワープロ")));
    EXPECT_EQ(std::string(sub_items[1].text), "HIDDENBB");  // the second half of the long line
    EXPECT_EQ(std::string(sub_items[2].text), std::string(sjis("表計算")) + "  ");
    ASSERT_EQ(build_sub_menu(0, 1), 2);
    EXPECT_STREQ(sub_items[1].text, "H");
    EXPECT_EQ(build_sub_menu(1, 8), 0);
    EXPECT_EQ(build_sub_menu(2, 8), -1);  // a top item without s lines
    EXPECT_EQ(build_sub_menu(3, 8), -1);

    EXPECT_STREQ(shell_settings.function_keys[0].label, "Dir   ");
    EXPECT_STREQ(shell_settings.function_keys[1].label, sjis("長いラ"));
    EXPECT_EQ(shell_settings.function_keys[1].line_index, 15);
    EXPECT_STREQ(shell_settings.function_keys[2].label, "");
    // Building the tables takes the line end off their own lines only.
    EXPECT_STREQ(menu_lines[top_items[0].line_index].text, sjis("t;アプリケーション"));
    EXPECT_STREQ(menu_lines[14].text, "DIR /W\n");
}

TEST_F(MenuData, TablesStopAtTheirLimits) {
    std::vector<std::string> lines;
    for (int i = 0; i < 45; ++i) lines.push_back("t;T" + std::to_string(i));
    for (int i = 0; i < 65; ++i) lines.push_back("s;S" + std::to_string(i));
    for (int i = 0; i < 25; ++i) lines.push_back("k;K" + std::to_string(i));
    load(lines);
    EXPECT_EQ(build_top_menu(40), MAX_TOP_ITEMS - 1);
    EXPECT_EQ(build_sub_menu(MAX_TOP_ITEMS - 1, 40), -1);  // its s lines follow the 45th t
    EXPECT_STREQ(shell_settings.function_keys[19].label, "K19   ");
    EXPECT_STREQ(shell_settings.function_keys[20].label, "");
    free_menu_data();
    lines.clear();
    lines.push_back("t;T");
    for (int i = 0; i < 65; ++i) lines.push_back("s;S" + std::to_string(i));
    load(lines);
    build_top_menu(40);
    EXPECT_EQ(build_sub_menu(0, 40), MAX_SUB_ITEMS - 1);
    // A k line as the file's very first line is an entry too.
    free_menu_data();
    load({"k;First"});
    EXPECT_STREQ(shell_settings.function_keys[0].label, "First ");
}

// Window lines with fields missing, negative or far too large: whatever they hold, a
// menu window stays on the 80 x 25 screen and its width within the item records; a
// memo frame stays on the screen.
TEST_F(MenuData, WindowLinesAreClippedAndMissingFieldsKeepTheirValues) {
    struct Case {
        std::string line;
        int x, y, rows, width;
    } cases[] = {
        {"G;(", 2, 3, 17, 40},
        {"G;(3,4", 3, 4, 17, 40},
        {"G;(,,5,,,6,7,8)", 5, 6, 7, 8},
        {"G;(70,23,40,99999,T)", 70, 21, 1, 1},  // 99999 is negative in 16 bits
        {"G;(70,23,40,20,T)", 70, 21, 1, 7},
        {"G;(-5,-9,-1,0,T)", 1, 1, 1, 1},
        {"G;(1,1,100,60)", 1, 1, 21, 49},
        {"G;(999999999999,2,3,4,T)", 76, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_shell_settings();
        load({c.line, "H" + c.line.substr(1)});
        const ShellSettings& s = shell_settings;
        EXPECT_EQ(s.topmenu_x, c.x);
        EXPECT_EQ(s.topmenu_y, c.y);
        EXPECT_EQ(s.topmenu_rows, c.rows);
        EXPECT_EQ(s.topmenu_width, c.width);
        EXPECT_LE(s.submenu_x + s.submenu_width + 3, 80);
        EXPECT_LE(s.submenu_y + s.submenu_rows + 3, 25);
        EXPECT_GE(s.submenu_width, 1);
        EXPECT_LE(s.submenu_width, MAX_MENU_WIDTH);
        free_menu_data();
    }
    reset_shell_settings();
    load({"I;(79,30,500,4000,F)", "J;(", "K;(2,3,1,10,NOTE.TXT", "N;9", "G;(1,1,1,1," + std::string(150, 'x') + ")"});
    const MemoWindow& m = shell_settings.memo[0];
    EXPECT_LE(m.x + m.width + 3, 80);
    EXPECT_LE(m.y + m.rows + 1, 25);
    EXPECT_GE(m.width, 1);
    EXPECT_EQ(m.x, 76);
    EXPECT_EQ(m.width, 1);
    EXPECT_EQ(m.y, 23);
    EXPECT_EQ(m.rows, 1);
    EXPECT_EQ(shell_settings.memo[1].width, 0);  // J without fields stays unset
    EXPECT_STREQ(shell_settings.memo[2].file_name, "NOTE.TXT");  // no ")": the line end is no part of it
    EXPECT_EQ(shell_settings.memo_count, 5);
    EXPECT_LT(std::strlen(shell_settings.topmenu_title), static_cast<size_t>(SETTINGS_TEXT_SIZE));
}

TEST_F(MenuData, EmptyValuesAndLongValuesStayInTheirFields) {
    load({"A;", "D;" + std::string(120, 'h'), "Z;", "S;  "});
    EXPECT_STREQ(shell_settings.work_dir, "");
    EXPECT_STREQ(shell_settings.batch_path, "K8TEMP.BAT");
    EXPECT_EQ(std::strlen(shell_settings.header_text), 49u);
    EXPECT_STREQ(shell_settings.tool_command[0], "");
    // The longest work directory whose batch path still fits its field.
    free_menu_data();
    reset_shell_settings();
    const std::string work = "C:\\" + std::string(114, 'W');
    load({"A;" + work});
    EXPECT_EQ(std::string(shell_settings.batch_path), work + "K8TEMP.BAT");
    // A double-byte character is never cut in half when a value is cut to its field.
    free_menu_data();
    reset_shell_settings();
    std::string header = "D;h";
    for (int i = 0; i < 30; ++i) header += "漢";
    load({header});
    EXPECT_EQ(std::strlen(shell_settings.header_text), 49u);
}

TEST_F(MenuData, BinaryGarbageLoadsWithinTheLimits) {
    std::mt19937 rng(12345);
    std::string bytes;
    for (int i = 0; i < 40000; ++i) {
        int r = static_cast<int>(rng() % 300);
        // Plenty of line ends and markers so that every kind of line turns up.
        bytes += r < 20 ? '\n' : r < 40 ? ';' : r < 45 ? '(' : r < 55 ? ',' : static_cast<char>(rng());
    }
    write_file(dir + "/MENU.DAT", bytes);
    copy_text(shell_settings.menu_file, SETTINGS_TEXT_SIZE, dos_path(dir + "/MENU.DAT").c_str());
    load_menu_data();
    apply_settings();
    read_idle_minutes();
    build_function_keys();
    EXPECT_GE(last_menu_line, 0);
    EXPECT_LT(last_menu_line, MAX_MENU_LINES);
    const ShellSettings& s = shell_settings;
    EXPECT_LE(s.topmenu_x + s.topmenu_width + 3, 80);
    EXPECT_LE(s.topmenu_y + s.topmenu_rows + 3, 25);
    EXPECT_GE(s.memo_count, 0);
    EXPECT_LE(s.memo_count, 5);
    int last = build_top_menu(s.topmenu_width);
    EXPECT_LT(last, MAX_TOP_ITEMS);
    for (int i = 0; i <= last; ++i) EXPECT_LE(build_sub_menu(i, s.submenu_width), MAX_SUB_ITEMS - 1);
}

TEST(MenuText, Routines) {
    struct Case {
        const char* in;
        const char* cut;
        const char* stripped;
        const char* trimmed;
    } cases[] = {
        {"CD \\WP ;; go\n", "CD \\WP ", "CD \\WP ;; go", "CD \\WP ;; go"},
        {"\n", "\n", "\n", "\n"},  // byte 0 is never looked at
        {"a\n\n", "a\n\n", "a\n", "a"},
        {"x \t\n", "x \t\n", "x \t", "x"},
        {";;", "", ";;", ";;"},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.in);
        cut_comment(buf);
        EXPECT_STREQ(buf, c.cut) << c.in;
        std::strcpy(buf, c.in);
        strip_line_end(buf);
        EXPECT_STREQ(buf, c.stripped) << c.in;
        std::strcpy(buf, c.in);
        trim_trailing_blanks(buf);
        EXPECT_STREQ(buf, c.trimmed) << c.in;
    }
    EXPECT_EQ(read_number("  -12x"), -12);
    EXPECT_EQ(read_number("+7"), 7);
    EXPECT_EQ(read_number(" \t\n\r\v\f-7"), -7);
    EXPECT_EQ(read_number("x1"), 0);
    EXPECT_EQ(read_number("65537"), 1);  // 16 bits wide
}

}  // namespace
