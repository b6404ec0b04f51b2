// A command run from the menu, in a real terminal: its output and the console text after
// it share the terminal's normal screen, CTRL+C stops the command and not the menu, and
// the interpreter is there without COMSPEC. The programs run from an interactive bash in
// a tmux pane, as a user starts them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "tmux_pane.h"

namespace {

using tmux_test::Pane;
using tmux_test::quote;

const std::string BIN = K8_BINARY_DIR;
const std::string PROMPT = "*** HIT ANY KEY !! ***";

bool built(const std::string& name) { return access((BIN + "/" + name).c_str(), X_OK) == 0; }

struct Fixture {
    std::string dir;
    Fixture() {
        char tmpl[] = "/tmp/k8hostXXXXXX";
        dir = mkdtemp(tmpl);
        const char* lines[] = {
            "D;Fixture menu", "A;D:\\", "P;1",
            "S;echo TOOL-OUTPUT", "T;", "U;touch tool.txt; sleep 30",
            "G;(2,3,17,40,TOP)", "H;(6,5,14,40,SUB)",
            "t;First top", "s;Sleep", "touch started.txt; stty -echo; sleep 30",
            "t;Second top", "s;Touch", "touch second.txt",
        };
        std::ofstream menu(dir + "/K8MENU.DAT", std::ios::binary);
        for (const char* line : lines) menu << line << "\r\n";
    }
    ~Fixture() { tmux_test::run("rm -rf " + quote(dir)); }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // An interactive bash in the fixture, with the built programs first on PATH and
    // nothing else of the caller's environment (no COMSPEC).
    void start(const Pane& pane) const {
        pane.start("env -i HOME=" + quote(dir) + " LANG=C.UTF-8 TERM=xterm-256color PATH=" +
                   quote(BIN + ":/usr/bin:/bin") + " K8_DRIVES=" + quote("C=/;D=" + dir) +
                   " PS1='READY> ' bash --norc --noprofile -i");
        pane.wait_for("READY>");
        pane.type_line("cd " + quote(dir) + " && clear");
    }
};

TEST(HostScreenTmux, ToolOutputAndPausePromptOnOneScreen) {
    if (!built("k8") || !built("k8menu")) GTEST_SKIP() << "k8 and k8menu are not built yet in " << BIN;
    Fixture fx;
    Pane pane;
    fx.start(pane);
    pane.type_line("COMSPEC=/bin/sh k8; echo RC=$?");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    pane.keys("C-F3");
    ASSERT_TRUE(pane.wait_for(PROMPT)) << pane.screen();
    std::string paused = pane.screen();
    EXPECT_NE(paused.find("TOOL-OUTPUT\n" + PROMPT), std::string::npos) << paused;
    EXPECT_EQ(paused.find("First top"), std::string::npos) << paused;
    // The key is taken there and the menu comes back.
    pane.keys("Space");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    EXPECT_EQ(pane.screen().find(PROMPT), std::string::npos) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("翔嶺を終了しますか")) << pane.screen();
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("RC=0")) << pane.screen();
    // The normal screen still holds what the tool wrote.
    EXPECT_NE(pane.screen().find("TOOL-OUTPUT\n" + PROMPT), std::string::npos) << pane.screen();
}

// CTRL+C in an entry that k8 runs, then in a tool that the menu runs itself: each time
// the command stops and the menu comes back, and still runs entries and quits. The
// entry stopped with echo switched off: the terminal gets its echo back.
TEST(HostScreenTmux, InterruptStopsTheCommandNotTheMenu) {
    if (!built("k8") || !built("k8menu")) GTEST_SKIP() << "k8 and k8menu are not built yet in " << BIN;
    Fixture fx;
    Pane pane;
    fx.start(pane);
    pane.type_line("k8; echo RC=$?; stty -a");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Sleep")) << pane.screen();
    pane.keys("Enter");
    ASSERT_TRUE(Pane::wait_for_file(fx.file("started.txt"))) << pane.screen();
    pane.keys("C-c");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();

    pane.keys("C-F5");
    ASSERT_TRUE(Pane::wait_for_file(fx.file("tool.txt"))) << pane.screen();
    pane.keys("C-c");
    ASSERT_TRUE(pane.wait_for(PROMPT)) << pane.screen();
    pane.keys("Space");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();

    pane.keys("Down");
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Touch")) << pane.screen();
    pane.keys("Enter");
    ASSERT_TRUE(Pane::wait_for_file(fx.file("second.txt"))) << pane.screen();
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("翔嶺を終了しますか")) << pane.screen();
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("RC=0")) << pane.screen();
    ASSERT_TRUE(pane.wait_for("READY>")) << pane.screen();
    const std::string end = pane.screen();
    EXPECT_TRUE(std::regex_search(end, std::regex("(^|\\s)echo(\\s|$)"))) << end;
    EXPECT_FALSE(std::regex_search(end, std::regex("\\s-echo(\\s|$)"))) << end;
}

// No COMSPEC in the environment: an empty tool starts /bin/sh interactive, the pause
// prompt follows once it is left; sorago runs its command.
TEST(HostScreenTmux, InterpreterWithoutComspec) {
    if (!built("k8menu") || !built("sorago")) GTEST_SKIP() << "k8menu and sorago are not built yet in " << BIN;
    Fixture fx;
    Pane pane;
    fx.start(pane);
    pane.type_line("k8menu; echo RC=$?");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    pane.keys("C-F4");
    // Typed once the interpreter shows its prompt (PS1 came with the environment): keys
    // that come while the menu still holds the terminal are the menu's.
    ASSERT_TRUE(pane.wait_for("READY>", 2)) << pane.screen();
    pane.type_line("echo INSIDE-$((6*7)); exit");
    ASSERT_TRUE(pane.wait_for(PROMPT)) << pane.screen();
    EXPECT_NE(pane.screen().find("INSIDE-42\n" + PROMPT), std::string::npos) << pane.screen();
    pane.keys("Space");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("翔嶺を終了しますか")) << pane.screen();
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("RC=1")) << pane.screen();

    pane.type_line("sorago -R -F1 touch sorago.txt; echo SORAGO=$?");
    ASSERT_TRUE(pane.wait_for("SORAGO=5")) << pane.screen();
    EXPECT_EQ(access(fx.file("sorago.txt").c_str(), F_OK), 0) << pane.screen();
}

}  // namespace
