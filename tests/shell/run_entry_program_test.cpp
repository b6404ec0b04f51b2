// The built k8menu under the headless driver: a chosen entry becomes K8TEMP.BAT and
// exit code 99, and memo windows on the main screen and on their keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "screen/text_screen.h"
#include "shell_support.h"

using namespace k8test;

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        // The start directory as the shell finds it: the DOS form of the run's directory.
        start_dir = dos_path(dir).substr(2);
        for (char& c : start_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    void TearDown() override { remove_tree(dir); }
    std::string dir, start_dir;
};

TEST_F(Program, ChosenEntryWithAParameterBecomesTheBatchFileAndExitCode99) {
    write_sjis_lines(dir + "/K8MENU.DAT", {"A;" + dos_path(dir) + "\\", "t;文書", "s;手紙を書く", "CD \\WP",
                                           "WP #; ;; 手紙"});
    const RunResult run = run_k8menu(dir, "RETURN RETURN \"LETTER.DOC\" RETURN");
    ASSERT_EQ(run.code, 99) << run.err;
    EXPECT_EQ(read_file(dir + "/K8TEMP.BAT"), "CD \\WP\r\nWP LETTER.DOC \r\nC:\r\nCD " + start_dir + "\r\nK8\r\n");
}

// ESC at the parameter prompt runs nothing and brings the whole main screen back: the
// prompt and the sub-menu window go, the memo window under them shows again.
TEST_F(Program, EscapeAtTheParameterPromptRedrawsTheMainScreen) {
    write_sjis_lines(dir + "/ONE.TXT", {"MEMO-TEXT"});
    write_sjis_lines(dir + "/K8MENU.DAT", {"A;" + dos_path(dir) + "\\", "G;(2,3,4,30, TOP)", "H;(10,6,3,30, SUB)",
                                           "I;(40,10,2,30," + dos_path(dir) + "\\ONE.TXT)", "N;1", "t;ITEM",
                                           "s;ENTRY", "WP #;"});
    const RunResult run = run_k8menu(dir, "RETURN RETURN SNAP asked ESC SNAP back +SHIFT ESC");
    ASSERT_EQ(run.code, 1) << run.err;
    const Dump asked = read_dump(dir, "asked"), back = read_dump(dir, "back");
    ASSERT_TRUE(asked.ok && back.ok);
    EXPECT_EQ(cells(asked, 11, 42, 9).find("MEMO-TEXT"), std::string::npos);
    EXPECT_EQ(cells(back, 11, 42, 9), "MEMO-TEXT");
    for (const std::string& row : back.rows) EXPECT_EQ(row.find("ENTRY"), std::string::npos) << row;
    EXPECT_FALSE(std::filesystem::exists(dir + "/K8TEMP.BAT"));
}

TEST_F(Program, LeftoversOfAKilledRunBesideItsFilesGoAtTheNextStart) {
    write_sjis_lines(dir + "/K8MENU.DAT", {"A;" + dos_path(dir) + "\\", "t;T", "s;S", "ECHO"});
    for (const char* name : {".K8TEMP.BAT.a1B2c3", ".K8MENU.COL.Zz09Aa", ".K8MENU.DAT.a1B2c3"})
        write_file(dir + "/" + name, "x");
    const RunResult run = run_k8menu(dir, "ESC Y");
    ASSERT_EQ(run.code, 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/.K8TEMP.BAT.a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/.K8MENU.COL.Zz09Aa"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/.K8MENU.DAT.a1B2c3"));  // not a file it writes
}

TEST_F(Program, MemoWindowsOnTheMainScreenAndOnTheirKeysWithPause) {
    write_sjis_lines(dir + "/ONE.TXT", {"一番目のメモ"});
    write_sjis_lines(dir + "/TWO.TXT", {"二番目\tのメモ"});
    write_sjis_lines(dir + "/K8MENU.DAT",
                     {"G;(2,3,4,30, TOP)", "I;(40,4,2,30," + dos_path(dir) + "\\ONE.TXT)",
                      "J;(40,10,2,30," + dos_path(dir) + "\\TWO.TXT)", "N;1", "P;1", "t;ITEM", "s;SUB", "ECHO"});
    run_k8menu(dir, "SNAP start 2 SNAP shown RETURN SNAP after");
    const Dump start = read_dump(dir, "start"), shown = read_dump(dir, "shown"), after = read_dump(dir, "after");
    ASSERT_TRUE(start.ok && shown.ok && after.ok);
    EXPECT_EQ(cells(start, 5, 42, 12), "一番目のメモ");
    EXPECT_EQ(cells(start, 11, 42, 12).find("二番目"), std::string::npos);
    EXPECT_EQ(cells(shown, 11, 42, 14), "二番目 のメモ");
    EXPECT_EQ(cells(shown, 1, 71, 9), " HIT KEY!");  // the dump drops the row's last blank
    EXPECT_EQ(attr_at(shown, 1, 71), colour_to_attribute(0x23) & 0xFF);  // magenta, reverse
    EXPECT_EQ(cells(after, 1, 71, 10).find("HIT KEY"), std::string::npos);
    // The key after the prompt only removed it: the sub-menu did not open.
    for (const std::string& row : after.rows) EXPECT_EQ(row.find("ＳＵＢ"), std::string::npos) << row;
    EXPECT_EQ(cells(after, 11, 42, 14), "二番目 のメモ");
}

}  // namespace
