// k8 in a terminal (tmux): the text of a batch run that failed stays until a key before
// the menu comes back; a run that went well, or paused after its failure, goes straight
// back to the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/tmux_pane.h"
#include "support/test_support.h"

namespace {

using tmux_test::Pane;
using tmux_test::quote;

const std::string BIN = K8_BINARY_DIR;
const char* const HOLD = "press a key to return to the menu";

class KeepOutput : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        if (access((BIN + "/k8").c_str(), X_OK) != 0 || tmux_test::run("command -v tmux").empty())
            GTEST_SKIP() << "needs tmux and the built k8";
        dir = test_support::make_temp_dir("/tmp/k8keepXXXXXX");
        test_support::write_cp932_crlf(dir + "/K8MENU.DAT",
                                       "t;Tools\n"
                                       "s;Fail\nsh -c \"echo oops-failed; exit 3\"\n"
                                       "s;Fail and pause\nsh -c \"echo oops-paused; exit 3\"\nPAUSE\n"
                                       "s;Fine\nsh -c \"echo all-fine\"\n"
                                       "s;Room\nSORAGO -S -R echo sorago-ran\n");
    }
    void TearDown() override {
        if (!dir.empty()) test_support::remove_tree(dir);
    }
    void start(Pane& pane) const {
        pane.start("cd " + quote(dir) + " && env TERM=xterm-256color K8_DISPLAY=tty LANG=C.UTF-8 K8_DRIVES=" +
                   quote("C=" + dir) + " PATH=" + quote(BIN + ":/usr/bin:/bin") + " k8; sleep 60");
    }
};

TEST_F(KeepOutput, AFailingFinderRunStaysUntilAKey) {
    Pane pane;
    start(pane);
    ASSERT_TRUE(pane.wait_for("Tools")) << pane.screen();
    pane.keys("C-F10");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pane.type_line("nosuchcommand");
    ASSERT_TRUE(pane.wait_for(HOLD)) << pane.screen();
    // Still there a while later: the menu has not come back over it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::string held = pane.screen();
    EXPECT_NE(held.find("ファイルが見つかりません"), std::string::npos) << held;
    EXPECT_EQ(tmux_test::count_of(held, HOLD), 1u) << held;
    pane.keys("x");
    EXPECT_TRUE(pane.wait_for("Tools")) << pane.screen();
}

TEST_F(KeepOutput, OnlyAFailureNotFollowedByAPauseIsHeld) {
    struct Case {
        int downs;         // the entry of the sub-menu
        const char* mark;  // what the entry prints
        bool pauses, held;
    };
    for (const Case& c : {Case{0, "oops-failed", false, true}, Case{1, "oops-paused", true, false},
                          Case{2, "all-fine", false, false},
                          // sorago's 5 says its condition held and the command ran.
                          Case{3, "sorago-ran", false, false}}) {
        SCOPED_TRACE(c.mark);
        Pane pane;
        start(pane);
        ASSERT_TRUE(pane.wait_for("Tools")) << pane.screen();
        pane.keys("Enter");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < c.downs; ++i) pane.keys("Down");
        pane.keys("Enter");
        if (c.pauses) {
            ASSERT_TRUE(pane.wait_for("Press any key to continue")) << pane.screen();
            pane.keys("x");
        }
        if (c.held) {
            ASSERT_TRUE(pane.wait_for(HOLD)) << pane.screen();
            EXPECT_NE(pane.screen().find(c.mark), std::string::npos) << pane.screen();
            pane.keys("x");
        }
        ASSERT_TRUE(pane.wait_for("Tools")) << pane.screen();
        // The menu's screen is up again; the normal screen, with what the run wrote,
        // is behind it: the hold line is there only when it was asked for.
        pane.keys("Escape");
        ASSERT_TRUE(pane.wait_for("終了しますか")) << pane.screen();
        pane.keys("y");
        ASSERT_TRUE(pane.wait_for(c.mark)) << pane.screen();
        EXPECT_EQ(pane.screen().find(HOLD) != std::string::npos, c.held) << pane.screen();
    }
}

}  // namespace
