// k8's own command line: --check over menus with mistakes, the menu data file looked for
// in the current directory, on PATH and in the user's configuration folder, the
// failures k8 reports itself, and the programs beside k8 found for the entries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Runs the built k8 as a child process on small menus and compares its exit code and its output
// with the expected text. Each test gets a temporary folder that serves as drive C, as HOME and,
// by default, as the current directory. The files a case needs are written there first, then
// run_k8 starts k8 through the shell and leaves the two output streams in out.txt and err.txt. The
// next run overwrites both, so they have to be read before k8 is started again.
class K8Command : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8chkXXXXXX");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { ASSERT_TRUE(test_support::remove_tree(dir)); }
    // where is put straight before the file name and must end with a slash: bin/ gives
    // bin/K8MENU.DAT, while bin alone would give binK8MENU.DAT.
    void write_menu(const std::string& utf8, const std::string& where = "") {
        test_support::write_cp932_crlf(dir + "/" + where + "K8MENU.DAT", utf8);
    }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
    // Runs k8 in dir/sub with a PATH that does not hold the build folder, the home and
    // the configuration folder inside dir; returns its exit code.
    int run_k8(const std::string& args, const std::string& sub = "", const std::string& env = "") {
        // The assignments in env come after the default ones and the last value of a name counts,
        // so a caller can replace PATH or K8_DRIVES. The -u options are applied before the
        // assignments, so a caller can still set XDG_CONFIG_HOME. The output files have full paths
        // because the cd may have gone into sub.
        std::string cmd = "cd '" + dir + "/" + sub + "' && env -u COMSPEC -u XDG_CONFIG_HOME -u VUVIR HOME='" + dir +
                          "' K8_DISPLAY=headless K8_DRIVES='C=" + dir + ",free=1048576' PATH=/usr/bin:/bin " + env +
                          " " K8_BINARY_DIR "/k8 " + args + " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
        // system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only after
        // WIFEXITED. The -1 matches no exit code.
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Makes one level only, so cfg has to come before cfg/k8menu. A failed ASSERT leaves just this
    // helper: the test goes on, marked as failed.
    void mkdir_in(const std::string& name) { ASSERT_EQ(::mkdir((dir + "/" + name).c_str(), 0755), 0); }
};

TEST_F(K8Command, CheckReportsEachMistakeOnItsLine) {
    struct Case {
        std::string menu;
        std::vector<std::string> expected;  // each the text after "K8MENU.DAT:"
    };
    const Case cases[] = {
        {"s;orphan\necho x\nt;Top\n", {"1: a sub-menu item before the first t; line is never shown"}},
        {"t;Top\ndate\n", {"2: a command line that follows no s; or k; line is never run"}},
        {"G;(2,3,30,60,Title)\nH;(0,4,16,40,Title)\nt;Top\n",
         {"1: the top-menu window (2,3,30,60) does not fit the 80 x 25 screen; k8menu uses (2,3,19,49)",
          "2: the sub-menu window (0,4,16,40) does not fit the 80 x 25 screen; k8menu uses (1,4,16,40)"}},
        {"H;4,4,16,40,Title)\n",
         {"1: the byte after H; is skipped whatever it is; write H;(x,y,rows,width,title)",
          "1: H; gives 4 of its five fields (x,y,rows,width,title)",
          "1: the sub-menu window (4,16,40,0) does not fit the 80 x 25 screen; k8menu uses (4,16,6,1)"}},
        {"I;(50,3,8,26,NOMEMO.TXT)\nN;7\nH;(4,4,16,40,Title)\n",
         {"1: the memo file \"NOMEMO.TXT\" does not exist", "2: N; takes 0 to 5; k8menu uses 5",
          "2: N; shows memo windows 1 to 5; no line sets J; K; L; M;"}},
        {"I;(50,3,8,26,)\nt;Top\ndate\n",
         {"1: I; gives 4 of its five fields (x,y,rows,width,file)",
          "3: a command line that follows no s; or k; line is never run"}},
        {"Q;vi\nQ;nano\ne;ed\nx;what\n",
         {"2: Q; is set on line 1 already; this line is skipped", "3: e; is used only with -TON; the line is skipped",
          "4: \"x;\" is no marker k8menu knows; the line is skipped"}},
        // The tools' commands are checked too, the first line of the file among them.
        {"S;nosuchtool\nF;0\nT;echo fine\n",
         {"1: \"nosuchtool\" is neither a batch command, nor a program on PATH, nor a file at that path"}},
        {"A;C:\\NOWHERE\\\n", {"1: the work directory \"C:\\NOWHERE\\\" (@DIR@/NOWHERE) does not exist"}},
        {"A;C:\\TMP\n", {"1: the work directory should end with a backslash: the batch file is \"C:\\TMPK8TEMP.BAT\""}},
        {"A;C:\\SUB\\RUN.BAT\\\n", {"1: the work directory \"C:\\SUB\\RUN.BAT\\\" (@DIR@/SUB/RUN.BAT) is not a directory"}},
        {"E;10\nC;yes\nO; \nD;" + std::string(50, 'h') + "\n",
         {"1: the idle time-out is off: E; takes 1 to 9 minutes (0 turns it off)", "2: C; takes 1 or 0; \"yes\" counts as 0",
          "3: O; takes 1 or 0; \"\" counts as 0", "4: the header text is longer than 49 bytes and is cut there"}},
        {"D;" + std::string(49, 'h') + "\nt;Top\ndate\n", {"3: a command line that follows no s; or k; line is never run"}},
        // A dropped comment still counts as a line; a cut line continues as the next one.
        {"/* note */\nt;Top\ns;Sub\n" + std::string(130, 'x') + "\n",
         {"4: longer than 126 bytes: k8menu cuts it and reads the rest as a line of its own",
          "4: \"" + std::string(127, 'x') + "\" is neither a batch command, nor a program on PATH, nor a file at that path",
          "4: \"xxx\" is neither a batch command, nor a program on PATH, nor a file at that path"}},
        // The CD of one entry holds for its own later lines only.
        {"t;Top\ns;One\nCD \\SUB\nRUN.BAT\ns;Two\nRUN\nCD \\NODIR\nIF ERRORLEVEL 1 nosuchprog\nIF EXIST X echo\n/no/such/prog\n",
         {"6: \"RUN\" is neither a batch command, nor a program on PATH, nor a file at that path",
          "7: CD: no directory \"\\NODIR\"",
          "8: \"nosuchprog\" is neither a batch command, nor a program on PATH, nor a file at that path",
          "9: k8 does not understand this batch line and skips it: \"IF EXIST X echo\"",
          "10: \"/no/such/prog\" is neither a batch command, nor a program on PATH, nor a file at that path"}},
        // A first word found nowhere goes to /bin/sh as written: its operators end the
        // command name, and what sh cannot read is named.
        {"t;Top\ns;One\nY(broken line\nfrob;x\n(frob)\n(ls)\nls|wc\nf() { ls; }\nls)\n(ls\n",
         {"3: \"Y(broken\": /bin/sh cannot run this line: \"(\" after a command name is a syntax error",
          "4: \"frob\" is neither a batch command, nor a program on PATH, nor a file at that path",
          "5: \"frob\" is neither a batch command, nor a program on PATH, nor a file at that path",
          "9: \"ls)\": /bin/sh cannot run this line: \")\" closes nothing",
          "10: \"(ls\": /bin/sh cannot run this line: \"(\" is never closed"}},
        // A drive line is followed too: drive D is the folder SUB.
        {"t;Top\ns;One\nD:\nRUN.BAT\ns;Two\nRUN.BAT\n",
         {"6: \"RUN.BAT\" is neither a batch command, nor a program on PATH, nor a file at that path"}},
        {"t;A top-menu item that is longer than forty bytes, surely\nk;LongLabel\nnosuch\n",
         {"1: the top-menu item is longer than 40 bytes and is cut there",
          "2: the function-key label is longer than 6 bytes and is cut there",
          "3: \"nosuch\" is neither a batch command, nor a program on PATH, nor a file at that path"}},
        // 61 items under one top item, 41 top items, 21 function keys: one line past each
        // limit; the next top item has a count of its own.
        {[] {
             std::string m = "t;T\n";
             for (int i = 0; i < 61; ++i) m += "s;S\n";
             m += "t;U\ns;S\n";
             for (int i = 0; i < 39; ++i) m += "t;U\n";
             for (int i = 0; i < 21; ++i) m += "k;K\n";
             return m;
         }(),
         {"62: only the first 60 items of a sub-menu are shown", "103: only the first 40 top-menu items are shown",
          "124: only the first 20 k; lines are used"}},
    };
    mkdir_in("SUB");
    test_support::write_file(dir + "/SUB/RUN.BAT", "echo run\r\n");
    const std::string drives = "K8_DRIVES='C=" + dir + ";D=" + dir + "/SUB'";
    for (const Case& c : cases) {
        write_menu(c.menu);
        EXPECT_EQ(run_k8("--check", "", drives), 1) << c.menu;
        std::string expected;
        for (std::string line : c.expected) {
            size_t at = line.find("@DIR@");
            if (at != std::string::npos) line.replace(at, 5, dir);
            expected += dir + "/K8MENU.DAT:" + line + "\n";
        }
        EXPECT_EQ(read("out.txt"), expected) << c.menu;
    }
}

TEST_F(K8Command, CheckNamesTheLinesOfCharactersWithNoShiftJisForm) {
    // Written as UTF-8 directly, since write_menu converts to CP932 and the emoji has no code
    // there.
    test_support::write_file(dir + "/K8MENU.DAT", "t;Top\ns;Smile 😀\ndate\n");
    EXPECT_EQ(run_k8("--check"), 1);
    EXPECT_EQ(read("out.txt"), dir + "/K8MENU.DAT:2: a character with no Shift-JIS form; k8menu shows it as a geta mark\n");
}

TEST_F(K8Command, CheckOfASoundMenuSaysNothing) {
    // SORAGO and ROKAN are found beside k8 although PATH does not hold its folder.
    mkdir_in("SUB");
    // This file and the next two are named by lines of the menu below, and a missing one would be
    // reported. RUN.BAT is in SUB only, so its line also depends on the CD before it.
    test_support::write_file(dir + "/SUB/RUN.BAT", "echo run\r\n");
    test_support::write_file(dir + "/MEMO.TXT", "memo\r\n");
    test_support::write_file(dir + "/X.BAT", "echo x\r\n");
    write_menu("/* a menu */\nA;C:\\\nG;(2,3,17,40, Title)\nI;(50,3,8,26,MEMO.TXT)\nN;1\nQ;cat\nF;0\nE;0\n"
               "k;日付\ndate\nt;ツール\ns;空き容量\nSORAGO -R -F1 echo room\nROKAN -R sh >NUL\n"
               "/bin/sh -c true\nX.BAT\ns;下のバッチ\nCD \\SUB\nRUN.BAT ;; runs SUB\\RUN.BAT\nIF ERRORLEVEL 1 GOTO END\n:END\n\n"
               ";; a comment line\nt;空\n");
    EXPECT_EQ(run_k8("--check"), 0) << read("out.txt") << read("err.txt");
    EXPECT_EQ(read("out.txt"), "");
}

// A menu kept in ~/.config/k8menu finds its memo files beside it from any folder, also
// when it is named with -F by a long, dot-leading path (which k8menu upper-cases).
TEST_F(K8Command, MemoFilesAreFoundBesideAMenuInTheConfigurationFolder) {
    mkdir_in("elsewhere");
    mkdir_in(".config");
    mkdir_in(".config/k8menu");
    write_menu("I;(50,3,8,26,MEMO.TXT)\nJ;(50,12,4,26,NONE.TXT)\nN;2\nt;Top\n", ".config/k8menu/");
    test_support::write_file(dir + "/.config/k8menu/MEMO.TXT", "memo\n😀 smile\n");
    const std::string menu = dir + "/.config/k8menu/K8MENU.DAT";
    const std::string expected = menu + ":1: line 2 of the memo file \"MEMO.TXT\" has a character with no Shift-JIS form; "
                                        "k8menu shows it as a geta mark\n" +
                                 menu + ":2: the memo file \"NONE.TXT\" does not exist\n";
    // Drive C is dir, so the path from its root is the one a user types from "/".
    for (const char* args : {"--check", "--check -F/.config/k8menu/K8MENU.DAT", "--check '-FC:\\.config\\k8menu\\k8menu.dat'"}) {
        EXPECT_EQ(run_k8(args, "elsewhere"), 1) << args << read("err.txt");
        EXPECT_EQ(read("out.txt"), expected) << args;
    }
}

TEST_F(K8Command, AWorkDirectoryThatCannotBeWrittenIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes every directory";
    mkdir_in("RO");
    // Mode 0555 still lets the folder be read and entered, so only the check for writing fails.
    // The empty folder can be removed later, as that needs write permission in dir and not in RO.
    ASSERT_EQ(::chmod((dir + "/RO").c_str(), 0555), 0);
    write_menu("A;C:\\RO\\\nt;Top\n");
    EXPECT_EQ(run_k8("--check"), 1);
    EXPECT_EQ(read("out.txt"), dir + "/K8MENU.DAT:1: the work directory \"C:\\RO\\\" (" + dir + "/RO) is not writable\n");
}

TEST_F(K8Command, AColourFileThatCannotBeReadIsReported) {
    write_menu("t;Top\n");
    // A directory under this name exists but cannot be read as a file, even by root, so the test
    // needs no skip like the one above.
    mkdir_in("K8MENU.COL");
    EXPECT_EQ(run_k8("--check"), 1);
    EXPECT_EQ(read("out.txt"), dir + "/K8MENU.DAT: the colour file \"K8MENU.COL\" (" + dir + "/K8MENU.COL) cannot be read\n");
}

TEST_F(K8Command, TheMenuDataFileIsLookedForHereThenOnPathThenInTheConfigurationFolder) {
    mkdir_in("elsewhere");
    mkdir_in("cfg");
    mkdir_in("cfg/k8menu");
    write_menu("t;Top\nfrom-config\n", "cfg/k8menu/");
    const std::string xdg = "XDG_CONFIG_HOME='" + dir + "/cfg'";
    EXPECT_EQ(run_k8("--check", "elsewhere", xdg), 1);
    EXPECT_EQ(read("out.txt"), dir + "/cfg/k8menu/K8MENU.DAT:2: a command line that follows no s; or k; line is never run\n");

    // Without XDG_CONFIG_HOME the folder is ~/.config/k8menu.
    mkdir_in(".config");
    ASSERT_EQ(std::rename((dir + "/cfg/k8menu").c_str(), (dir + "/.config/k8menu").c_str()), 0);
    EXPECT_EQ(run_k8("--check", "elsewhere"), 1);
    EXPECT_EQ(read("out.txt"), dir + "/.config/k8menu/K8MENU.DAT:2: a command line that follows no s; or k; line is never run\n");

    // A file on PATH comes before it, one in the current directory before both.
    mkdir_in("bin");
    // This menu has no mistake. The one in .config is still there, so exit code 0 instead of 1
    // tells that the file on PATH was taken.
    write_menu("t;Top\n", "bin/");
    EXPECT_EQ(run_k8("--check", "elsewhere", "PATH='" + dir + "/bin:/usr/bin:/bin'"), 0) << read("out.txt");
    write_menu("t;Top\nfrom-here\n", "elsewhere/");
    EXPECT_EQ(run_k8("--check", "elsewhere", "PATH='" + dir + "/bin:/usr/bin:/bin'"), 1);
    EXPECT_EQ(read("out.txt"), dir + "/elsewhere/K8MENU.DAT:2: a command line that follows no s; or k; line is never run\n");
}

TEST_F(K8Command, AMissingMenuDataFileIsNamedWithThePlacesLookedIn) {
    const std::string xdg = "XDG_CONFIG_HOME='" + dir + "/cfg'";
    // cfg is not made in this test, yet the message names it: the place is listed even when the
    // folder does not exist. The option gives the name in small letters and the message has it in
    // capitals.
    const std::string message = "k8: cannot find the menu data file OTHER.DAT: looked in the current directory (" + dir +
                                "), in each directory of PATH and in " + dir + "/cfg/k8menu\n";
    for (const char* args : {"-fother.dat", "--check -Fother.dat"}) {
        EXPECT_EQ(run_k8(args, "", xdg), 1) << args;
        EXPECT_EQ(read("err.txt"), message) << args;
        EXPECT_EQ(read("out.txt"), "") << args;
    }
    EXPECT_EQ(run_k8("--check -F", "", xdg), 1);
    EXPECT_EQ(read("err.txt"), "k8: no menu data file: the option -F gives no name\n");
    // A name with a drive names one place only.
    EXPECT_EQ(run_k8("--check '-FC:\\OTHER.DAT'", "", xdg), 1);
    EXPECT_EQ(read("err.txt"), "k8: cannot find the menu data file C:\\OTHER.DAT: looked in the current directory (" +
                                   dir + "), in each directory of PATH\n");
}

TEST_F(K8Command, AnUnknownOptionOfK8IsAnErrorWithTheUsageLine) {
    write_menu("t;Top\n");
    // A wrong command line ends with 2, while mistakes found in a menu end with 1.
    EXPECT_EQ(run_k8("--bogus"), 2);
    EXPECT_EQ(read("err.txt"),
              "k8: unknown option --bogus\nusage: k8 [--check] [k8menu options]   (k8 --help for more)\n");
    EXPECT_EQ(run_k8("--help"), 0);
    EXPECT_NE(read("out.txt").find("$XDG_CONFIG_HOME/k8menu (default ~/.config/k8menu)"), std::string::npos);
}

TEST_F(K8Command, AnEntryFindsTheProgramsBesideK8) {
    // PATH does not hold k8's folder: the entry's SORAGO is found there all the same.
    write_menu("t;Tools\ns;Room\nSORAGO -R -S -F1 touch ran.txt\nSET K8_KEYS=ESC Y\n");
    EXPECT_EQ(run_k8("", "", "K8_KEYS='RETURN RETURN'"), 0) << read("err.txt");
    struct stat st;
    EXPECT_EQ(::stat((dir + "/ran.txt").c_str(), &st), 0) << read("out.txt") << read("err.txt");
}

}  // namespace
