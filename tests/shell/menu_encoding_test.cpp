// Menu data, memo and colour files as a Linux user writes them: the same menu in UTF-8,
// UTF-8 with a byte-order mark and Shift-JIS gives the same screen and batch file; what
// is not UTF-8 stays Shift-JIS; characters without a Shift-JIS form show as 〓; lines
// are counted and cut as the file's author sees them; a NUL ends a command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "shell/menu_data.h"
#include "shell/startup.h"
#include "ui/colour_model.h"
#include "ui/settings.h"
#include "shell_support.h"

using namespace k8test;

namespace {

// The first value is also the first pass of the comparison test, which takes its results as the
// reference. A SCOPED_TRACE shows the form as its number, 0 to 2.
enum Form { SHIFT_JIS_CRLF, UTF8_LF, UTF8_BOM_CRLF };

// Takes lines that end in a bare LF and returns the bytes of the whole file. The CR is added
// before the conversion, so two of the forms share the same CRLF text and differ only in encoding,
// while UTF8_LF passes the input through untouched.
std::string in_form(const std::string& utf8_lines, Form form) {
    std::string crlf;
    for (char c : utf8_lines) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    switch (form) {
    case SHIFT_JIS_CRLF: return utf8_to_sjis(crlf);
    case UTF8_LF: return utf8_lines;
    case UTF8_BOM_CRLF: return "\xEF\xBB\xBF" + crlf;
    }
    // Reached only by a value outside the enum; each of the three forms has returned by now.
    return "";
}

// Kept as UTF-8 with LF; in_form makes the other forms from it. The ";;" comment after the first
// command also checks that a comment is cut at the right byte in each encoding.
const char* const MENU =
    "D;日本語のメニュー　Linux\n"
    "G;(2,3,10,30,   ★トップ★)\n"
    "I;(50,3,4,26,MEMO1.TXT)\n"
    "N;1\n"
    "t;ファイル操作\n"
    "s;日本語の名前で作る\n"
    "touch 日本語.txt ;; 全角の名前\n"
    "s;二つ目\n"
    "echo ～①\n";
const char* const MEMO = "今日の予定\n\t10:00 打ち合わせ\n";

TEST(MenuEncoding, TheSameMenuInEveryFormGivesTheSameScreenAndBatchFile) {
    std::string first_screen, first_attr, first_batch;
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    for (Form form : {SHIFT_JIS_CRLF, UTF8_LF, UTF8_BOM_CRLF}) {
        SCOPED_TRACE(form);
        write_file(dir + "/K8MENU.DAT", in_form(MENU, form));
        write_file(dir + "/MEMO1.TXT", in_form(MEMO, form));
        // The first RETURN opens the sub-menu, SNAP writes sub.txt and sub.attr, and the second
        // RETURN runs the entry. The clock is fixed so that no time shown can differ between the
        // three runs.
        RunResult r = run_k8menu(dir, "RETURN SNAP sub RETURN", {"K8_CLOCK=2026-04-01 09:00:00"});
        EXPECT_EQ(r.code, EXIT_RUN_BATCH) << r.err;
        const std::string screen = read_file(dir + "/sub.txt");
        const std::string attr = read_file(dir + "/sub.attr");
        const std::string batch = read_file(dir + "/K8TEMP.BAT");
        EXPECT_THAT(screen, testing::HasSubstr("日本語のメニュー"));
        EXPECT_THAT(screen, testing::HasSubstr("日本語の名前で作る"));
        EXPECT_THAT(screen, testing::HasSubstr("今日の予定"));
        // Only the first line of the batch is compared. The blank before ";;" stays, since the
        // comment is cut from the semicolons on. Without any line end, find gives npos, npos + 1
        // wraps to 0 and the comparison fails on an empty string.
        EXPECT_EQ(batch.substr(0, batch.find('\n') + 1), utf8_to_sjis("touch 日本語.txt \r\n"));
        if (form == SHIFT_JIS_CRLF) {
            first_screen = screen;
            first_attr = attr;
            first_batch = batch;
        } else {
            EXPECT_EQ(screen, first_screen);
            EXPECT_EQ(attr, first_attr);
            EXPECT_EQ(batch, first_batch);
        }
    }
    remove_tree(dir);
}

TEST(MenuEncoding, TheExampleOfTheDocumentationLoadsAsDescribed) {
    const std::string page = read_file(K8_SOURCE_DIR "/docs/menu-file.md");
    // The pattern takes the code block that opens with a comment line, not just the first block of
    // the page. start + 3 steps over the opening fence to find the closing one, and start + 4 also
    // skips the line end after it.
    const size_t start = page.find("```\n/*");
    ASSERT_NE(start, std::string::npos);
    const size_t end = page.find("```", start + 3);
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    write_file(dir + "/K8MENU.DAT", page.substr(start + 4, end - start - 4));
    write_file(dir + "/TODAY.TXT", "歯医者 15:00\n");
    ASSERT_EQ(mkdir((dir + "/TMP").c_str(), 0700), 0);  // its A; line names C:\TMP\.
    RunResult r = run_k8menu(dir, "SNAP top RETURN DOWN RETURN \"x\" RETURN", {"K8_DRIVES=C=" + dir});
    EXPECT_EQ(r.code, EXIT_RUN_BATCH) << r.err;
    const std::string screen = read_file(dir + "/top.txt");
    for (const char* shown : {"私のパソコン", "メインメニュー", "ファイル", "システム", "日付", "歯医者 15:00"})
        EXPECT_THAT(screen, testing::HasSubstr(shown));
    // The typed x ends up between the asterisks of the find command. The lines after the commands
    // go back to the root of C: and call K8.
    EXPECT_EQ(read_file(dir + "/TMP/K8TEMP.BAT"), "find . -iname \"*x*\" \r\nsh -c \"read x\"\r\nC:\r\nCD \\\r\nK8\r\n");
    remove_tree(dir);
}

class MenuFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        start_shell();
    }
    void TearDown() override {
        free_menu_data();
        restore_screen();
        remove_tree(dir);
    }
    // Only reads and splits the file: settings and menus are not built, so a test that needs a
    // table calls its build routine itself. Each call overwrites the same file.
    MenuReadResult read(const std::string& bytes) {
        write_file(dir + "/K8MENU.DAT", bytes);
        copy_text(shell_settings.menu_file, sizeof shell_settings.menu_file, dos_path(dir + "/K8MENU.DAT").c_str());
        return read_menu_lines();
    }
    // last_menu_line is an index, not a count, hence the <=; at -1 the result is empty.
    std::vector<std::string> stored() {
        std::vector<std::string> lines;
        for (int i = 0; i <= last_menu_line; ++i) lines.push_back(menu_lines[i].text);
        return lines;
    }
    std::string dir;
};

// The choice of encoding is made for the whole file: one invalid sequence, even after a valid
// UTF-8 line, leaves all of it as bytes. ED A0 80 would be the surrogate U+D800 and C0 AF a
// two-byte "/", both forbidden in UTF-8. Plain ASCII is reported as Shift-JIS too.
TEST_F(MenuFile, WhatIsNotUnicodeIsReadAsItsBytes) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"ASCII only", "t;Tools\r\nls\r\n"},
        {"Shift-JIS", utf8_to_sjis("t;道具\r\nls\r\n")},
        {"invalid after valid sequences", "t;道具\r\n" + utf8_to_sjis("s;道具\r\n")},
        {"lone surrogate", "t;\xED\xA0\x80\r\n"},
        {"overlong", "t;\xC0\xAF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(c.bytes), MENU_READ_OK);
        std::string joined;
        for (const std::string& line : stored()) joined += line;
        std::string expected;
        // Stored lines end in LF alone, so the CRs are left out of the expected bytes.
        for (char b : c.bytes)
            if (b != '\r') expected += b;
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(menu_file_conversion.encoding, TEXT_SHIFT_JIS);
    }
}

TEST_F(MenuFile, CharactersWithoutAShiftJisFormShowAsGetaAndTheirLinesAreNamed) {
    ASSERT_EQ(read("/* 😀 in a comment */\nt;Tools 😀\ns;é\nls\n"), MENU_READ_OK);
    EXPECT_EQ(menu_file_conversion.encoding, TEXT_UTF8);
    EXPECT_THAT(menu_file_conversion.unmappable_lines, testing::ElementsAre(1, 2, 3));
    build_top_menu(10);
    // Six bytes of "Tools ", two of 〓 (81 AC) and two blanks fill the width of 10.
    EXPECT_EQ(std::string(top_items[0].text), "Tools \x81\xAC  ");
    EXPECT_EQ(std::string(menu_lines[1].text), "s;\x81\xAC\n");
}

TEST_F(MenuFile, LimitsCountLinesAndCutAtCharacters) {
    // A byte-order mark alone is an empty menu.
    EXPECT_EQ(read("\xEF\xBB\xBF"), MENU_READ_OK);
    EXPECT_EQ(last_menu_line, -1);

    // 3,600 lines of UTF-8: the table takes 3,500 of them, counted as lines, not bytes.
    std::string big;
    for (int i = 0; i < 3600; ++i) big += "echo 行" + std::to_string(i) + "\n";
    EXPECT_EQ(read(big), MENU_READ_TABLE_FULL);
    EXPECT_EQ(last_menu_line, MAX_MENU_LINES - 1);
    // Each line fits one record, so line i is at index i and the last one kept is 3499.
    EXPECT_EQ(std::string(menu_lines[3499].text), utf8_to_sjis("echo 行3499\n"));

    // A line that is longer than a record once converted is cut before the character
    // that would not fit whole; the rest is the next line, as in a Shift-JIS file.
    std::string long_line = "s;";
    // Converted, the line has 2 + 70 * 2 = 142 bytes. A record holds 127, but 62 characters end at
    // byte 126 and the 63rd would need byte 128, so 8 characters go to the next record.
    for (int i = 0; i < 70; ++i) long_line += "漢";
    ASSERT_EQ(read(long_line + "\nls\n"), MENU_READ_OK);
    ASSERT_EQ(last_menu_line, 2);
    std::string first = "s;";
    for (int i = 0; i < 62; ++i) first += "漢";
    EXPECT_EQ(std::string(menu_lines[0].text), utf8_to_sjis(first));
    EXPECT_EQ(std::string(menu_lines[1].text), utf8_to_sjis("漢漢漢漢漢漢漢漢\n"));
    // The second half counts as a line of its own, so the numbers after a split run ahead of the
    // file.
    EXPECT_EQ(menu_lines[1].line_number, 2);
}

TEST_F(MenuFile, ANulEndsACommandLineWithoutJoiningTheNext) {
    // The length of 27 is given because a string built from the literal alone would stop at the
    // NUL. What follows the NUL, "ho x", is dropped up to the line end.
    ASSERT_EQ(read(std::string("t;T\r\ns;S\r\nec\0ho x\r\nSET A=\r\n", 27)), MENU_READ_OK);
    EXPECT_THAT(stored(), testing::ElementsAre("t;T\n", "s;S\n", "ec\n", "SET A=\n"));
}

TEST_F(MenuFile, AColourFileInUnicodeWithAByteOrderMarkIsRead) {
    // The literal is split because a hex escape takes in every hex digit after it: "\xBF3" would
    // be a single escape.
    std::string colours = "\xEF\xBB\xBF" "3\r\n4\r\n6\r\n";
    for (int i = 0; i < PALETTE_SIZE; ++i) colours += std::to_string(i % 16) + ",1,2\r\n";
    write_file(dir + "/K8MENU.COL", colours);
    ASSERT_EQ(load_colour_file(dos_path(dir + "/K8MENU.COL").c_str(), 1), 0);
    EXPECT_EQ(colour_settings.normal_text_colour, 3);
    EXPECT_EQ(colour_settings.cursor_text_colour, 4);
    // Entry 5 was written as "5,1,2": red is the first number and blue the last.
    EXPECT_EQ(colour_settings.palette[5].red, 5);
    EXPECT_EQ(colour_settings.palette[5].blue, 2);
}

}  // namespace
