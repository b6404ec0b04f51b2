/*
 * Checks the headless display by feeding it scripted keys and a fixed clock through environment
 * variables and comparing the key words, dumps, messages and exit codes that result. The binary
 * plays two parts: main either runs the tests or, when K8_TEST_ROLE says so, a small program that
 * the tests start as a child process. Key decoding and clock steps are tested in-process, where
 * each test sets the variables first, then calls machine_reset and headless_init. Whatever ends
 * the process or needs a whole run goes through run_program, which hands back the exit code and
 * the error output. The environment and the machine are shared by the in-process tests, so these
 * unset what they set.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/headless.h"
#include "frontend/screen_dump.h"
#include "platform/charset.h"
#include "platform/machine.h"

// The test program is this binary run again with K8_TEST_ROLE set (see main below).
namespace {

// A small program over the platform: a prompt, a line typed through DOS character
// input and echoed by the console, a mark on the graphics plane, then a waiting loop
// like the menu's that shows the clock until the key q.
int typist_program() {
    frontend_init();
    // Registered before the display opens, so that a later call of exit, from wherever it comes,
    // still runs it.
    std::atexit(frontend_at_exit);
    display_open();
    // Turns the function key line off, which leaves the bottom row to the clock and shows in the
    // dump as fkey_line=0.
    console_puts("\033[>1h");
    console_puts(sjis("名前: "));
    // One byte per read and per write: 日 arrives as two Shift-JIS bytes in two passes, and the
    // console has to join them into one wide character. RETURN ends the loop without being echoed.
    for (;;) {
        int c = dos_char_input();
        if (c == '\r') break;
        char b = static_cast<char>(c);
        console_write(&b, 1);
    }
    console_puts("\n");
    // The corners are little-endian words, 0, 0, 7 and 15, with both ends included: 8 dots on each
    // of 16 lines, as the .gfx dump is expected to show.
    const uint8_t box[11] = {0, 0, 0, 0, 7, 0, 15, 0, 2, 2, 0};  // 0,0 to 7,15, colour 2, filled
    lio_service(0x07, box, 0);
    // The colour value stands low byte first: 23h 01h is 0123h, and the .pal dump shows it as 123.
    const uint8_t colour[3] = {2, 0x23, 0x01};  // palette 2 = 123h
    lio_service(0x04, colour, 0);
    // The clock is drawn before the keyboard is polled, so the seconds that WAIT has added are
    // already on the screen when a later poll takes SNAP.
    for (;;) {
        ClockTime t;
        clock_now(&t);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        // A text cell is a word, hence the doubling: row 24, column 70 is cell 1990 at offset
        // 3980. The eight characters fill columns 70 to 77.
        for (int i = 0; text[i]; i++) vram_write(SEG_TEXT_CHAR, static_cast<uint16_t>((24 * 80 + 70 + i) * 2), static_cast<uint8_t>(text[i]));
        uint16_t key;
        // The sense call only looks; the wait call then takes the key out of the queue, or the
        // next pass would find the same one again.
        if (bios_key_sense(&key)) {
            bios_key_wait();
            if ((key & 0xFF) == 'q') break;
        }
    }
    display_close();
    return 0;
}

struct RunResult {
    // -1 when a signal ended the program, so a crash never looks like one of the expected codes.
    int exit_code;
    std::string err;
};

// A file that cannot be opened reads as an empty string. Binary mode keeps each byte as it was
// written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newline that closes the last line adds no empty one: "a\nb\n" gives two lines, so the size
// of a dump can be compared with its number of rows.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) out.push_back(line);
    return out;
}

// Runs this binary as the test program with the given environment settings; as_user:
// as nobody when the tests run as root, so that permissions hold.
RunResult run_program(const std::vector<std::pair<std::string, std::string>>& env, bool as_user = false) {
    char err_path[] = "/tmp/headless_err_XXXXXX";
    int err_fd = mkstemp(err_path);
    pid_t pid = fork();
    if (pid == 0) {
        // The child inherits the caller's environment, so settings from the shell or an earlier
        // test are cleared before the wanted ones go in.
        for (const char* name : {"K8_KEYS", "K8_KEYS_FILE", "K8_CLOCK", "K8_SNAP_DIR", "K8_SCREEN_DUMP", "K8_HIRES"})
            unsetenv(name);
        setenv("K8_TEST_ROLE", "typist", 1);
        setenv("K8_DISPLAY", "headless", 1);
        // Applied last so that a case can override the defaults above: K8_DISPLAY set to "window"
        // or to nothing replaces "headless".
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        // Error output goes to a file, not a pipe: the parent reads only after the child has
        // ended, and a full pipe would leave both waiting.
        dup2(err_fd, 2);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        // The group has to change first, since after setuid the process no longer has the right to
        // do it. The codes 125 and 127 keep a failed start apart from the 0, 2 and 98 that the
        // tests expect.
        if (as_user && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        // The link names the running binary itself. "typist" here is only argv[0]; main chooses
        // the role from the environment.
        execl("/proc/self/exe", "typist", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(err_fd);
    // Read afresh by path, because err_fd shares its file position with the child's error output
    // and would stand at the end of what was written.
    RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(err_path)};
    unlink(err_path);
    return r;
}

std::string make_temp_dir() {
    // An array and not a pointer to a literal, as mkdtemp writes the final name over the X
    // characters.
    char dir[] = "/tmp/headless_test_XXXXXX";
    return mkdtemp(dir);
}

// In-process: the script's key words as blocking reads take them.
std::vector<uint16_t> keys_of(const char* script, int count) {
    setenv("K8_KEYS", script, 1);
    unsetenv("K8_CLOCK");
    machine_reset();
    headless_init();
    std::vector<uint16_t> out;
    // count is the number of blocking waits. One wait too many would find the script used up,
    // which ends a run with code 98, so callers pass exactly the number of keys the script gives.
    for (int i = 0; i < count; i++) {
        headless_wait_input(-1);
        while (machine().key_count > 0) out.push_back(bios_key_wait());
    }
    unsetenv("K8_KEYS");
    return out;
}

struct ScriptCase {
    const char* script;
    std::vector<uint16_t> keys;
};

// The high byte of a key word is the key's code, the low byte its character: RETURN is 1C0Dh.
// Typed text above ASCII comes byte by byte under code 7Fh, so 漢, 8ABFh in Shift-JIS, gives 7F8Ah
// and 7FBFh.
TEST(KeyScript, TokensGiveTheirKeyWords) {
    const ScriptCase cases[] = {
        {"ESC RETURN BS TAB SPACE", {0x001B, 0x1C0D, 0x0E08, 0x0F09, 0x3420}},
        {"INS DEL UP DOWN LEFT RIGHT HOME HELP ROLLUP ROLLDOWN",
         {0x3800, 0x3900, 0x3A00, 0x3D00, 0x3B00, 0x3C00, 0x3E00, 0x3F00, 0x3600, 0x3700}},
        {"F1 F9 F10 S-F1 S-F10 C-F1 C-F10", {0x6200, 0x6A00, 0x6B00, 0x8200, 0x8B00, 0x9200, 0x9B00}},
        {"Y y 3 ; _ @ ! = ~ | `", {0x1559, 0x1579, 0x0333, 0x263B, 0x335F, 0x1A40, 0x0121, 0x0B3D, 0x0C7E, 0x0D7C, 0x1A60}},
        {"C-a C-Z", {0x1D01, 0x291A}},
        {"\"aB 1\"", {0x1D61, 0x2D42, 0x3420, 0x0131}},
        {"\"漢ｱ\"", {0x7F8A, 0x7FBF, 0x7FB1}},
        {"+SHIFT F3 y -SHIFT F3", {0x8400, 0x1559, 0x6400}},
        {"+CTRL F10 c -CTRL c", {0x9B00, 0x2B03, 0x2B63}},
        // SHIFT and CTRL act on letters only, not on the bytes of typed text or digits.
        {"+SHIFT \"ｱa\" -SHIFT", {0x7FB1, 0x1D41}},
        {"+CTRL 1 -CTRL", {0x0131}},
    };
    for (const ScriptCase& c : cases) {
        EXPECT_EQ(keys_of(c.script, static_cast<int>(c.keys.size())), c.keys) << c.script;
    }
}

TEST(KeyScript, ScriptFromAFileOfSeveralLines) {
    char path[] = "/tmp/headless_keys_XXXXXX";
    int fd = mkstemp(path);
    const char text[] = "DOWN\n\"a b\"\r\nC-c\n";
    // sizeof counts the closing zero byte, which must stay out of the script.
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    unsetenv("K8_KEYS");
    setenv("K8_KEYS_FILE", path, 1);
    machine_reset();
    headless_init();
    std::vector<uint16_t> keys;
    // Five keys from three lines: DOWN, then a, the blank and b from the quoted text, then C-c.
    // Both \n and \r\n separate tokens.
    for (int i = 0; i < 5; i++) {
        headless_wait_input(-1);
        keys.push_back(bios_key_wait());
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3D00, 0x1D61, 0x3420, 0x2D62, 0x2B03}));
    unsetenv("K8_KEYS_FILE");
    unlink(path);
}

TEST(KeyScript, BlockingReadTakesEveryTokenUpToAKey) {
    std::string dir = make_temp_dir();
    setenv("K8_SNAP_DIR", dir.c_str(), 1);
    setenv("K8_CLOCK", "2024-02-29 13:45:00", 1);
    setenv("K8_KEYS", "+CTRL WAIT 5 SNAP s a", 1);
    machine_reset();
    headless_init();
    long long start = headless_clock();
    headless_wait_input(-1);
    // The single wait ran through +CTRL, WAIT 5 and SNAP and stopped at the first key. All five
    // seconds passed within it, and the dump was made while CTRL was held, hence shift=16.
    EXPECT_EQ(machine().key_count, 1);
    EXPECT_EQ(bios_key_wait(), 0x1D01);  // CTRL held: control character
    EXPECT_EQ(headless_clock() - start, 5);
    EXPECT_EQ(read_file(dir + "/s.info").find("shift=16\n") != std::string::npos, true);
    unsetenv("K8_SNAP_DIR");
    unsetenv("K8_CLOCK");
    unsetenv("K8_KEYS");
    std::system(("rm -rf " + dir).c_str());
}

TEST(KeyScript, APollTakesOneTokenThatIsNoKey) {
    setenv("K8_CLOCK", "2024-02-29 13:45:00", 1);
    setenv("K8_KEYS", "+SHIFT WAIT 2 -SHIFT a b", 1);
    machine_reset();
    headless_init();
    long long start = headless_clock();
    struct tm t{};
    // struct tm counts years from 1900 and months from 0, so 124 and 1 are February 2024. The -1
    // below lets mktime work out whether summer time applies.
    t.tm_year = 124;
    t.tm_mon = 1;
    t.tm_mday = 29;
    t.tm_hour = 13;
    t.tm_min = 45;
    t.tm_isdst = -1;
    EXPECT_EQ(start, static_cast<long long>(mktime(&t)));
    struct Step {
        int timeout_ms;  // a look without waiting is a poll too
        int keys;
        uint8_t shift;
        long long seconds;
    };
    // In order these polls take +SHIFT, the first second of WAIT 2, its second one, -SHIFT, and a.
    // The key b stays in the script.
    const Step steps[] = {{0, 0, 1, 0}, {50, 0, 1, 1}, {0, 0, 1, 2}, {50, 0, 0, 2}, {50, 1, 0, 2}};
    for (const Step& s : steps) {
        headless_wait_input(s.timeout_ms);
        EXPECT_EQ(machine().key_count, s.keys);
        EXPECT_EQ(machine().shift_keys, s.shift);
        EXPECT_EQ(headless_clock() - start, s.seconds);
    }
    EXPECT_EQ(bios_key_wait(), 0x1D61);  // SHIFT was released before the key
    unsetenv("K8_CLOCK");
    unsetenv("K8_KEYS");
}

TEST(KeyScript, AWaitCostsAtMostAnHourOfPollsWhateverItsLength) {
    // Each poll of the wait reads the clock at the minute and second that a wait of
    // one second a poll would give; the whole wait has passed when the key comes.
    for (long long seconds : {5LL, 3600LL, 3601LL, 7205LL, 999999999999LL}) {
        const std::string script = "WAIT " + std::to_string(seconds) + " a";
        setenv("K8_CLOCK", "2024-02-29 13:45:00", 1);
        setenv("K8_KEYS", script.c_str(), 1);
        machine_reset();
        headless_init();
        const long long start = headless_clock();
        long long polls = 0;
        // The bound ends the loop if no key ever comes: no wait may take more than 3600 polls.
        while (machine().key_count == 0 && polls <= 3601) {
            headless_wait_input(50);
            if (machine().key_count == 0) {
                polls++;
                // Compared within the hour only, because whole hours may pass in a single poll:
                // for 3601 the one poll moves the clock by 3601 seconds, which is 1 modulo 3600.
                EXPECT_EQ((headless_clock() - start) % 3600, polls % 3600) << script << " poll " << polls;
            }
        }
        // The poll that brings the key is not counted. 3600 seconds take 3600 polls, 3601 take
        // one, and 7205 take 7204 % 3600 + 1 = 5.
        EXPECT_EQ(polls, (seconds - 1) % 3600 + 1) << script;
        EXPECT_EQ(headless_clock() - start, seconds) << script;
        EXPECT_EQ(bios_key_wait(), 0x1D61);
    }
    unsetenv("K8_CLOCK");
    unsetenv("K8_KEYS");
}

// K8_CLOCK is local time, summer time included: the program reads back the hour given.
TEST(KeyScript, ClockIsLocalTimeInSummerToo) {
    const char* old_tz = std::getenv("TZ");
    // Copied, since the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old_tz ? old_tz : "";
    // One hour ahead of UTC, with summer time from the last Sunday of March to the last of
    // October, so the July date falls inside it whatever zone the tests run in.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    setenv("K8_CLOCK", "2024-07-01 12:34:56", 1);
    setenv("K8_KEYS", "a", 1);
    machine_reset();
    headless_init();
    const time_t now = static_cast<time_t>(headless_clock());
    struct tm t{};
    localtime_r(&now, &t);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_min, 34);
    EXPECT_EQ(t.tm_isdst, 1);
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone was changed for the whole process; without this call the library could go on using
    // the test's rules.
    tzset();
    unsetenv("K8_CLOCK");
    unsetenv("K8_KEYS");
}

struct BadCase {
    std::vector<std::pair<std::string, std::string>> env;
    const char* named;  // the message names this
};

TEST(KeyScript, BadSettingsEndWithExitCodeTwoAndOneLine) {
    const BadCase cases[] = {
        {{{"K8_KEYS", "ESC FOO RETURN"}}, "\"FOO\""},
        {{{"K8_KEYS", "a \"unended\ntext"}}, "unterminated quote"},
        {{{"K8_KEYS", "WAIT soon"}}, "WAIT"},
        {{{"K8_KEYS", "a WAIT"}}, "WAIT needs an argument"},
        {{{"K8_KEYS", "SNAP"}}, "SNAP needs an argument"},
        {{{"K8_KEYS", "SNAP ../up"}}, "\"../up\""},
        {{{"K8_KEYS", "SNAP sub/a"}}, "\"sub/a\""},
        {{{"K8_KEYS", "a SNAP .."}}, "plain file name"},
        {{{"K8_KEYS", "F11"}}, "\"F11\""},
        {{{"K8_KEYS", "C-1"}}, "\"C-1\""},
        {{{"K8_KEYS_FILE", "/nonexistent/keys"}}, "K8_KEYS_FILE"},
        {{{"K8_CLOCK", "2024-13-01 00:00:00"}}, "K8_CLOCK"},
        {{{"K8_CLOCK", "2024-02-30 00:00:00"}}, "K8_CLOCK"},
        {{{"K8_CLOCK", "yesterday"}}, "K8_CLOCK"},
        {{{"K8_CLOCK", "2024-02-29 13:45:00 noon"}}, "K8_CLOCK"},
        {{{"K8_CLOCK", "1979-12-31 00:00:00"}}, "K8_CLOCK"},  // before the first DOS date
        {{{"K8_CLOCK", "2024-02-29 13:60:00"}}, "K8_CLOCK"},
        {{{"K8_CLOCK", "2024-02-29 13:45:60"}}, "K8_CLOCK"},
        {{{"K8_DISPLAY", "window"}}, "K8_DISPLAY"},
        {{{"K8_KEYS", "SNAP a"}, {"K8_SNAP_DIR", "/nonexistent/dir"}}, "/nonexistent/dir/a"},
        {{{"K8_KEYS", "RETURN q"}, {"K8_SCREEN_DUMP", "/nonexistent/end"}}, "/nonexistent/end"},
    };
    // Each case needs its own process, because a bad setting ends the program. The first pair of
    // env only labels a failure.
    for (const BadCase& c : cases) {
        RunResult r = run_program(c.env);
        std::string what = c.env[0].first + "=" + c.env[0].second;
        EXPECT_EQ(r.exit_code, 2) << what;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << what << ": " << r.err;
        // Exactly one newline, even for the unterminated quote, whose script contains a newline of
        // its own.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    }
}

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string dir;
};

TEST_F(HeadlessRun, TypedDoubleByteTextLandsInTheDumps) {
    // The quoted text and RETURN answer the prompt's reads; everything from +CTRL on is taken by
    // the polls of the clock loop.
    RunResult r = run_program({{"K8_KEYS", "\"日本語ab\" RETURN +CTRL SNAP typed -CTRL WAIT 2 SNAP later q"},
                               {"K8_CLOCK", "2024-02-29 13:45:00"},
                               {"K8_SNAP_DIR", dir},
                               {"K8_SCREEN_DUMP", dir + "/atexit"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::vector<std::string> text = lines_of(read_file(dir + "/typed.txt"));
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[0], "名前: 日本語ab");
    EXPECT_EQ(text[1], "");
    EXPECT_EQ(text[24], std::string(70, ' ') + "13:45:00");
    EXPECT_EQ(lines_of(read_file(dir + "/later.txt"))[24], std::string(70, ' ') + "13:45:02");

    std::vector<std::string> attr = lines_of(read_file(dir + "/typed.attr"));
    ASSERT_EQ(attr.size(), 25u);
    // Two hex digits a cell with a blank between cells: 80 * 3 - 1 = 239 characters.
    EXPECT_EQ(attr[0].size(), 80u * 3 - 1);
    EXPECT_EQ(attr[0].substr(0, 6), "E1 E1 ");

    std::vector<std::string> gfx = lines_of(read_file(dir + "/typed.gfx"));
    ASSERT_EQ(gfx.size(), 400u);
    EXPECT_EQ(gfx[0], "22222222" + std::string(632, '0'));
    EXPECT_EQ(gfx[15].substr(0, 9), "222222220");
    EXPECT_EQ(gfx[16], std::string(640, '0'));

    std::vector<std::string> pal = lines_of(read_file(dir + "/typed.pal"));
    ASSERT_EQ(pal.size(), 16u);
    EXPECT_EQ(pal[0], "000");
    EXPECT_EQ(pal[2], "123");
    EXPECT_EQ(pal[7], "FFF");

    EXPECT_EQ(read_file(dir + "/typed.info"),
              "cursor_col=1\ncursor_row=2\ncursor_shown=1\nfkey_line=0\nline_mode=1\nshift=16\ncursor_blink=1\n");
    // The second dump comes after -CTRL, so the held key must be gone from it.
    EXPECT_NE(read_file(dir + "/later.info").find("shift=0\n"), std::string::npos);
    // K8_SCREEN_DUMP: once more at the end.
    EXPECT_EQ(lines_of(read_file(dir + "/atexit.txt"))[0], "名前: 日本語ab");
}

TEST_F(HeadlessRun, WithoutATerminalOnlyAHeadlessRunAskedForRuns) {
    // K8_DISPLAY empty counts as unset: standard input and output are no terminal here.
    RunResult r = run_program({{"K8_DISPLAY", ""}, {"K8_KEYS", "SNAP s q"}, {"K8_SNAP_DIR", dir},
                               {"K8_SCREEN_DUMP", dir + "/end"}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("K8_DISPLAY=headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The refusal comes before anything is written: neither SNAP nor the dump at the end has left
    // a file.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(HeadlessRun, DumpsReplaceALinkAtTheirNameAndLeaveItsTargetAlone) {
    const std::string victim = dir + "/victim";
    std::ofstream(victim) << "keep";
    // Opening such a name for writing would follow the link and overwrite the victim, so the dump
    // has to replace the name itself.
    for (const char* suffix : {".txt", ".png"}) ASSERT_EQ(symlink(victim.c_str(), (dir + "/s" + suffix).c_str()), 0);
    RunResult r = run_program({{"K8_KEYS", "SNAP s RETURN q"}, {"K8_SNAP_DIR", dir}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(victim), "keep");
    for (const char* suffix : {".txt", ".png"}) {
        struct stat st;
        // lstat looks at the name itself; stat would follow a remaining link and report the victim
        // as a regular file.
        ASSERT_EQ(lstat((dir + "/s" + suffix).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << suffix;
    }
    EXPECT_EQ(lines_of(read_file(dir + "/s.txt"))[0], "名前:");  // trailing blanks cut
    // Only the dump's own files: nothing left beside them. They are ordinary files,
    // readable as the umask allows, not private ones.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once.
    umask(mask);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        files += e.path().filename().string()[0] != '.';
        struct stat st;
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        if (e.path() != victim) {
            // With a umask of 022, for example, this is 0644.
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << e.path();
        }
    }
    // The six files of a dump (.txt, .attr, .gfx, .pal, .info and .png) and the victim.
    EXPECT_EQ(files, 7);
}

TEST_F(HeadlessRun, DumpsAreMadeInsideTheirFolder) {
    // The dumps' folder is open to the user, the one around it is not.
    const std::string snaps = dir + "/snaps";
    ASSERT_EQ(mkdir(snaps.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask, so full access needs a chmod of its own.
    ASSERT_EQ(chmod(snaps.c_str(), 0777), 0);
    // Readable and searchable but not writable: a temporary file made beside the dumps' folder
    // instead of in it would fail. Root ignores such permissions, hence as_user below.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    RunResult r = run_program({{"K8_KEYS", "SNAP s RETURN q"}, {"K8_SNAP_DIR", snaps}}, true);
    // Before the assertion, which would leave the test at once on failure and keep TearDown from
    // deleting the folder.
    chmod(dir.c_str(), 0700);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(read_file(snaps + "/s.txt"))[0], "名前:");
}

TEST_F(HeadlessRun, ADumpThatCannotBeWrittenNamesItsFileAndLeavesNoTemporaryFile) {
    // A folder in the way of the last of the dump's files.
    ASSERT_EQ(mkdir((dir + "/s.png").c_str(), 0755), 0);
    RunResult r = run_program({{"K8_KEYS", "SNAP s RETURN q"}, {"K8_SNAP_DIR", dir}});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(dir + "/s.png: "), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order.
    std::sort(names.begin(), names.end());
    // s.png is the folder made above; the five others were finished before the failure. Hidden
    // names are collected too, so a left-over temporary file would show here.
    EXPECT_EQ(names, (std::vector<std::string>{"s.attr", "s.gfx", "s.info", "s.pal", "s.png", "s.txt"}));
}

TEST_F(HeadlessRun, ScriptUsedUpWhileWaitingEndsWith98AndAFinalDump) {
    // There is no RETURN, so after x the prompt's next read finds the script empty.
    RunResult r = run_program({{"K8_KEYS", "\"x\""}, {"K8_SNAP_DIR", dir}});
    EXPECT_EQ(r.exit_code, 98);
    EXPECT_NE(r.err.find("key script"), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(read_file(dir + "/final.txt"))[0], "名前: x");
    for (const char* suffix : {".attr", ".gfx", ".pal", ".info", ".png"}) {
        struct stat st;
        EXPECT_EQ(stat((dir + "/final" + suffix).c_str(), &st), 0) << suffix;
    }
}

TEST(ScreenDump, SecretCellsAndHalvesShowAsBlanks) {
    machine_reset();
    Machine& m = machine();
    m.text_char[0] = 'A';
    m.text_char[1] = 'B';
    m.text_attr[1] = 0xE0;  // secret
    m.text_char[2] = 0x4114;  // 漢, left half
    m.text_char[3] = 0xC114;
    m.text_char[4] = 0xC114;  // a right half alone
    m.text_char[5] = 'C';
    m.text_char[6] = 0x4114;
    m.text_char[7] = 0xC114;
    m.text_attr[6] = 0xE0;
    m.text_char[8] = 'D';
    std::string first = lines_of(screen_dump_text())[0];
    // By cell: A, the secret B as a blank, 漢 over two cells, the lone right half as a blank, C,
    // the secret pair as two blanks, D.
    EXPECT_EQ(first, std::string("A ") + "漢" + " C  D");
    // A single-byte code that is a Shift-JIS lead byte stays in its own cell; a
    // character of the half-width rows takes one cell; katakana show as they are.
    const uint16_t row[] = {0x81, 'A', 0x4109, 0xC109, 'B', 0xB1, 0x310A, 0xE0, 'C'};
    for (int i = 0; i < 9; i++) m.text_char[VRAM_COLUMNS + i] = row[i];
    // 81h, the right form C109h and E0h each leave one blank, so the characters after them keep
    // their columns.
    EXPECT_EQ(lines_of(screen_dump_text())[1], " AA Bｱｱ C");
    // A left half whose right half was overwritten shows nothing and moves nothing.
    const uint16_t lone[] = {'a', 0x4114, 'x', 'b'};
    for (int i = 0; i < 4; i++) m.text_char[2 * VRAM_COLUMNS + i] = lone[i];
    EXPECT_EQ(lines_of(screen_dump_text())[2], "a xb");
    // The dump follows the line mode, giving 20 rows in place of 25.
    crt_set_line_mode(0x01);
    EXPECT_EQ(lines_of(screen_dump_text()).size(), 20u);
}

}  // namespace

int main(int argc, char** argv) {
    const char* role = std::getenv("K8_TEST_ROLE");
    // Decided before the test library starts, so the child never runs the tests and cannot start
    // children of its own.
    if (role && std::strcmp(role, "typist") == 0) return typist_program();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
