// The window's session as a user has it, under Xvfb with the openbox window manager,
// driven with xdotool and wmctrl: one window for the whole session, the commands'
// console drawn in it with the keys going to them, closing it, the picture against
// the headless snapshot. Skipped where Xvfb, openbox, xdotool or wmctrl is missing
// (scripts/setup.sh installs them). K8_TEST_X_DISPLAY=:N picks the display number; by
// default Xvfb takes a free one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/png_picture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* CLOCK = "2026-03-04 05:06:07";
// The screen: room for the picture at scale 3.
constexpr int SCREEN_W = 2560, SCREEN_H = 1600;

bool on_path(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& words, const std::vector<std::string>& env, const std::string& cwd,
            const std::string& err_path, int displayfd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    int err = err_path.empty() ? null_fd : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (displayfd >= 0) dup2(displayfd, 3);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls until ok() holds, for up to seconds; whether it did.
template <typename F>
bool eventually(F ok, int seconds = 30) {
    for (int i = 0; i < seconds * 50; i++) {
        if (ok()) return true;
        pause_ms(20);
    }
    return ok();
}

Picture scaled(const Picture& p, int scale) {
    Picture out{p.width * scale, p.height * scale, {}};
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) out.px[y * out.width + x] = p.px[(y / scale) * p.width + x / scale];
    return out;
}

// The X server and window manager all the tests of this program share.
class Desktop : public ::testing::Test {
protected:
    static inline pid_t xvfb = -1, wm = -1;
    static inline std::string display, skip_reason;

    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "wmctrl"})
            if (!on_path(tool)) skip_reason = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
        if (!skip_reason.empty()) return;
        std::string screen = std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24";
        const char* fixed = std::getenv("K8_TEST_X_DISPLAY");
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> words{"Xvfb"};
        if (fixed && fixed[0]) words.push_back(fixed);
        for (const char* w : {"-displayfd", "3", "-screen", "0"}) words.push_back(w);
        words.push_back(screen);
        for (const char* w : {"-nolisten", "tcp"}) words.push_back(w);
        xvfb = spawn(words, {}, "", "", fds[1]);
        close(fds[1]);
        char number[32] = {};
        ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n <= 0) {
            skip_reason = "Xvfb did not start";
            return;
        }
        display = ":" + std::string(number, static_cast<size_t>(n - (number[n - 1] == '\n')));
        setenv("DISPLAY", display.c_str(), 1);
        wm = spawn({"openbox"}, {}, "", "");
        if (!eventually([] { return !shell_output("xprop -root _NET_SUPPORTED 2>/dev/null | grep -o _NET_ACTIVE_WINDOW").empty(); }, 10))
            skip_reason = "openbox did not start";
        // A window mapped while openbox is still starting may never be mapped, and SDL
        // waits for that for good: openbox is given a moment to settle.
        pause_ms(500);
    }

    static void TearDownTestSuite() {
        for (pid_t pid : {wm, xvfb})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }

    void SetUp() override {
        if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    }
};

// A session of k8 in its window, in a folder of its own with the menu given.
struct Session {
    std::string dir = test_support::make_temp_dir("/tmp/k8wsXXXXXX");
    std::string runtime = dir + "/run";
    pid_t pid = -1;
    int code = -1;
    std::string window;

    ~Session() {
        if (pid > 0 && code < 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        test_support::remove_tree(dir);
    }

    void start(const std::string& menu, std::vector<std::string> env = {}) {
        fs::create_directory(runtime);
        chmod(runtime.c_str(), 0700);
        test_support::write_file(dir + "/K8MENU.DAT", "A;" + test_support::dos_path(dir) + "\\\nP;1\n" + menu);
        std::vector<std::string> base{"K8_DISPLAY=window", std::string("K8_CLOCK=") + CLOCK, "K8_SNAP_DIR=" + dir,
                                      "SDL_AUDIODRIVER=dummy", "LANG=C.UTF-8", "HOME=" + dir,
                                      "XDG_RUNTIME_DIR=" + runtime, "VUVIR="};
        env.insert(env.begin(), base.begin(), base.end());
        pid = spawn({K8_BINARY_DIR "/k8"}, env, dir, dir + "/stderr.txt");
    }

    // The session's one visible window, once a run of the menu is connected to it.
    bool wait_for_menu() {
        std::string ids;
        bool ok = eventually([&] {
            ids = shell_output("xdotool search --onlyvisible --name '^k8menu' 2>/dev/null");
            if (ids.empty() || ids.find('\n') != std::string::npos) return false;
            window = ids;
            return menu_run() != 0;
        });
        if (!ok) {
            int status = 0;
            pid_t ended = waitpid(pid, &status, WNOHANG);
            std::printf("windows: [%s], menu run %d, session %s (status %d)\n%s", ids.c_str(), menu_run(),
                        ended == pid ? "ended" : "running", status, file("stderr.txt").c_str());
            std::fflush(stdout);
        }
        return ok;
    }

    int snaps = 0;
    // The n-th picture the screenshot keys saved, without .png.
    std::string snap_name(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "/window-%03d", n);
        return dir + name;
    }
    // Saves a picture with the keys given (F11 by default); its name, or "".
    std::string snap(const std::string& keys = "key --window %w F11") {
        std::string command = keys;
        for (size_t at; (at = command.find("%w")) != std::string::npos;) command.replace(at, 2, window);
        shell_output("xdotool " + command);
        std::string name = snap_name(snaps + 1);
        if (!eventually([&] { return fs::exists(name + ".png"); }, 5)) return "";
        snaps++;
        return name;
    }

    std::string title() { return shell_output("xdotool getwindowname " + window + " 2>/dev/null"); }
    void key(const std::string& keys) { shell_output("xdotool key --window " + window + " " + keys); }
    void type(const std::string& text) { shell_output("xdotool type --window " + window + " '" + text + "'"); }
    std::string geometry() { return shell_output("xdotool getwindowgeometry " + window); }
    // ESC and the question's RETURN.
    void quit() { key("Escape Return"); }
    std::string file(const std::string& name) { return test_support::read_file(dir + "/" + name); }

    // The latest k8menu run connected to the window (0: none).
    pid_t menu_run() {
        pid_t latest = 0;
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code ec;
            if (fs::read_symlink(e.path() / "exe", ec) != fs::path(K8_BINARY_DIR "/k8menu")) continue;
            std::string env = test_support::read_file(e.path() / "environ");
            if (env.find("K8_SNAP_DIR=" + dir + '\0') == std::string::npos) continue;
            // Connected: its socket's state in /proc/net/unix is 03.
            for (const auto& fd : fs::directory_iterator(e.path() / "fd", ec)) {
                std::string link = fs::read_symlink(fd.path(), ec).string();
                if (link.rfind("socket:[", 0) != 0) continue;
                std::string inode = link.substr(8, link.size() - 9);
                std::istringstream table(test_support::read_file("/proc/net/unix"));
                for (std::string line; std::getline(table, line);) {
                    std::istringstream fields(line);
                    std::string f[7];
                    for (std::string& field : f) fields >> field;
                    if (f[6] == inode && f[5] == "03") latest = std::max(latest, static_cast<pid_t>(std::stoi(name)));
                }
            }
        }
        return latest;
    }

    // A new run of the menu after `last`, connected to the window.
    bool wait_for_run_after(pid_t last) {
        return eventually([&] {
            pid_t now = menu_run();
            return now != 0 && now != last;
        });
    }

    bool wait_exit(int seconds = 15) {
        return eventually(
            [&] {
                int status;
                if (waitpid(pid, &status, WNOHANG) != pid) return false;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            seconds);
    }

    // Presses F11 until the console's text beside the picture holds `text`; the
    // picture's name, or "".
    std::string snap_console_with(const std::string& text) {
        std::string found;
        eventually([&] {
            std::string name = snap();
            if (test_support::read_file(name + ".txt").find(text) == std::string::npos) return false;
            found = name;
            return true;
        });
        return found;
    }
};

bool lines_are(const std::string& text, size_t n) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) == n;
}

// Alive and not a zombie.
bool running(pid_t pid) {
    std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] != 'Z';
}

const char* ENTRY_MENU =
    "S;echo tool >> runs.txt\n"
    "k;one\n"
    "echo x >> runs.txt\n"
    "t;top\n"
    "s;entry\n"
    "echo x >> runs.txt\n";

TEST_F(Desktop, OneWindowStaysInPlaceAcrossMenuRunsAndATool) {
    Session s;
    s.start(ENTRY_MENU);
    ASSERT_TRUE(s.wait_for_menu()) << s.file("stderr.txt");
    const std::string window = s.window;
    std::string geometry;
    pid_t run = s.menu_run();
    for (size_t n = 1; n <= 10; n++) {
        // Where the window manager has put it, once it has.
        if (n == 2) geometry = s.geometry();
        if (n > 2) {
            EXPECT_EQ(s.geometry(), geometry) << n;
        }
        s.key("F1");
        ASSERT_TRUE(eventually([&] { return lines_are(s.file("runs.txt"), n); })) << n;
        ASSERT_TRUE(s.wait_for_run_after(run)) << n;
        run = s.menu_run();
        EXPECT_EQ(shell_output("xdotool search --onlyvisible --name '^k8menu'"), window) << n;
    }
    // A tool and its pause: the prompt in the window, the key from it.
    s.key("ctrl+F3");
    ASSERT_TRUE(eventually([&] { return s.file("runs.txt").find("tool") != std::string::npos; }));
    EXPECT_FALSE(s.snap_console_with("HIT ANY KEY").empty());
    s.key("space");
    ASSERT_TRUE(eventually([&] { return s.title() == "k8menu"; })) << test_support::read_file(s.snap() + ".txt");
    EXPECT_EQ(s.menu_run(), run);  // the same run of the menu, after its tool
    EXPECT_EQ(s.geometry(), geometry);
    EXPECT_EQ(shell_output("xdotool search --onlyvisible --name '^k8menu'"), window);
    s.quit();
    ASSERT_TRUE(s.wait_exit()) << s.file("stderr.txt");
    EXPECT_EQ(s.code, 0);
    EXPECT_TRUE(fs::is_regular_file(s.runtime + "/k8menu-window"));
}

// A menu started from a command of another (k8menu as a tool) comes over it in the
// window; when it ends, the first one has the window back.
TEST_F(Desktop, AMenuRunFromAToolGivesTheWindowBackAtItsEnd) {
    Session s;
    s.start("S;k8menu -QON\nk;one\necho x >> runs.txt\nt;top\ns;entry\necho x\n");
    ASSERT_TRUE(s.wait_for_menu());
    const pid_t outer = s.menu_run();
    s.key("ctrl+F3");
    ASSERT_TRUE(s.wait_for_run_after(outer));
    const pid_t inner = s.menu_run();
    ASSERT_TRUE(eventually([&] { return s.title() == "k8menu"; }));
    s.key("Escape");
    ASSERT_TRUE(eventually([&] { return !running(inner); }));
    EXPECT_FALSE(s.snap_console_with("HIT ANY KEY").empty());
    s.key("space");
    ASSERT_TRUE(eventually([&] { return s.title() == "k8menu"; }));
    EXPECT_EQ(s.menu_run(), outer);
    s.quit();
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.code, 0) << s.file("stderr.txt");
}

// A command's console: colours where libvterm says the text is, the keyboard going to
// its `read`, a resize while it waits, an alternate screen a command never left, a
// flood of output.
TEST_F(Desktop, CommandsRunOnTheWindowsConsole) {
    Session s;
    s.start(
        "k;colours\n"
        "printf 'left \\033[31mRED\\033[0m \\033[44mBLUE\\033[0m\\n'\n"
        "sh -c 'read v; echo \"got=$v\" > read.txt'\n"
        "k;alt\n"
        "printf '\\033[?1049hALTSCREEN'\n"
        "k;flood\n"
        "head -c 3000000 /dev/zero | tr '\\0' x\n"
        "echo; echo FLOODEND\n"
        "sh -c 'read v'\n");
    ASSERT_TRUE(s.wait_for_menu()) << s.file("stderr.txt");
    pid_t run = s.menu_run();
    s.key("F1");
    std::string snap = s.snap_console_with("left RED BLUE");
    ASSERT_FALSE(snap.empty()) << s.file("stderr.txt");
    // The cells libvterm holds "RED" and "BLUE" in, in the picture (scale 3).
    std::string text = s.file(snap.substr(s.dir.size() + 1) + ".txt");
    size_t line_start = text.rfind('\n', text.find("left RED")) + 1;
    int row = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(line_start), '\n'));
    int col = static_cast<int>(text.find("RED", line_start) - line_start);
    Picture p = read_png(snap + ".png");
    ASSERT_EQ(p.width, 640 * 3);
    auto count_in_cells = [&](int first_col, int cols, uint32_t colour) {
        int n = 0;
        for (int y = row * 48; y < row * 48 + 48; y++)
            for (int x = first_col * 24; x < (first_col + cols) * 24; x++) n += p.px[y * p.width + x] == colour;
        return n;
    };
    EXPECT_GT(count_in_cells(col, 3, 0xFF0000), 100);       // red letters
    EXPECT_EQ(count_in_cells(col, 3, 0xFFFFFF), 0);         // in no other colour
    EXPECT_GT(count_in_cells(col + 4, 4, 0x0000FF), 3000);  // blue under BLUE
    EXPECT_GT(count_in_cells(col + 4, 4, 0xFFFFFF), 100);   // white letters on it

    // Resized while the command waits: drawn at the scale that fits now.
    shell_output("xdotool windowsize " + s.window + " 1000 700");
    ASSERT_TRUE(eventually([&] { return s.geometry().find("1000x700") != std::string::npos; }));
    snap = s.snap_console_with("left RED BLUE");
    EXPECT_EQ(read_png(snap + ".png").width, 640);
    s.type("hello");
    s.key("Return");
    ASSERT_TRUE(eventually([&] { return s.file("read.txt") == "got=hello\n"; })) << s.file("read.txt");

    ASSERT_TRUE(s.wait_for_run_after(run));
    run = s.menu_run();
    s.key("F2");
    ASSERT_TRUE(s.wait_for_run_after(run));
    s.key("F3");
    snap = s.snap_console_with("FLOODEND");
    ASSERT_FALSE(snap.empty());
    EXPECT_EQ(s.file(snap.substr(s.dir.size() + 1) + ".txt").find("ALTSCREEN"), std::string::npos);
    s.key("Return");
    ASSERT_TRUE(eventually([&] { return s.title() == "k8menu"; }));
    s.quit();
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.code, 0);
}

// Closing the window at the menu or during a tool, by the window manager's close (what
// the title bar's button does) or by another client destroying it: SIGHUP to all the
// session runs, k8 ends with 129, nothing is left, the place is kept.
TEST_F(Desktop, ClosingTheWindowHangsUpTheSession) {
    struct Case {
        const char* name;
        bool during_tool;
        bool destroy;
    };
    const Case cases[] = {{"at the menu", false, false}, {"during a tool", true, false}, {"destroyed", true, true}};
    for (const Case& c : cases) {
        Session s;
        s.start("R;sh -c 'echo $$ > tool.pid; exec sleep 60'\n" + std::string(ENTRY_MENU));
        ASSERT_TRUE(s.wait_for_menu()) << c.name;
        pid_t tool = 0;
        if (c.during_tool) {
            s.key("ctrl+F2");
            ASSERT_TRUE(eventually([&] { return !s.file("tool.pid").empty(); })) << c.name;
            tool = std::stoi(s.file("tool.pid"));
        }
        pid_t menu = s.menu_run();
        // wmctrl asks the window manager to close it, as its close button does.
        shell_output(c.destroy ? "xdotool windowclose " + s.window : "wmctrl -i -c " + s.window);
        ASSERT_TRUE(s.wait_exit()) << c.name;
        EXPECT_EQ(s.code, 129) << c.name << s.file("stderr.txt");
        EXPECT_NE(s.file("stderr.txt").find("the window has been closed"), std::string::npos) << c.name;
        EXPECT_EQ(s.file("stderr.txt").find("Assertion"), std::string::npos) << c.name;
        EXPECT_FALSE(running(menu)) << c.name;
        if (tool) {
            EXPECT_TRUE(eventually([&] { return !running(tool); }, 5)) << c.name;
        }
        if (!c.destroy) {
            EXPECT_TRUE(fs::is_regular_file(s.runtime + "/k8menu-window")) << c.name;
        }
    }
}

// The picture the window shows is the headless snapshot's, at each scale; the
// screenshot keys save it without the labels SHIFT or CTRL held with them show.
TEST_F(Desktop, PicturesAreTheHeadlessSnapshotWithoutModifierLabels) {
    Session headless;
    fs::create_directory(headless.runtime);
    test_support::write_file(headless.dir + "/K8MENU.DAT",
                             "A;" + test_support::dos_path(headless.dir) + "\\\nP;1\n" + ENTRY_MENU);
    test_support::Run run{.program = K8_BINARY_DIR "/k8menu",
                          .args = {},
                          .env = {"K8_DISPLAY=headless", "K8_KEYS=SNAP menu", "K8_SNAP_DIR=" + headless.dir,
                                  std::string("K8_CLOCK=") + CLOCK, "LC_ALL=C.UTF-8", "HOME=" + headless.dir},
                          .cwd = headless.dir,
                          .capture_stderr = true};
    ASSERT_EQ(test_support::run_program(run).code, 98);
    Picture menu = read_png(headless.dir + "/menu.png");
    for (int scale : {1, 2, 3}) {
        Session s;
        s.start(ENTRY_MENU, {"K8_SCALE=" + std::to_string(scale)});
        ASSERT_TRUE(s.wait_for_menu()) << s.file("stderr.txt");
        ASSERT_TRUE(eventually([&] { return s.title() == "k8menu"; }));
        // The menu's first frames may come before it has drawn all of its screen.
        const Picture expected = scaled(menu, scale);
        ASSERT_TRUE(eventually([&] {
            Picture got = read_png(s.snap() + ".png");
            return got.width == expected.width && got.px == expected.px;
        })) << "scale " << scale;
        if (scale == 1 && on_path("import")) {
            // Held, the modifier shows its labels in the window; the picture the
            // screenshot key saves has none.
            for (const char* held : {"shift", "ctrl"}) {
                shell_output("xdotool keydown --window " + s.window + " " + held);
                const std::string grab = s.dir + "/grab.png";
                EXPECT_TRUE(eventually([&] {
                    shell_output("import -window " + s.window + " " + grab);
                    Picture seen = read_png(grab);
                    return seen.width == expected.width && seen.px != expected.px;
                })) << held;
                std::string name = s.snap(std::string("key --window %w ") + (held[0] == 's' ? "Print" : "F11") +
                                          " keyup --window %w " + held);
                EXPECT_TRUE(read_png(name + ".png").px == expected.px) << held;
            }
        }
        s.quit();
        ASSERT_TRUE(s.wait_exit());
    }
}

// No display: one line and exit 2, from k8 as from k8menu, nothing started.
TEST(WindowSession, NoDisplayIsOneLineAndExit2) {
    for (const char* program : {K8_BINARY_DIR "/k8", K8_BINARY_DIR "/k8menu"}) {
        for (const char* display : {"DISPLAY=:7391", "DISPLAY="}) {
            std::string dir = test_support::make_temp_dir("/tmp/k8wsXXXXXX");
            test_support::write_file(dir + "/K8MENU.DAT", "t;top\ns;entry\necho x\n");
            test_support::Run run{.program = program,
                                  .args = {},
                                  .env = {"K8_DISPLAY=window", display, "HOME=" + dir, "LANG=C.UTF-8"},
                                  .cwd = dir,
                                  .capture_stderr = true};
            test_support::RunResult r = test_support::run_program(run);
            EXPECT_EQ(r.code, 2) << program << " " << display << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            test_support::remove_tree(dir);
        }
    }
}

// With no runtime folder of the user's own, the socket goes in a private folder of
// its own, removed at the end; a shared one gets nothing.
TEST_F(Desktop, SocketFolderIsPrivateWithoutAnOwnRuntimeFolder) {
    for (bool shared : {false, true}) {
        Session s;
        const std::string tmp = s.dir + "/tmp", common = s.dir + "/shared";
        fs::create_directory(tmp);
        fs::create_directory(common);
        chmod(common.c_str(), 0777);
        s.start(ENTRY_MENU, {"TMPDIR=" + tmp, shared ? "XDG_RUNTIME_DIR=" + common : "XDG_RUNTIME_DIR"});
        ASSERT_TRUE(s.wait_for_menu());
        std::vector<fs::path> made;
        ASSERT_TRUE(eventually([&] {
            made.clear();
            for (const auto& e : fs::directory_iterator(tmp))
                if (e.path().filename().string().rfind("k8menu-window.", 0) == 0) made.push_back(e.path());
            return made.size() == 1;
        }));
        struct stat st;
        ASSERT_EQ(lstat(made[0].c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0);
        s.quit();
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.code, 0);
        EXPECT_TRUE(fs::is_empty(tmp));
        EXPECT_TRUE(fs::is_empty(common));
    }
}

}  // namespace
