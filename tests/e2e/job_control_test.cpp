// k8 and its menu under a shell's job control, in a tmux pane running bash: a stop
// (SIGTSTP to k8menu alone, or to the whole job) hands the terminal back to the shell
// as it was, the shell reports the job stopped, and `fg` brings the menu back, drawn
// whole and answering keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend/tmux_pane.h"

namespace fs = std::filesystem;

namespace {

using tmux_test::Pane;

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The first child process of pid (bash's job, k8's menu), or -1.
pid_t first_child(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = -1;
    in >> child;
    return static_cast<pid_t>(child);
}

enum StopTarget { STOP_MENU_ALONE, STOP_WHOLE_JOB };

class JobControl : public ::testing::TestWithParam<StopTarget> {
protected:
    void SetUp() override {
        if (system("command -v tmux >/dev/null 2>&1 && command -v bash >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "tmux or bash is not installed";
        if (access(K8_BINARY_DIR "/k8", X_OK) != 0) GTEST_SKIP() << "k8 is not built";
        char templ[] = "/tmp/k8jobXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir / "MENU.DAT", std::ios::binary) << "D;JOBS\r\nt;TOP\r\ns;SUB\r\nECHO HELLO\r\n";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::string flags(const Pane& pane) const {
        return pane.tmux("display-message -p -t t 'alt=#{alternate_on} cursor=#{cursor_flag}'");
    }
    fs::path dir;
};

TEST_P(JobControl, StopGivesTheTerminalBackAndFgBringsTheMenuBack) {
    Pane pane;
    pane.start("env -i PATH=/usr/bin:/bin HOME=" + dir.string() +
               " TERM=xterm-256color LANG=C.UTF-8 K8_DRIVES=C=/ 'PS1=READY$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(pane.wait_for("READY$"));
    pane.type_line("cd " + dir.string() + " && stty -a > before.txt && " K8_BINARY_DIR "/k8 -FMENU.DAT");
    ASSERT_TRUE(pane.wait_for("JOBS")) << pane.screen();
    EXPECT_EQ(flags(pane), "alt=1 cursor=0\n");

    const pid_t shell = static_cast<pid_t>(std::stol(pane.tmux("display-message -p -t t '#{pane_pid}'")));
    const pid_t k8 = first_child(shell);
    const pid_t menu = first_child(k8);
    ASSERT_GT(menu, 0);
    for (int stop = 0; stop < 2; stop++) {
        SCOPED_TRACE("stop " + std::to_string(stop + 1));
        ASSERT_EQ(GetParam() == STOP_MENU_ALONE ? kill(menu, SIGTSTP) : kill(-getpgid(k8), SIGTSTP), 0);
        ASSERT_TRUE(pane.wait_for("Stopped", stop + 1)) << pane.screen();
        ASSERT_TRUE(pane.wait_for("READY$", stop + 2)) << pane.screen();
        // The shell's screen, its cursor and its modes, as they were before the menu.
        EXPECT_EQ(flags(pane), "alt=0 cursor=1\n");
        const fs::path during = dir / ("during" + std::to_string(stop) + ".txt");
        // Written beside and renamed, so that the file is whole once it is there.
        pane.type_line("stty -a > part.txt && mv part.txt " + during.string() + " && fg");
        ASSERT_TRUE(pane.wait_for_file(during.string()));
        EXPECT_EQ(read_text(during), read_text(dir / "before.txt"));
        // fg: the menu is back, drawn whole (its header), with the cursor hidden again.
        ASSERT_TRUE(pane.wait_for("JOBS")) << pane.screen();
        EXPECT_EQ(flags(pane), "alt=1 cursor=0\n");
    }
    // It still reads its keys: ESC asks whether to quit, Y quits, and k8 ends with 0.
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("終了しますか")) << pane.screen();
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("READY$", 4)) << pane.screen();
    pane.type_line("echo k8=$? && stty -a > part.txt && mv part.txt after.txt");
    ASSERT_TRUE(pane.wait_for("k8=0")) << pane.screen();
    ASSERT_TRUE(pane.wait_for_file((dir / "after.txt").string()));
    ASSERT_TRUE(pane.wait_for("READY$", 5));
    EXPECT_EQ(read_text(dir / "after.txt"), read_text(dir / "before.txt"));
    EXPECT_EQ(flags(pane), "alt=0 cursor=1\n");
}

INSTANTIATE_TEST_SUITE_P(Stops, JobControl, ::testing::Values(STOP_MENU_ALONE, STOP_WHOLE_JOB),
                         [](const ::testing::TestParamInfo<StopTarget>& info) {
                             return info.param == STOP_MENU_ALONE ? std::string("MenuAlone") : std::string("WholeJob");
                         });

}  // namespace
