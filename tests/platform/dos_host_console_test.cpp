// Console text on the host's standard output. The locale is read once per process,
// so each case runs in a fresh process of its own (a death test re-executed).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/charset.h"
#include "platform/host_console.h"

namespace {

// Sets LC_ALL for one test and puts the old value back.
struct LocaleSetting {
    std::string saved;
    bool had;
    explicit LocaleSetting(const char* value) {
        const char* old = getenv("LC_ALL");
        had = old != nullptr;
        if (had) saved = old;
        setenv("LC_ALL", value, 1);
    }
    ~LocaleSetting() {
        if (had) setenv("LC_ALL", saved.c_str(), 1);
        else unsetenv("LC_ALL");
    }
};

// Writes the pieces with standard output sent to a file, and exits 0 when the file
// then holds exactly `expected`.
void write_and_check(const std::vector<std::string>& pieces, const std::string& expected) {
    char name[] = "/tmp/k8console-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(2);
    for (const std::string& p : pieces) host_console_write(p.data(), p.size());
    host_console_flush();
    std::string got(4096, '\0');
    ssize_t n = pread(fd, got.data(), got.size(), 0);
    unlink(name);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (got != expected) {
        fprintf(stderr, "got [%s]\n", got.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(DosHostConsole, ShiftJisBecomesUtf8EvenWhenACharacterIsSplit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LocaleSetting locale("C.UTF-8");
    std::string text = std::string("A") + sjis("日本") + "\xB1 ok\n";  // \xB1: half-width ｱ
    std::vector<std::string> pieces = {text.substr(0, 2), text.substr(2, 2), text.substr(4)};
    EXPECT_EXIT(write_and_check(pieces, "A日本ｱ ok\n"), testing::ExitedWithCode(0), "");
    // A pair that is no character gives one mark and the text goes on.
    EXPECT_EXIT(write_and_check({"x\x85\x40y"}, "x?y"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(write_and_check({"x\x85\x40"}, "x?"), testing::ExitedWithCode(0), "");
    // A byte that starts no character is one mark alone.
    EXPECT_EXIT(write_and_check({"x\x80yz"}, "x?yz"), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(write_and_check({"!"}, "!"), testing::ExitedWithCode(0), "");
}

// Into a file the text goes in blocks: a full one goes out before any flush.
void write_a_block() {
    char name[] = "/tmp/k8console-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(2);
    unlink(name);
    host_console_write("ab", 2);
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != 0) std::_Exit(1);
    const std::string block(9000, 'x');
    host_console_write(block.data(), block.size());
    std::_Exit(fstat(fd, &st) == 0 && st.st_size == 9002 ? 0 : 1);
}

// A terminal shows the text as it comes.
void write_to_a_terminal() {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || dup2(slave, 1) < 0) std::_Exit(2);
    host_console_write("ab", 2);
    char got[8];
    struct pollfd p = {master, POLLIN, 0};
    std::_Exit(poll(&p, 1, 0) == 1 && read(master, got, sizeof got) == 2 ? 0 : 1);
}

TEST(DosHostConsole, TextIntoAFileGoesOutInBlocksOntoATerminalAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LocaleSetting locale("C");
    EXPECT_EXIT(write_a_block(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(write_to_a_terminal(), testing::ExitedWithCode(0), "");
}

// The locale is asked without changing the program's own.
TEST(DosHostConsole, AskingTheLocaleLeavesTheProgramsLocaleAlone) {
    ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
    {
        LocaleSetting locale("C.UTF-8");
        EXPECT_TRUE(host_locale_is_utf8());
    }
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    LocaleSetting locale("C");
    EXPECT_FALSE(host_locale_is_utf8());
}

// An output that takes nothing (a full disk) loses the text; the program goes on.
void write_to_full_output() {
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(2);
    alarm(10);  // a write retried for ever ends the child by the signal
    host_console_write("lost\n", 5);
    host_console_flush();
    std::_Exit(0);
}

TEST(DosHostConsole, AFullOutputLosesTheTextAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LocaleSetting locale("C");
    EXPECT_EXIT(write_to_full_output(), testing::ExitedWithCode(0), "");
}

// What is held back still comes out when the program ends: the text in blocks, and a
// lead byte that never got its second byte as one mark. The check is made at exit,
// after the console's own handler (registered later, so run first).
const char* at_exit_expected = "";
void check_at_exit() {
    std::string got(16384, '\0');
    ssize_t n = pread(1, got.data(), got.size(), 0);
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::_Exit(got == at_exit_expected ? 0 : 1);
}

void write_and_exit(const std::string& text, const char* expected) {
    char name[] = "/tmp/k8console-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0 || dup2(fd, 1) < 0) std::_Exit(2);
    unlink(name);
    at_exit_expected = expected;
    std::atexit(check_at_exit);
    host_console_write(text.data(), text.size());
    std::exit(0);
}

TEST(DosHostConsole, HeldBackTextComesOutAtTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LocaleSetting locale("C.UTF-8");
    EXPECT_EXIT(write_and_exit("ok\x88", "ok?"), testing::ExitedWithCode(0), "");
}

// Written to a terminal; exits 0 when the terminal got exactly `expected`.
void write_to_terminal_and_check(const std::string& text, const std::string& expected) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || dup2(slave, 1) < 0) std::_Exit(2);
    host_console_write(text.data(), text.size());
    std::string got(256, '\0');
    struct pollfd p = {master, POLLIN, 0};
    ssize_t n = poll(&p, 1, 1000) == 1 ? read(master, got.data(), got.size()) : -1;
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::_Exit(got == expected ? 0 : 1);
}

// Under a locale without Japanese a pipe or file gets the bytes as they are, for the
// scripts that read them; a terminal gets UTF-8, as the menu's screen is drawn.
TEST(DosHostConsole, UnderTheCLocaleFilesGetTheBytesATerminalUtf8) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"C", "POSIX"}) {
        LocaleSetting locale(name);
        std::string text = std::string("A") + sjis("日本") + "\033[0m";
        EXPECT_EXIT(write_and_check({text.substr(0, 2), text.substr(2)}, text), testing::ExitedWithCode(0), "") << name;
        EXPECT_EXIT(write_to_terminal_and_check(text, "A日本\033[0m"), testing::ExitedWithCode(0), "") << name;
    }
}

}  // namespace
