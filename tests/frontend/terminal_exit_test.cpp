// k8menu ended in the middle of drawing, in a pty of the test's own that reads slowly
// while the terminal is resized again and again (each resize a full redraw), so that
// writes are cut short by signals and the exit finds a frame half written: whatever
// ends it (a signal at a random moment, or the keys that quit or run an entry), the
// terminal is handed back whole, its modes as they were, the cursor shown and the
// alternate screen left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct ExitCase {
    const char* what;
    int signal;        // sent at the random moment, or 0
    const char* keys;  // typed at the random moment, or nullptr
    int status;        // what the ending must be: exit code, or 128 + the signal
};

struct PtyMenu {
    int master = -1;
    int slave = -1;  // kept open by the test to read the terminal's modes
    pid_t pid = -1;
    std::string out;

    ~PtyMenu() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    // nonblocking: the terminal is handed over opened without blocking (as a program
    // that died may leave it), so a full buffer answers a write with EAGAIN.
    bool start(const fs::path& dir, bool nonblocking) {
        struct winsize ws = {25, 80, 0, 0};
        pid = forkpty(&master, nullptr, nullptr, &ws);
        if (pid < 0) return false;
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (nonblocking) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
            setenv("TERM", "xterm-256color", 1);
            setenv("K8_DISPLAY", "tty", 1);
            setenv("K8_DRIVES", "C=/", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("COLORTERM");
            execl(K8_BINARY_DIR "/k8menu", "k8menu", "-FMENU.DAT", static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        return slave >= 0;
    }

    // Reads at most max bytes that are there; false once the terminal is closed.
    bool read_some(size_t max) {
        char buf[65536];
        ssize_t n = read(master, buf, std::min(max, sizeof buf));
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        return !(n == 0 || (n < 0 && errno == EIO));
    }

    void resize(int cols, int rows) {
        struct winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
        ioctl(master, TIOCSWINSZ, &ws);
    }
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The last of on and off in the output is off (and off came at all when on did).
bool left_off(const std::string& out, const std::string& on, const std::string& off) {
    const size_t last_on = out.rfind(on);
    const size_t last_off = out.rfind(off);
    return last_on == std::string::npos || (last_off != std::string::npos && last_off > last_on);
}

class TerminalExit : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(K8_BINARY_DIR "/k8menu", X_OK) != 0) GTEST_SKIP() << "k8menu is not built";
        char templ[] = "/tmp/k8exitXXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        std::ofstream(dir / "MENU.DAT", std::ios::binary) << "D;EXIT\r\nt;TOP\r\ns;SUB\r\nECHO HELLO\r\n";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(TerminalExit, EveryWayOutPutsTheTerminalBackInTheMiddleOfARedraw) {
    const ExitCase cases[] = {
        {"SIGTERM", SIGTERM, nullptr, 128 + SIGTERM},
        {"SIGHUP", SIGHUP, nullptr, 128 + SIGHUP},
        {"SIGINT", SIGINT, nullptr, 128 + SIGINT},
        {"SIGQUIT", SIGQUIT, nullptr, 128 + SIGQUIT},
        {"SIGUSR1", SIGUSR1, nullptr, 128 + SIGUSR1},
        {"an entry run (RETURN RETURN)", 0, "\r\r", 99},
    };
    std::mt19937 random(20270103);
    for (int round = 0; round < 4; round++) {
        for (const ExitCase& c : cases) {
            const bool nonblocking = round % 2 == 1;
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round) +
                         (nonblocking ? ", terminal without blocking" : ""));
            PtyMenu menu;
            ASSERT_TRUE(menu.start(dir, nonblocking));
            termios before;
            ASSERT_EQ(tcgetattr(menu.slave, &before), 0);
            const auto until = Clock::now() + std::chrono::seconds(20);
            while (menu.out.find("EXIT") == std::string::npos && Clock::now() < until) {
                menu.read_some(65536);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_NE(menu.out.find("EXIT"), std::string::npos) << "the menu never showed its screen";

            // Resizes while nothing is read fill the terminal's buffer until the menu's
            // writes wait; then the output is read slowly while resizes go on and cut
            // the writes short. The way out comes at a random moment of that.
            const int fill_ticks = 100;
            const int act_at = fill_ticks + static_cast<int>(random() % 40);
            int status = -1;
            for (int tick = 0; Clock::now() < until; tick++) {
                if (tick % 3 == 0) menu.resize(tick % 2 ? 80 : 81, 25);
                if (tick == act_at) {
                    if (c.signal) kill(menu.pid, c.signal);
                    if (c.keys) (void)!write(menu.master, c.keys, std::strlen(c.keys));
                }
                if (tick >= fill_ticks) menu.read_some(64);
                int raw;
                if (waitpid(menu.pid, &raw, WNOHANG) == menu.pid) {
                    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                    menu.pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            while (menu.read_some(65536)) {
                struct pollfd p = {menu.master, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) break;
            }
            ASSERT_EQ(status, c.status);
            termios after;
            ASSERT_EQ(tcgetattr(menu.slave, &after), 0);
            EXPECT_TRUE(same_modes(before, after)) << "the terminal's modes were not put back";
            EXPECT_TRUE(left_off(menu.out, "\033[?1049h", "\033[?1049l")) << "the alternate screen was left on";
            EXPECT_TRUE(left_off(menu.out, "\033[?25l", "\033[?25h")) << "the cursor was left hidden";
            EXPECT_NE(menu.out.find("\033[?1049l"), std::string::npos);
        }
    }
}

}  // namespace

// A stop (SIGTSTP) while the menu speaks the kitty keyboard protocol with the terminal:
// before it, the keyboard flags are popped, the cursor shown and the normal screen
// back; after it, all is taken again and the screen drawn whole. In the test's pty the
// process group is orphaned, so the stop itself does not happen: the menu goes on at
// once, as when `fg` follows.
TEST_F(TerminalExit, StopGivesTheTerminalBackAndContinuingTakesItAgain) {
    PtyMenu menu;
    ASSERT_TRUE(menu.start(dir, false));
    const auto until = Clock::now() + std::chrono::seconds(20);
    auto read_until = [&](const std::string& text, size_t from) {
        while (menu.out.find(text, from) == std::string::npos && Clock::now() < until) {
            menu.read_some(65536);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return menu.out.find(text, from);
    };
    // The terminal answers the protocol query: the menu pushes its flags.
    ASSERT_NE(read_until("\033[?u", 0), std::string::npos);
    ASSERT_EQ(write(menu.master, "\033[?0u\033[?62c", 11), 11);
    ASSERT_NE(read_until("\033[>31u", 0), std::string::npos);
    ASSERT_NE(read_until("EXIT", 0), std::string::npos);
    termios raw;
    ASSERT_EQ(tcgetattr(menu.slave, &raw), 0);

    const size_t at = menu.out.size();
    ASSERT_EQ(kill(menu.pid, SIGTSTP), 0);
    // Given back in this order: flags popped, then the screen and the cursor.
    const size_t popped = read_until("\033[<u", at);
    const size_t left = read_until("\033[?25h\033[?1049l", at);
    ASSERT_NE(popped, std::string::npos);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(popped, left);
    // Taken again, and the whole screen drawn: its header comes once more.
    const size_t entered = read_until("\033[?1049h\033[?25l\033[>31u", left);
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(read_until("EXIT", entered), std::string::npos);
    termios again;
    ASSERT_EQ(tcgetattr(menu.slave, &again), 0);
    EXPECT_TRUE(same_modes(raw, again)) << "the menu's modes were not set again";
    // The keys still work: ESC asks whether to quit, Y quits.
    ASSERT_EQ(write(menu.master, "\033[27u", 5), 5);
    EXPECT_NE(read_until("終了", entered), std::string::npos);
}
