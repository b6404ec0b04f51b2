// End to end in a real terminal: the built programs run in a tmux pane of 80 x 25,
// keys are sent with send-keys and the pane is read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/charset.h"
#include "tmux_pane.h"

namespace {

const std::string BIN = K8_BINARY_DIR;

bool exists(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

using tmux_test::Pane;
using tmux_test::quote;
using tmux_test::run;

// What `stty -a` prints once the program has ended: canonical input and echo again.
void expect_terminal_restored(const std::string& screen) {
    EXPECT_TRUE(std::regex_search(screen, std::regex("(^|\\s)icanon(\\s|$)"))) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("(^|\\s)echo(\\s|$)"))) << screen;
    EXPECT_FALSE(std::regex_search(screen, std::regex("-icanon"))) << screen;
}

struct MenuFixture {
    std::string dir;
    MenuFixture() {
        char tmpl[] = "/tmp/k8tmuxXXXXXX";
        dir = mkdtemp(tmpl);
        std::string menu = std::string("D;Fixture menu\r\n") + "A;D:\\\r\n" +
                           "G;(2,3,17,40,TOP)\r\nH;(6,5,14,40,SUB)\r\n" +
                           "t;First top\r\ns;Make the file\r\ntouch ran.txt\r\n" +
                           "t;Second top\r\ns;Other entry\r\necho other\r\n";
        std::ofstream(dir + "/K8MENU.DAT", std::ios::binary) << menu;
    }
    ~MenuFixture() { run("rm -rf " + quote(dir)); }
    // The environment and working directory of a run in the fixture.
    std::string env() const {
        return "cd " + quote(dir) + " && env TERM=xterm-256color K8_DISPLAY=tty K8_DRIVES=" +
               quote("C=/;D=" + dir) + " PATH=" + quote(BIN + ":/usr/bin:/bin") + " COMSPEC=/bin/sh ";
    }
};

TEST(TerminalTmux, MenusRunEntryQuitAndRestoredTerminal) {
    if (!exists(BIN + "/k8") || !exists(BIN + "/k8menu"))
        GTEST_SKIP() << "k8 and k8menu are not built yet in " << BIN;
    MenuFixture fx;
    Pane pane;
    pane.start(fx.env() + "k8; stty -a; echo END-OF-RUN; sleep 60");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    EXPECT_NE(pane.screen().find("Second top"), std::string::npos);
    // Colours reach the terminal.
    EXPECT_NE(pane.screen(true).find("\033["), std::string::npos);

    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Make the file")) << pane.screen();

    // The entry runs through the batch file, then the menu comes back.
    pane.keys("Enter");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access((fx.dir + "/ran.txt").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(access((fx.dir + "/ran.txt").c_str(), F_OK), 0) << pane.screen();
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();

    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("翔嶺を終了しますか")) << pane.screen();
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("END-OF-RUN")) << pane.screen();
    std::string end = pane.screen();
    EXPECT_NE(end.find("至高のメニュー「翔嶺」を終了しました。"), std::string::npos) << end;
    expect_terminal_restored(end);
}

// Each menu key clicks (the click is on by default) and the click is no bell: the
// terminal hears only the quit question's beep, and nothing with K8_BEEP=0.
TEST(TerminalTmux, ClicksSendNoBellTheBuzzerOne) {
    if (!exists(BIN + "/k8menu")) GTEST_SKIP() << "k8menu is not built yet in " << BIN;
    struct Case {
        const char* env;
        int bells;
    };
    for (const Case& c : {Case{"", 1}, Case{"K8_BEEP=0 ", 0}}) {
        MenuFixture fx;
        Pane pane;
        const std::string record = fx.dir + "/written.bin";
        pane.start(fx.env() + c.env + "k8menu; sleep 60");
        ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
        pane.tmux("pipe-pane -t t -o " + quote("cat > " + quote(record)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char* key : {"Down", "Up", "Down", "Escape"}) {
            pane.keys(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        EXPECT_TRUE(pane.wait_for("翔嶺を終了しますか")) << pane.screen();
        std::ifstream in(record, std::ios::binary);
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::count(written.begin(), written.end(), '\a'), c.bells) << c.env;
    }
}

TEST(TerminalTmux, SmallWindowAndTermDumbAndSignal) {
    if (!exists(BIN + "/k8menu")) GTEST_SKIP() << "k8menu is not built yet in " << BIN;
    MenuFixture fx;
    {
        Pane pane;
        pane.start(fx.env() + "TERM=dumb k8menu; echo STATUS=$?; sleep 60");
        ASSERT_TRUE(pane.wait_for("STATUS=")) << pane.screen();
        EXPECT_NE(pane.screen().find("TERM=dumb"), std::string::npos) << pane.screen();
    }
    {
        // A window of 40 x 10 gets a notice, and the menu once it is large enough.
        Pane pane;
        pane.start(fx.env() + "k8menu; stty -a; echo END-OF-RUN; sleep 60", 40, 10);
        ASSERT_TRUE(pane.wait_for("the menu needs 80 x 24")) << pane.screen();
        // Keys typed while the notice shows do nothing (ESC would ask to quit unseen).
        pane.keys("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.keys("Down");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.tmux("resize-window -t t -x 80 -y 25");
        ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
        EXPECT_EQ(pane.screen().find("終了しますか"), std::string::npos) << pane.screen();
        // Killed by a signal: the terminal is still given back.
        std::string pane_pid = pane.tmux("list-panes -t t -F '#{pane_pid}'");
        std::string children;
        std::ifstream("/proc/" + std::to_string(std::atoi(pane_pid.c_str())) + "/task/" +
                      std::to_string(std::atoi(pane_pid.c_str())) + "/children") >> children;
        pid_t menu_pid = std::atoi(children.c_str());
        ASSERT_GT(menu_pid, 0);
        kill(menu_pid, SIGTERM);
        ASSERT_TRUE(pane.wait_for("END-OF-RUN")) << pane.screen();
        expect_terminal_restored(pane.screen());
    }
}

}  // namespace

namespace {

// A row's text with its blanks and the block characters of the graphics left out.
std::string text_of(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n && i + k < line.size(); k++) cp = cp << 6 | (line[i + k] & 0x3F);
        bool drop = cp == ' ' || cp == 0x3000 || (cp >= 0x2580 && cp <= 0x259F) || (cp >= 0x1FB00 && cp <= 0x1FB3B);
        if (!drop) out += line.substr(i, n);
        i += n;
    }
    return out;
}

// 80 x 25 and the common 80 x 24: every row of the example menu that holds text is
// in the pane, in order (the clock's row aside, its time being the host's); on 80 x 24
// one row without text is left out.
TEST(TerminalTmux, EveryTextRowOnEightyByTwentyFourAndTwentyFive) {
    if (!exists(BIN + "/k8menu")) GTEST_SKIP() << "k8menu is not built yet in " << BIN;
    MenuFixture fx;
    run("cp " + quote(std::string(K8_SOURCE_DIR) + "/examples") + "/*.* " + quote(fx.dir));
    run("cd " + quote(fx.dir) + " && env K8_DISPLAY=headless K8_KEYS='SNAP d' " + quote(BIN + "/k8menu") +
        " -QON >/dev/null 2>&1");
    std::ifstream in(fx.dir + "/d.txt");
    std::vector<std::string> rows;
    std::string line;
    for (int row = 0; std::getline(in, line); row++)
        if (row > 0 && !text_of(line).empty()) rows.push_back(text_of(line));
    ASSERT_GT(rows.size(), 10u);
    for (int height : {25, 24}) {
        Pane pane;
        pane.start(fx.env() + "k8menu -QON; sleep 60", 80, height);
        ASSERT_TRUE(pane.wait_for("ファイルとディレクトリ")) << pane.screen();
        std::stringstream screen(pane.screen());
        std::vector<std::string> shown;
        while (std::getline(screen, line)) shown.push_back(text_of(line));
        EXPECT_EQ(shown.size(), static_cast<size_t>(height));
        size_t at = 0;
        for (const std::string& text : rows) {
            while (at < shown.size() && shown[at] != text) at++;
            EXPECT_LT(at, shown.size()) << height << " rows: missing " << text << "\n" << pane.screen();
            at++;
        }
        EXPECT_EQ(pane.screen().find("the menu needs"), std::string::npos);
    }
}

}  // namespace

namespace {

// A terminal without an alternate screen (tmux told so, as GNU screen is by default):
// the menu's picture is cleared at the end (the same sequence clears it when a
// command gets the terminal).
TEST(TerminalTmux, WithoutAlternateScreenNothingOfTheMenuStays) {
    if (!exists(BIN + "/k8menu")) GTEST_SKIP() << "k8menu is not built yet in " << BIN;
    MenuFixture fx;
    Pane pane;
    pane.start("sleep 0.5; " + fx.env() + "k8menu -QON; echo END-OF-RUN; sleep 60");
    pane.tmux("set-option -w -t t alternate-screen off");
    ASSERT_TRUE(pane.wait_for("First top")) << pane.screen();
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Make the file")) << pane.screen();
    pane.keys("Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.keys("Escape");
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("END-OF-RUN")) << pane.screen();
    std::string end = pane.screen();
    EXPECT_EQ(end.find("First top"), std::string::npos) << end;
    EXPECT_EQ(end.find("Second top"), std::string::npos) << end;
    // Nor the colours: the rows are the terminal's default again.
    EXPECT_EQ(pane.screen(true).find("48;"), std::string::npos) << pane.screen(true);
}

}  // namespace
