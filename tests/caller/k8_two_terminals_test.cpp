// Two terminals on one menu, as a user has them: k8 in two tmux panes, keys sent to both
// at once, cycle after cycle; each pane runs its own entry every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frontend/tmux_pane.h"
#include "support/test_support.h"

namespace {

using tmux_test::Pane;
using tmux_test::quote;

TEST(K8TwoTerminals, EachPaneRunsItsOwnEntry) {
    if (tmux_test::run("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
    std::string dir = test_support::make_temp_dir("/tmp/k8twoXXXXXX");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/TMP").c_str(), 0700), 0);
    // Each line in ran.txt pairs the entry with the pane's WHO, so "first b" would show that pane
    // b ran the entry pane a chose.
    test_support::write_cp932_crlf(dir + "/K8MENU.DAT",
                                   "A;C:\\TMP\\\nt;Tools\n"
                                   "s;First\nsh -c \"echo first $WHO >> ran.txt\"\n"
                                   "s;Second\nsh -c \"echo second $WHO >> ran.txt\"\n");
    Pane a, b;
    for (const Pane* p : {&a, &b}) {
        std::string who = p == &a ? "a" : "b";
        // The exit code is printed once k8 ends, and the sleep keeps the pane open long enough to
        // read it.
        p->start("cd " + quote(dir) + " && env LANG=C.UTF-8 TERM=xterm-256color K8_DRIVES=" + quote("C=" + dir) +
                 " PATH=" + quote(std::string(K8_BINARY_DIR) + ":/usr/bin:/bin") + " WHO=" + who + " " +
                 K8_BINARY_DIR "/k8; echo RC=$?; sleep 60");
    }
    const int CYCLES = 20;
    auto lines = [&] {
        std::istringstream in(test_support::read_file(dir + "/ran.txt"));
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };
    for (int i = 0; i < CYCLES; ++i) {
        ASSERT_TRUE(a.wait_for("Tools") && b.wait_for("Tools")) << a.screen() << b.screen();
        // Enter opens Tools in both panes; Down moves only b to the second entry, so the last two
        // Enters start different entries at nearly the same moment.
        a.keys("Enter");
        b.keys("Enter");
        b.keys("Down");
        a.keys("Enter");
        b.keys("Enter");
        // Polls for up to 200 * 50 ms, about 10 seconds. The file grows by two lines a cycle: 2
        // after the first, 40 after the last.
        for (int tries = 0; lines() < 2 * (i + 1) && tries < 200; ++tries) usleep(50000);
        ASSERT_EQ(lines(), 2 * (i + 1)) << a.screen() << b.screen();
    }
    std::string ran = test_support::read_file(dir + "/ran.txt");
    // The total of 40 alone would not reveal a swapped entry; 20 of each expected line does.
    size_t first = tmux_test::count_of(ran, "first a\n"), second = tmux_test::count_of(ran, "second b\n");
    EXPECT_EQ(first, static_cast<size_t>(CYCLES)) << ran;
    EXPECT_EQ(second, static_cast<size_t>(CYCLES)) << ran;
    for (const Pane* p : {&a, &b}) {
        ASSERT_TRUE(p->wait_for("Tools"));
        // Escape only brings up the question whether to quit, so y must wait until it is on the
        // screen.
        p->keys("Escape");
        ASSERT_TRUE(p->wait_for("翔嶺を終了しますか")) << p->screen();
        p->keys("y");
        EXPECT_TRUE(p->wait_for("RC=0")) << p->screen();
    }
    test_support::remove_tree(dir);
}

}  // namespace
