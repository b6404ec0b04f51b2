// The built k8menu under the headless driver: the menus walked by key scripts and
// checked in their screen dumps (text, attributes, graphics), the quit paths, the idle
// action on the minute rule, and start-ups over bad or oversized files.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/text_screen.h"
#include "shell_support.h"

using namespace k8test;

namespace {

const char* const FAREWELL = "至高のメニュー「翔嶺」を終了しました。";
const char* const JOKE_FAREWELL = "ぬぅ銀次め！　またしても････";

// Top window at (2,3), 4 rows, 30 wide, 6 items; sub-menu window at (10,6), 3 rows.
std::vector<std::string> nav_menu() {
    std::vector<std::string> lines = {
        "/* navigation fixture */",
        "D;ヘッダ試験",
        "G;(2,3,4,30, TOPTITLE)",
        "H;(10,6,3,30, SUBTITLE)",
        "k;Dir",
        "DIR",
        "t;ITEM1",
    };
    for (int i = 1; i <= 5; ++i) {
        lines.push_back("s;SUB" + std::to_string(i));
        lines.push_back("ECHO " + std::to_string(i));
    }
    for (const char* l : {"t;ITEM2", "t;ITEM3", "s;ONLY1", "s;ONLY2", "t;ITEM4", "t;ITEM5", "t;ITEM6"})
        lines.push_back(l);
    return lines;
}

int attr_of(TextColour colour) { return colour_to_attribute(colour) & 0xFF; }

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_tree(dir); }
    RunResult run(const std::vector<std::string>& menu, const std::string& keys,
            const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {}) {
        write_sjis_lines(dir + "/K8MENU.DAT", menu);
        return run_k8menu(dir, keys, env, args);
    }
    Dump dump(const std::string& name) {
        Dump d = read_dump(dir, name);
        EXPECT_TRUE(d.ok) << name;
        return d;
    }
    // The rows of the top window's item area, as text.
    std::vector<std::string> top_rows(const Dump& d) {
        std::vector<std::string> rows;
        for (int r = 0; r < 4; ++r) rows.push_back(cells(d, 6 + r, 4, 5));
        return rows;
    }
    std::string dir;
};

TEST_F(Navigation, WalkIntoASubMenuAndQuit) {
    RunResult r = run(nav_menu(), "DOWN DOWN RETURN SNAP sub WAIT 1 SNAP tick ESC ESC WAIT 60 N SNAP minute ESC Y", {"K8_CLOCK=2024-07-03 09:05:03"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find(FAREWELL), std::string::npos) << r.out;
    Dump d = dump("sub");
    // Header, date and clock on row 1, on their cells.
    EXPECT_EQ(cells(d, 1, 16, 10), "ヘッダ試験");
    EXPECT_EQ(cells(d, 1, 60, 10), "2024-07-03");
    EXPECT_EQ(cells(d, 1, 72, 8), "09:05:03");
    // A second later only the seconds change; a minute spent at the quit question
    // (no clock there) changes only the minutes.
    EXPECT_EQ(cells(dump("tick"), 1, 72, 8), "09:05:04");
    EXPECT_EQ(cells(dump("minute"), 1, 72, 8), "09:06:04");
    for (int col : {59, 70, 71, 80}) EXPECT_EQ(attr_at(d, 1, col), 0xE1) << col;
    // Function-key line: the k label in green.
    EXPECT_EQ(cells(d, 25, 5, 3), "Dir");
    EXPECT_EQ(attr_at(d, 25, 1), 0x81);
    // Top window: title, the third item selected, the more-below mark only.
    EXPECT_EQ(cells(d, 4, 4, 9), " TOPTITLE");
    EXPECT_EQ(cells(d, 8, 4, 5), "ITEM3");
    EXPECT_EQ(attr_at(d, 8, 5), attr_of(5 | 0x20));
    EXPECT_EQ(attr_at(d, 7, 5), attr_of(7));
    EXPECT_EQ(cells(d, 4, 30, 2), "↓");
    EXPECT_EQ(attr_at(d, 4, 30), attr_of(4));
    EXPECT_EQ(cells(d, 4, 32, 2), "　");
    // Sub-menu window of two items under three rows: it shrinks, no marks.
    EXPECT_EQ(cells(d, 7, 12, 9), " SUBTITLE");
    EXPECT_EQ(cells(d, 9, 12, 5), "ONLY1");
    EXPECT_EQ(cells(d, 10, 12, 5), "ONLY2");
    EXPECT_EQ(attr_at(d, 9, 12), attr_of(5 | 0x20));
    EXPECT_EQ(attr_at(d, 9, 41), attr_of(5 | 0x20));
    EXPECT_EQ(attr_at(d, 10, 12), attr_of(7));
    EXPECT_EQ(cells(d, 7, 38, 2), "　");
    EXPECT_EQ(cells(d, 7, 40, 2), "　");
    // Frames: header strip, main frame, top window item area, sub-menu title bar and
    // item area; the shrunk sub window ends after its two rows.
    EXPECT_EQ(pixel(d, 300, 8), 6);
    EXPECT_EQ(pixel(d, 600, 300), 1);
    EXPECT_EQ(pixel(d, 40, 100), 7);
    EXPECT_EQ(pixel(d, 150, 104), 9);
    EXPECT_EQ(pixel(d, 150, 150), 8);
    EXPECT_NE(pixel(d, 150, 178), 8);
}

TEST_F(Navigation, WrapAroundBothWaysAndScrollingWithTheMarks) {
    RunResult r = run(nav_menu(), "UP SNAP up DOWN SNAP down DOWN DOWN DOWN DOWN SNAP scrolled "
                            "RETURN DOWN SNAP nosub LEFT SNAP back ESC Y");
    EXPECT_EQ(r.code, 1) << r.err;
    Dump up = dump("up");  // last item, on the bottom row
    EXPECT_EQ(top_rows(up), (std::vector<std::string>{"ITEM3", "ITEM4", "ITEM5", "ITEM6"}));
    EXPECT_EQ(attr_at(up, 9, 4), attr_of(5 | 0x20));
    EXPECT_EQ(attr_at(up, 6, 4), attr_of(7));
    EXPECT_EQ(cells(up, 4, 32, 2), "↑");
    EXPECT_EQ(cells(up, 4, 30, 2), "　");
    Dump down = dump("down");  // back to the first, on the top row
    EXPECT_EQ(top_rows(down), (std::vector<std::string>{"ITEM1", "ITEM2", "ITEM3", "ITEM4"}));
    EXPECT_EQ(attr_at(down, 6, 4), attr_of(5 | 0x20));
    EXPECT_EQ(attr_at(down, 9, 4), attr_of(7));
    EXPECT_EQ(cells(down, 4, 30, 2), "↓");
    EXPECT_EQ(cells(down, 4, 32, 2), "　");
    Dump scrolled = dump("scrolled");  // one line down past the bottom row
    EXPECT_EQ(top_rows(scrolled), (std::vector<std::string>{"ITEM2", "ITEM3", "ITEM4", "ITEM5"}));
    EXPECT_EQ(attr_at(scrolled, 9, 4), attr_of(5 | 0x20));
    EXPECT_EQ(attr_at(scrolled, 8, 4), attr_of(7));
    EXPECT_EQ(cells(scrolled, 4, 30, 2), "↓");
    EXPECT_EQ(cells(scrolled, 4, 32, 2), "↑");
    Dump nosub = dump("nosub");  // ITEM5 has no sub-menu: RETURN beeps and stays
    EXPECT_EQ(top_rows(nosub), (std::vector<std::string>{"ITEM3", "ITEM4", "ITEM5", "ITEM6"}));
    EXPECT_EQ(nosub.rows[6].find("SUBTITLE"), std::string::npos);
    Dump back = dump("back");  // LEFT does nothing in the top window
    EXPECT_EQ(attr_at(back, 9, 4), attr_of(5 | 0x20));
}

TEST_F(Navigation, SubMenuScrollsAndLeftGoesBackToTheTopWindow) {
    RunResult r = run(nav_menu(), "RETURN DOWN DOWN DOWN SNAP sub UP UP UP UP SNAP wrapped LEFT SNAP top ESC Y");
    EXPECT_EQ(r.code, 1) << r.err;
    Dump sub = dump("sub");
    EXPECT_EQ(cells(sub, 9, 12, 4), "SUB2");
    EXPECT_EQ(cells(sub, 11, 12, 4), "SUB4");
    EXPECT_EQ(attr_at(sub, 11, 12), attr_of(5 | 0x20));
    EXPECT_EQ(cells(sub, 7, 38, 2), "↓");
    EXPECT_EQ(cells(sub, 7, 40, 2), "↑");
    Dump wrapped = dump("wrapped");  // up from the first item: the last, on the bottom row
    EXPECT_EQ(cells(wrapped, 9, 12, 4), "SUB3");
    EXPECT_EQ(cells(wrapped, 11, 12, 4), "SUB5");
    EXPECT_EQ(attr_at(wrapped, 11, 12), attr_of(5 | 0x20));
    Dump top = dump("top");  // the top window drawn again over the sub-menu's
    EXPECT_EQ(cells(top, 7, 4, 5), "ITEM2");
    EXPECT_EQ(attr_at(top, 6, 4), attr_of(5 | 0x20));
    // What the sub-menu window showed outside the top window stays until a full redraw.
    EXPECT_EQ(cells(top, 11, 12, 4), "SUB5");
}

TEST_F(Navigation, FunctionKeyLineFollowsShiftAndCtrl) {
    RunResult r = run(nav_menu(), "+SHIFT SNAP shift -SHIFT +CTRL SNAP ctrl -CTRL SNAP plain ESC Y");
    EXPECT_EQ(r.code, 1) << r.err;
    Dump shift = dump("shift");
    EXPECT_EQ(attr_at(shift, 25, 40), 0xA1);
    EXPECT_EQ(shift.rows[24].find_first_not_of(' '), std::string::npos);
    Dump ctrl = dump("ctrl");
    EXPECT_EQ(attr_at(ctrl, 25, 40), 0xC1);
    EXPECT_EQ(cells(ctrl, 25, 5, 6), "Editor");
    EXPECT_EQ(cells(ctrl, 25, 71, 3), "ﾛｶﾝ");
    Dump plain = dump("plain");
    EXPECT_EQ(attr_at(plain, 25, 40), 0x81);
    EXPECT_EQ(cells(plain, 25, 5, 3), "Dir");
}

TEST_F(Navigation, QuitPaths) {
    struct Case {
        const char* name;
        bool joke;
        std::vector<std::string> args;
        std::string keys;
        const char* question;  // shown on row 12 of the dump "q", or nullptr
    } cases[] = {
        {"question, no, then yes", false, {}, "ESC SNAP q N SNAP after ESC RETURN", "翔嶺を終了しますか？[Y]/N"},
        {"mocking wording", true, {}, "ESC SNAP q ESC SNAP after ESC Y", "やめると言うのか？[Y]/N"},
        {"SHIFT+ESC", false, {}, "+SHIFT ESC", nullptr},
        {"-QON", false, {"-qon"}, "ESC", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> menu = nav_menu();
        if (c.joke) menu.push_back("O;1");
        RunResult r = run(menu, c.keys, {}, c.args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.out.find(c.joke ? JOKE_FAREWELL : FAREWELL), std::string::npos) << r.out;
        if (!c.question) continue;
        Dump q = dump("q");
        EXPECT_NE(q.rows[11].find(c.question), std::string::npos) << q.rows[11];
        Dump after = dump("after");  // the shell runs on, redrawn
        EXPECT_EQ(after.rows[11].find(c.question), std::string::npos);
        EXPECT_EQ(cells(after, 6, 4, 5), "ITEM1");
        std::filesystem::remove(dir + "/q.txt");
        std::filesystem::remove(dir + "/after.txt");
    }
}

TEST_F(Navigation, DotScreenAfterTheIdleMinutes) {
    std::vector<std::string> menu = nav_menu();
    menu.push_back("E;5");
    menu.push_back("F;0");
    // The wait starts at minute 57; the idle action is due at minute 2, not before.
    RunResult r = run(menu, "WAIT 260 SNAP early WAIT 20 SNAP dots WAIT 5 SNAP later RETURN SNAP back ESC Y",
                {"K8_CLOCK=2024-07-03 09:57:30"});
    EXPECT_EQ(r.code, 1) << r.err;
    Dump early = dump("early");
    EXPECT_EQ(cells(early, 6, 4, 5), "ITEM1");
    EXPECT_EQ(cells(early, 1, 72, 5), "10:01");
    Dump dots = dump("dots");
    for (int row = 2; row <= 24; ++row)
        EXPECT_EQ(dots.rows[row - 1].find_first_not_of(' '), std::string::npos) << row;
    int lit = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) lit += pixel(dots, x, y) > 0;
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 200);
    // Each dot is a square of two by two pixels; nearly every lit pixel lies in one (a
    // later dot of colour 0, or the edge, may take a corner off).
    int in_square = 0;
    auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < 640 && y < 400 && pixel(dots, x, y) > 0; };
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            if (!on(x, y)) continue;
            bool square = false;
            for (int dy = -1; dy <= 0; ++dy)
                for (int dx = -1; dx <= 0; ++dx)
                    square = square || (on(x + dx, y + dy) && on(x + dx + 1, y + dy) && on(x + dx, y + dy + 1) &&
                                        on(x + dx + 1, y + dy + 1));
            in_square += square;
        }
    EXPECT_GE(in_square * 10, lit * 8);
    // The dots drift: a few steps later each one stands the same number of steps up and
    // twice as far to the left (a handful may be covered by new dots).
    const Dump later = dump("later");
    int best = 0, best_shift = 0;
    for (int k = 0; k <= 10; ++k) {
        int same = 0;
        for (int y = k; y < 400; ++y)
            for (int x = 2 * k; x < 640; ++x)
                same += pixel(dots, x, y) > 0 && pixel(later, x - 2 * k, y - k) == pixel(dots, x, y);
        if (same > best) best = same, best_shift = k;
    }
    EXPECT_GE(best_shift, 1);
    EXPECT_GE(best * 10, lit * 8);
    Dump back = dump("back");  // the key only ended the dot screen
    EXPECT_EQ(cells(back, 6, 4, 5), "ITEM1");
    EXPECT_EQ(attr_at(back, 6, 4), attr_of(5 | 0x20));
    EXPECT_EQ(pixel(back, 600, 300), 1);
}

// Without COMSPEC the interpreter is /bin/sh, as MS-DOS always has one.
TEST_F(Navigation, IdleCommandRunsThroughTheInterpreter) {
    std::vector<std::string> menu = nav_menu();
    menu.push_back("E;1");
    menu.push_back("F;echo idle>IDLE.OUT");
    for (const char* comspec : {"COMSPEC=/bin/sh", "K8_UNUSED=1"}) {
        SCOPED_TRACE(comspec);
        std::filesystem::remove(dir + "/IDLE.OUT");
        RunResult r = run(menu, "WAIT 50 WAIT 20 SNAP back ESC Y", {"K8_CLOCK=2024-07-03 23:59:30", comspec});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(read_file(dir + "/IDLE.OUT"), "idle\n");
        Dump back = dump("back");
        EXPECT_EQ(cells(back, 4, 4, 9), " TOPTITLE");
        EXPECT_EQ(cells(back, 1, 60, 10), "2024-07-04");
    }
}

// The idle action from the sub-menu brings the whole main screen back, memo windows and
// all, with the top window.
TEST_F(Navigation, IdleActionInTheSubMenuRedrawsTheMainScreen) {
    write_sjis_lines(dir + "/MEMO1.TXT", {"memo text"});
    std::vector<std::string> menu = nav_menu();
    for (const std::string& l : {std::string("E;1"), std::string("F;echo idle>IDLE.OUT"), std::string("N;1"),
                                 "I;(40,14,1,20," + dos_path(dir) + "\\MEMO1.TXT)"})
        menu.push_back(l);
    RunResult r = run(menu, "RETURN WAIT 50 WAIT 20 SNAP back ESC Y", {"K8_CLOCK=2024-07-03 23:59:30", "COMSPEC=/bin/sh"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(read_file(dir + "/IDLE.OUT"), "idle\n");
    Dump back = dump("back");
    EXPECT_EQ(cells(back, 15, 42, 9), "memo text");
    EXPECT_EQ(cells(back, 4, 4, 9), " TOPTITLE");
}

// A tool's output and the pause prompt after it go to the same host screen, where the
// key is waited for; the shell's screen shows neither and comes back with the menu.
// Without pause the menu comes back at once.
TEST_F(Navigation, ToolOutputAndPausePromptShareTheHostScreen) {
    const std::string PROMPT = "*** HIT ANY KEY !! ***\n";
    for (const char* pause : {"P;1", "P;0"}) {
        SCOPED_TRACE(pause);
        std::vector<std::string> menu = nav_menu();
        menu.push_back(pause);
        menu.push_back("S;echo TOOL-OUTPUT");
        const bool pausing = pause[2] == '1';
        RunResult r = run(menu, pausing ? "C-F3 SNAP paused SPACE SNAP back ESC Y" : "C-F3 SNAP back ESC Y",
                          {"COMSPEC=/bin/sh", "K8_CLOCK=2024-07-03 09:05:03"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.out.find("TOOL-OUTPUT\n" + (pausing ? PROMPT : std::string())), 0u) << r.out;
        EXPECT_EQ(r.out.find(PROMPT) != std::string::npos, pausing) << r.out;
        if (pausing) {
            for (const std::string& row : dump("paused").rows) EXPECT_EQ(row.find("HIT ANY KEY"), std::string::npos) << row;
        }
        EXPECT_EQ(cells(dump("back"), 4, 4, 9), " TOPTITLE");
    }
}

// nav_menu with 20 function-key entries (f.1 is Dir, f.n then runs "ECHO Kn"), the
// editor and file tool, six tools that append their letter to TOOL.OUT, and memo 3.
std::vector<std::string> key_menu(const std::string& dir) {
    std::vector<std::string> menu = nav_menu();
    for (int n = 2; n <= 20; ++n) {
        menu.push_back("k;K" + std::to_string(n));
        menu.push_back("ECHO K" + std::to_string(n));
    }
    for (const char* l : {"Q;MIFES", "R;FILER", "N;0"}) menu.push_back(l);
    for (char tool = 'S'; tool <= 'X'; ++tool) menu.push_back(std::string(1, tool) + ";echo " + tool + ">>TOOL.OUT");
    menu.push_back("K;(50,14,2,20," + dos_path(dir) + "\\MEMO3.TXT)");
    return menu;
}

// Every key of the two windows reaches its action. The keys that leave the menus write
// the batch file and end with 99; each is pressed in the top window and again in the
// sub-menu window (opened with RETURN), except those that differ between the two.
TEST_F(Navigation, KeysReachTheirActions) {
    struct Case {
        const char* keys;
        const char* batch_start;
        bool in_sub_too;
    } cases[] = {
        {"F1", "DIR\r\nC:\r\n", true},
        {"F10", "ECHO K10\r\nC:\r\n", true},
        {"S-F1", "ECHO K11\r\nC:\r\n", true},
        {"S-F10", "ECHO K20\r\nC:\r\n", true},
        {"F", "FILER\r\nC:\r\n", true},
        {"C-F2", "FILER\r\nC:\r\n", true},
        {"C-F1", "MIFES\r\nC:\r\n", true},
        {"C-F10 \"ls\" RETURN", "set WORK=\r\nset RKAN_ENV= -w%WORK%\r\nROKAN -K8  ls\r\n", true},
        {"E", "MIFES K8MENU.DAT+1\r\n", false},
        {"DOWN DOWN RETURN E", "MIFES K8MENU.DAT+20\r\n", false},  // the line of ONLY1
        {"RETURN DOWN RETURN", "ECHO 2\r\nC:\r\nCD \\", false},
        {"RIGHT RETURN", "ECHO 1\r\nC:\r\n", false},
    };
    const std::vector<std::string> menu = key_menu(dir);
    for (const Case& c : cases) {
        for (const std::string prefix : {"", "RETURN "}) {
            if (!prefix.empty() && !c.in_sub_too) continue;
            const std::string keys = prefix + c.keys;
            SCOPED_TRACE(keys);
            std::filesystem::remove(dir + "/K8TEMP.BAT");
            RunResult r = run(menu, keys);
            EXPECT_EQ(r.code, 99) << r.err;
            const std::string batch = read_file(dir + "/K8TEMP.BAT");
            EXPECT_EQ(batch.rfind(c.batch_start, 0), 0u) << batch;
        }
    }
}

// The keys that come back to the menus: the six tools, the help screen, a memo window
// on its key (which leaves the sub-menu), and CTRL+f.9, which does nothing.
TEST_F(Navigation, KeysThatComeBackReachTheirActions) {
    write_sjis_lines(dir + "/MEMO3.TXT", {"third memo"});
    const std::vector<std::string> menu = key_menu(dir);
    for (const std::string prefix : {"", "RETURN "}) {
        SCOPED_TRACE(prefix.empty() ? "top window" : "sub-menu window");
        std::filesystem::remove(dir + "/TOOL.OUT");
        std::string keys;
        for (int n = 3; n <= 8; ++n) keys += prefix + "C-F" + std::to_string(n) + " ";
        keys += prefix + "SNAP before C-F9 SNAP after H SNAP help RETURN " + prefix + "3 DOWN SNAP memo +SHIFT ESC";
        RunResult r = run(menu, keys, {"COMSPEC=/bin/sh", "K8_CLOCK=2024-07-03 09:05:03"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(read_file(dir + "/TOOL.OUT"), "S\nT\nU\nV\nW\nX\n");
        EXPECT_EQ(dump("after").rows, dump("before").rows);
        EXPECT_EQ(cells(dump("help"), 6, 6, 23), "●「翔嶺」 Version 1.02");
        const Dump memo = dump("memo");
        EXPECT_EQ(cells(memo, 15, 52, 10), "third memo");
        // DOWN after the memo moved the top window's bar: the sub-menu was left.
        EXPECT_EQ(attr_at(memo, 7, 4), attr_of(5 | 0x20));
    }
}

// A Japanese menu data file named on the command line, typed in UTF-8 or given in
// Shift-JIS as a batch file would: its letters are raised, its double-byte characters
// kept ("ニ" ends in the byte of "j").
TEST_F(Navigation, JapaneseMenuFileNameOnTheCommandLine) {
    write_sjis_lines(dir + "/メニュー.DAT", {"G;(2,3,4,30, TOPTITLE)", "t;JAPANESE"});
    const std::string sjis_name = "\x83\x81\x83\x6A\x83\x85\x81\x5B.dat";
    for (const std::string& arg : {std::string("-fメニュー.dat"), "-f" + sjis_name}) {
        SCOPED_TRACE(arg);
        RunResult r = run_k8menu(dir, "SNAP m +SHIFT ESC", {}, {arg});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.out.find("データファイル"), std::string::npos) << r.out;
        EXPECT_EQ(cells(dump("m"), 6, 4, 8), "JAPANESE");
    }
}

// A start directory deeper than 127 bytes is still the one the batch file goes back to.
TEST_F(Navigation, DeepStartDirectoryIsWhereTheBatchReturns) {
    std::string deep = dir;
    for (int i = 0; i < 16; ++i) deep += "/DIRLEVEL";
    std::filesystem::create_directories(deep);
    write_sjis_lines(deep + "/K8MENU.DAT", {"t;ITEM", "s;SUB", "ECHO"});
    RunResult r = run_k8menu(deep, "RETURN RETURN");
    EXPECT_EQ(r.code, 99) << r.err;
    std::string start_dir = dos_path(deep).substr(2);
    for (char& c : start_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_GT(start_dir.size(), 127u);
    EXPECT_EQ(read_file(deep + "/K8TEMP.BAT"), "ECHO\r\nC:\r\nCD " + start_dir + "\r\nK8\r\n");
}

TEST_F(Navigation, MissingMenuFileIsReportedOnTheConsoleAfterTheScreen) {
    RunResult r = run_k8menu(dir, "");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("データファイルをオープンできません。"), std::string::npos) << r.out;
}

TEST_F(Navigation, OversizedFileIsCutWithAMessageAndTheShellGoesOn) {
    for (int count : {3500, 3600}) {
        SCOPED_TRACE(count);
        std::vector<std::string> menu = {"t;BIG", "s;ONE"};
        while (static_cast<int>(menu.size()) < count) menu.push_back("ECHO " + std::to_string(menu.size()));
        write_sjis_lines(dir + "/K8MENU.DAT", menu);
        RunResult r = run_k8menu(dir, count > 3500 ? "SNAP full RETURN SNAP menu ESC Y" : "SNAP menu ESC Y");
        EXPECT_EQ(r.code, 1) << r.err;
        if (count > 3500) {
            Dump full = dump("full");
            EXPECT_NE(full.rows[11].find("データファイルが大きすぎるため"),
                      std::string::npos);
        }
        Dump menu_dump = dump("menu");
        EXPECT_EQ(menu_dump.rows[11].find("データファイル"), std::string::npos);
        EXPECT_EQ(cells(menu_dump, 6, 4, 3), "BIG");
    }
}

TEST_F(Navigation, GarbageFilesStillStart) {
    std::string garbage;
    unsigned seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += static_cast<char>(seed >> 16);
    }
    write_file(dir + "/K8MENU.DAT", "A;\r\nG;(999,-4,0,0,x)\r\nI;(1,1,99,99999,K8MENU.DAT)\r\nN;1\r\nt;A\r\n" + garbage);
    write_file(dir + "/K8MENU.COL", "abc\r\n12x\r\n,\r\n1\r\n,,,\r\nzz,yy,xx\r\n");
    // With -QON the first ESC in the top window ends the run, wherever RETURN led.
    RunResult r = run_k8menu(dir, "DOWN UP RETURN SNAP g ESC ESC", {}, {"-QON"});
    EXPECT_EQ(r.code, 1) << r.err;
    Dump g = dump("g");
    EXPECT_EQ(g.rows.size(), 25u);
}

}  // namespace
