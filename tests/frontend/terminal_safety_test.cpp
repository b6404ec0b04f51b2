// k8menu killed while its screen is up in a real terminal (a tmux pane): the terminal
// must be handed back as it was found, line editing and echo on and the alternate
// screen left, so that the shell behind it can be used again.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

template <typename Ready>
bool wait_for(Ready ready, int seconds = 10) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A private tmux server with one 80 x 25 pane running a script.
struct Tmux {
    // A server of its own for each case: one just killed may still be going away.
    std::string socket = "k8safety" + std::to_string(getpid()) + "_" + std::to_string(counter()++);
    static int& counter() {
        static int c = 0;
        return c;
    }
    std::string run(const std::string& args) const {
        return capture("tmux -L " + socket + " -f /dev/null " + args + " 2>/dev/null");
    }
    ~Tmux() { run("kill-server"); }
    bool alternate_screen_on() const { return run("display-message -p -t t '#{alternate_on}'") == "1\n"; }
};

class TerminalSafety : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        if (access(K8_BINARY_DIR "/k8menu", X_OK) != 0) GTEST_SKIP() << "k8menu is not built";
        char templ[] = "/tmp/k8sXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir / "MENU.DAT", std::ios::binary)
            << "D;SAFETY\r\nt;TOP\r\ns;SUB\r\nECHO HELLO\r\n";
        // k8menu runs under sh, which notes its process id, then execs it; once it ends
        // the pane's terminal settings are written where the test reads them.
        std::ofstream(dir / "run.sh")
            << "cd " << dir.string() << "\n"
            << "sh -c 'echo $$ > pid; exec " K8_BINARY_DIR "/k8menu -FMENU.DAT'\n"
            << "stty -a > stty.txt\n"
            << "touch done\n"
            << "sleep 60\n";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_P(TerminalSafety, SignalRestoresTheTerminal) {
    const int sig = GetParam();
    Tmux tmux;
    tmux.run("new-session -d -s t -x 80 -y 25 \"env TERM=xterm-256color K8_DISPLAY=tty K8_DRIVES=C=/ "
             "LANG=C.UTF-8 sh " + (dir / "run.sh").string() + "\"");
    ASSERT_TRUE(wait_for([&] { return tmux.alternate_screen_on(); }, 30)) << "k8menu never showed its screen";
    // The menu is drawn (its header is on screen) before the signal comes.
    ASSERT_TRUE(wait_for([&] { return tmux.run("capture-pane -p -t t").find("SAFETY") != std::string::npos; }));
    const pid_t pid = static_cast<pid_t>(std::stol(read_file(dir / "pid")));
    ASSERT_EQ(kill(pid, sig), 0);
    if (sig == SIGXFSZ) {
        // Still there and drawing: a key is still read and shown.
        tmux.run("send-keys -t t Down");
        ASSERT_FALSE(wait_for([&] { return fs::exists(dir / "done"); }, 1)) << "k8menu ended on SIGXFSZ";
        EXPECT_TRUE(tmux.alternate_screen_on());
        ASSERT_EQ(kill(pid, SIGTERM), 0);
    }
    ASSERT_TRUE(wait_for([&] { return fs::exists(dir / "done"); })) << "k8menu did not end on signal " << sig;

    const std::string stty = " " + read_file(dir / "stty.txt");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
    EXPECT_FALSE(tmux.alternate_screen_on());
    // The cursor is shown again.
    EXPECT_EQ(tmux.run("display-message -p -t t '#{cursor_flag}'"), "1\n");
}

// Bytes no key sends, among them the control sequences that crashed the key decoding
// library (ESC [ SP H, the C1 form 9Bh), a control string and stray C1 bytes: the menu
// stays up and still answers the next key (ESC: the quit question).
TEST_F(TerminalSafety, HostileInputIsDroppedAndTheMenuGoesOn) {
    Tmux tmux;
    tmux.run("new-session -d -s t -x 80 -y 25 \"env TERM=xterm-256color K8_DISPLAY=tty K8_DRIVES=C=/ "
             "LANG=C.UTF-8 sh " + (dir / "run.sh").string() + "\"");
    ASSERT_TRUE(wait_for([&] { return tmux.run("capture-pane -p -t t").find("SAFETY") != std::string::npos; }));
    for (const char* hex : {"1b 5b 20 48", "9b 20 48", "1b 5b 31 3b 32 2f 41", "1b 50 71 9b 24 7e", "9d 8f 1b 5c"})
        tmux.run(std::string("send-keys -t t -H ") + hex);
    tmux.run("send-keys -t t Escape");
    EXPECT_TRUE(wait_for([&] { return tmux.run("capture-pane -p -t t").find("終了しますか") != std::string::npos; }))
        << tmux.run("capture-pane -p -t t");
    EXPECT_FALSE(fs::exists(dir / "done"));
}

// Every signal whose default ends the process (a real-time one for all of them), and
// SIGXFSZ, which must not end it at all: the menu stays up until SIGTERM.
INSTANTIATE_TEST_SUITE_P(Signals, TerminalSafety,
                         ::testing::Values(SIGTERM, SIGHUP, SIGPIPE, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2,
                                           SIGVTALRM, SIGPROF, SIGRTMIN + 3, SIGXFSZ),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGRTMIN + 3 ? std::string("SIGRTMIN3")
                                                               : std::string("SIG") + sigabbrev_np(info.param);
                         });

}  // namespace
