// Text-mode files, environment, commands and free space of the virtual MS-DOS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/charset.h"
#include "dos_fixture.h"

namespace {

std::string read_all(DosFile* f) {
    std::string text;
    for (int c; (c = dos_read_char(f)) >= 0;) text += static_cast<char>(c);
    return text;
}

TEST(DosFiles, TextModeRoundTrips) {
    DosTree t;
    t.start();
    DosFile* f = dos_open("D:\\OUT.TXT", DOS_OPEN_CREATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_puts(f, "a\nb\r"), 0);
    EXPECT_EQ(dos_printf(f, "%s%d\n", sjis("日本"), 42), 0);
    EXPECT_EQ(dos_close(f), 0);
    EXPECT_EQ(t.read("OUT.TXT"), std::string("a\r\nb\r") + sjis("日本") + "42\r\n");
    struct stat st;
    ASSERT_EQ(stat(t.path("OUT.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // More than the write buffer holds goes out once, whole.
    f = dos_open("D:\\BIG.TXT", DOS_OPEN_CREATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_write(f, std::string(40000, 'x').data(), 40000), 0);
    EXPECT_EQ(dos_puts(f, "end"), 0);
    EXPECT_EQ(dos_close(f), 0);
    EXPECT_EQ(t.read("BIG.TXT"), std::string(40000, 'x') + "end");

    f = dos_open("D:\\OUT.TXT", DOS_OPEN_APPEND);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_puts(f, "z\n"), 0);
    EXPECT_EQ(dos_close(f), 0);
    f = dos_open("d:\\out.txt", DOS_OPEN_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), std::string("a\nb\r") + sjis("日本") + "42\nz\n");
    dos_close(f);

    // CR LF becomes "\n", a lone CR stays, 1Ah ends the text; a CR LF split across the
    // read buffer's edge is still one line end.
    std::string bytes = std::string(65535, 'x') + "\r\n" + "y\rz\r\n\x1A" + "after";
    t.file("IN.TXT", bytes);
    f = dos_open("D:\\IN.TXT", DOS_OPEN_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), std::string(65535, 'x') + "\ny\rz\n");
    EXPECT_EQ(dos_read_char(f), -1);
    dos_close(f);

    t.file("LINES.TXT", "abcde\r\nf");
    f = dos_open("D:\\LINES.TXT", DOS_OPEN_READ);
    ASSERT_NE(f, nullptr);
    char buf[4];
    std::vector<std::string> lines;
    while (dos_read_line(f, buf, sizeof buf)) lines.push_back(buf);
    EXPECT_THAT(lines, testing::ElementsAre("abc", "de\n", "f"));
    dos_close(f);
    t.file("LINES.TXT", "a\r\nb\r\n");
    f = dos_open("D:\\LINES.TXT", DOS_OPEN_READ);
    lines.clear();
    while (dos_read_line(f, buf, sizeof buf)) lines.push_back(buf);
    EXPECT_THAT(lines, testing::ElementsAre("a\n", "b\n"));  // a line end ends the piece
    // No file (one that did not open) and no buffer read as nothing, whatever the size.
    EXPECT_EQ(dos_read_line(nullptr, buf, 1), nullptr);
    EXPECT_EQ(dos_read_line(nullptr, buf, sizeof buf), nullptr);
    EXPECT_EQ(dos_read_line(f, nullptr, sizeof buf), nullptr);
    dos_close(f);

    EXPECT_EQ(dos_open("D:\\NOSUCH.TXT", DOS_OPEN_READ), nullptr);
    EXPECT_EQ(dos_open("D:\\", DOS_OPEN_READ), nullptr);  // a directory
}

// The files read through the DOS layer are the programs' own (menu data, memo, colour):
// a terminal, a device or a fifo at such a name would have them wait for input or read
// without end, so only a regular file (or a link to one) is opened.
TEST(DosFiles, ReadingOpensOnlyRegularFiles) {
    DosTree t;
    t.file("REAL.TXT", "text\r\n");
    symlink(t.path("REAL.TXT").c_str(), t.path("LINK.TXT").c_str());
    mkfifo(t.path("PIPE").c_str(), 0600);
    // A fifo with a silent writer: a read of it would wait.
    const int pipe_writer = open(t.path("PIPE").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe_writer, 0);
    // A terminal with something typed on it, the case of a memo named /dev/tty.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    ASSERT_EQ(write(master, "keys\n", 5), 5);
    t.start("", ";F=/dev");
    EXPECT_NE(t.read("REAL.TXT"), "");
    struct Case {
        std::string dos_path;
        bool opens;
    } cases[] = {
        {"D:\\REAL.TXT", true},
        {"D:\\LINK.TXT", true},
        {"D:\\PIPE", false},
        {"F:\\NULL", false},
        {"F:\\ZERO", false},
        {"F:\\PTS\\" + terminal.substr(terminal.rfind('/') + 1), false},
    };
    for (const Case& c : cases) {
        DosFile* f = dos_open(c.dos_path.c_str(), DOS_OPEN_READ);
        EXPECT_EQ(f != nullptr, c.opens) << c.dos_path;
        if (f && c.opens) {
            EXPECT_EQ(read_all(f), "text\n") << c.dos_path;
        }
        dos_close(f);
    }
    close(master);
    close(pipe_writer);
}

TEST(DosFiles, CreatingWhereASymlinkStandsFailsAndLeavesItsTargetAlone) {
    DosTree t;
    t.file("victim", "precious");
    symlink(t.path("victim").c_str(), t.path("K8TEMP.BAT").c_str());
    t.start();
    EXPECT_EQ(dos_open("D:\\K8TEMP.BAT", DOS_OPEN_CREATE), nullptr);
    EXPECT_EQ(dos_open("D:\\K8TEMP.BAT", DOS_OPEN_APPEND), nullptr);
    EXPECT_EQ(t.read("victim"), "precious");
    mkfifo(t.path("PIPE").c_str(), 0600);
    EXPECT_EQ(dos_open("D:\\PIPE", DOS_OPEN_CREATE), nullptr);  // no reader: no hang
}

TEST(DosFiles, WriteFailuresReachTheCaller) {
    DosTree t;
    t.start("", ";F=/dev");
    // /dev/full takes the bytes into the buffer and refuses them at the flush.
    DosFile* f = dos_open("F:\\full", DOS_OPEN_CREATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_puts(f, "echo off\n"), 0);
    EXPECT_EQ(dos_close(f), -1);
    f = dos_open("F:\\full", DOS_OPEN_CREATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_write(f, std::string(40000, 'x').data(), 40000), -1);  // big enough to flush
    EXPECT_EQ(dos_puts(f, "more"), -1);
    EXPECT_EQ(dos_close(f), -1);

    dos_fail_nth(DOS_FAULT_WRITE, 2);
    f = dos_open("D:\\A.BAT", DOS_OPEN_CREATE);
    EXPECT_EQ(dos_puts(f, "one\n"), 0);
    EXPECT_EQ(dos_puts(f, "two\n"), -1);
    EXPECT_EQ(dos_puts(f, "three\n"), -1);  // the failure is kept
    EXPECT_EQ(dos_close(f), -1);

    dos_fail_nth(DOS_FAULT_CLOSE, 1);
    f = dos_open("D:\\A.BAT", DOS_OPEN_CREATE);
    EXPECT_EQ(dos_puts(f, "one\n"), 0);
    EXPECT_EQ(dos_close(f), -1);
    f = dos_open("D:\\A.BAT", DOS_OPEN_CREATE);  // counted once: this one works
    EXPECT_EQ(dos_close(f), 0);

    dos_fail_nth(DOS_FAULT_CREATE, 1);
    EXPECT_EQ(dos_open("D:\\A.BAT", DOS_OPEN_CREATE), nullptr);
    dos_fail_nth(DOS_FAULT_RENAME, 1);
    EXPECT_EQ(dos_rename("D:\\A.BAT", "D:\\B.BAT"), -1);
    EXPECT_EQ(dos_rename("D:\\A.BAT", "D:\\B.BAT"), 0);
    EXPECT_EQ(dos_delete("D:\\B.BAT"), 0);
    EXPECT_EQ(dos_delete("D:\\B.BAT"), -1);
}

TEST(DosFiles, ReplacementTakesTheTargetsPlaceOnlyWhenWhole) {
    DosTree t;
    t.file("K8MENU.COL", "old");
    chmod(t.path("K8MENU.COL").c_str(), 0644);
    t.start();
    auto only_the_target = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(t.root)) n += e.path().filename() != "K8MENU.COL";
        return n == 0;
    };
    for (DosFault fault : {DOS_FAULT_WRITE, DOS_FAULT_CLOSE, DOS_FAULT_RENAME}) {
        DosFile* f = dos_replace_begin("D:\\K8MENU.COL");
        ASSERT_NE(f, nullptr);
        dos_fail_nth(fault, 1);
        dos_puts(f, "new\n");
        EXPECT_EQ(dos_replace_commit(f), -1) << fault;
        dos_fail_nth(fault, 0);
        EXPECT_EQ(t.read("K8MENU.COL"), "old");
        EXPECT_TRUE(only_the_target());
    }
    DosFile* f = dos_replace_begin("D:\\K8MENU.COL");
    dos_puts(f, "new\n");
    EXPECT_EQ(dos_replace_commit(f), 0);
    EXPECT_EQ(t.read("K8MENU.COL"), "new\r\n");
    struct stat st;
    ASSERT_EQ(stat(t.path("K8MENU.COL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(only_the_target());

    // The user's own link, however short the name it holds, leads to the file written.
    t.file("c", "old");
    symlink("c", t.path("LINK.COL").c_str());
    f = dos_replace_begin("D:\\LINK.COL");
    ASSERT_NE(f, nullptr);
    dos_puts(f, "new\n");
    EXPECT_EQ(dos_replace_commit(f), 0);
    EXPECT_TRUE(fs::is_symlink(t.path("LINK.COL")));
    EXPECT_EQ(t.read("c"), "new\r\n");
    // A folder is no file to write over.
    t.dir("DIR.COL");
    EXPECT_EQ(dos_replace_begin("D:\\DIR.COL"), nullptr);
}

TEST(DosEnvironment, PathInDosFormThroughTheDrives) {
    DosTree t;
    t.dir("Tools/Bin Dir");
    t.start();
    std::string host = t.path("Tools/Bin Dir") + ":/usr/bin:relative:/:/no/such";
    setenv("PATH", host.c_str(), 1);
    const char* first = dos_getenv("PATH");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "D:\\TOOLS\\BINDIR~1;C:\\USR\\BIN;C:\\;C:\\NO\\SUCH");
    setenv("PATH", "C:\\DOS;C:\\BIN", 1);
    EXPECT_STREQ(dos_getenv("PATH"), "C:\\DOS;C:\\BIN");
    EXPECT_STREQ(first, "D:\\TOOLS\\BINDIR~1;C:\\USR\\BIN;C:\\;C:\\NO\\SUCH");  // still valid

    setenv("K8_DRIVES", ("D=" + t.root).c_str(), 1);
    dos_init();
    setenv("PATH", (t.path("Tools") + ":/usr/bin").c_str(), 1);
    EXPECT_STREQ(dos_getenv("PATH"), "D:\\TOOLS");  // on no drive: left out
    setenv("K8_TEST_VALUE", "x;y", 1);
    EXPECT_STREQ(dos_getenv("K8_TEST_VALUE"), "x;y");
    EXPECT_EQ(dos_getenv("K8_TEST_UNSET"), nullptr);
}

TEST(DosCommands, RunThroughComspecInTheCurrentDirectory) {
    DosTree t;
    t.dir("Work");
    t.start();
    const char* saved = getenv("COMSPEC");
    std::string saved_value = saved ? saved : "";
    // Set to nothing: nothing runs. Unset: MS-DOS always has one.
    setenv("COMSPEC", "", 1);
    EXPECT_STREQ(dos_getenv("COMSPEC"), "");
    EXPECT_EQ(dos_run_command("echo ran > ran.txt"), -1);
    EXPECT_FALSE(fs::exists(t.path("ran.txt")));
    unsetenv("COMSPEC");
    EXPECT_STREQ(dos_getenv("COMSPEC"), "/bin/sh");
    EXPECT_EQ(dos_run_command("echo ran > ran.txt"), 0);
    EXPECT_EQ(t.read("ran.txt"), "ran\n");

    setenv("COMSPEC", "/bin/sh", 1);
    ASSERT_EQ(dos_chdir("\\WORK"), 0);
    EXPECT_EQ(dos_run_command((std::string("pwd > here.txt; printf ") + sjis("日本") + " > jp.txt; exit 7").c_str()), 7);
    EXPECT_EQ(t.read("Work/here.txt"), t.path("Work") + "\n");
    EXPECT_EQ(t.read("Work/jp.txt"), "日本");
    // A DOS path word reaches the host program as its host path, $ and all.
    t.file("Work/$$A$$.TXT", "x");
    EXPECT_EQ(dos_run_command("cat D:\\WORK\\$$A$$.TXT > D:\\WORK\\COPY.TXT"), 0);
    EXPECT_EQ(t.read("Work/COPY.TXT"), "x");
    EXPECT_EQ(dos_run_command("kill -9 $$"), 128 + 9);
    setenv("COMSPEC", "/no/such/shell", 1);
    EXPECT_EQ(dos_run_command("true"), 127);
    if (saved) setenv("COMSPEC", saved_value.c_str(), 1);
    else unsetenv("COMSPEC");
}

// The interpreter gets "-c" and the line, or for an empty line (blanks only) nothing,
// so that it starts interactive.
TEST(DosCommands, EmptyCommandStartsTheInterpreterAlone) {
    DosTree t;
    t.file("rec.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > args.txt\n");
    fs::permissions(t.path("rec.sh"), fs::perms::owner_all);
    t.start();
    const char* saved = getenv("COMSPEC");
    std::string saved_value = saved ? saved : "";
    setenv("COMSPEC", t.path("rec.sh").c_str(), 1);
    const struct {
        const char* command;
        const char* args;
    } cases[] = {{"echo a  b", "2|-c|echo a  b|"}, {"", "0|"}, {"  ", "0|"}};
    for (const auto& c : cases) {
        EXPECT_EQ(dos_run_command(c.command), 0) << c.command;
        EXPECT_EQ(t.read("args.txt"), c.args) << "[" << c.command << "]";
    }
    if (saved) setenv("COMSPEC", saved_value.c_str(), 1);
    else unsetenv("COMSPEC");
}

// While the command runs, the keyboard's interrupt and quit go to it alone: this
// process ignores them, the command has them at their defaults (even when this
// process ignored them before), and this process's own handling comes back after.
TEST(DosCommands, InterruptStopsTheCommandNotTheCaller) {
    DosTree t;
    t.start();
    setenv("COMSPEC", "/bin/sh", 1);
    struct sigaction ignore {}, before {}, after {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &before);
    sigaction(SIGQUIT, &ignore, nullptr);
    EXPECT_EQ(dos_run_command("kill -INT $$; sleep 1"), 128 + SIGINT);
    EXPECT_EQ(dos_run_command("kill -QUIT $$; sleep 1"), 128 + SIGQUIT);
    sigaction(SIGINT, &before, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGQUIT, &dfl, nullptr);
    // The interrupt reaches this process too (as from the keyboard, to the whole
    // group): it is ignored while the command runs, which then ends as it likes.
    EXPECT_EQ(dos_run_command("kill -INT $PPID; kill -QUIT $PPID; exit 3"), 3);
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

long long free_bytes(const DosFreeSpace& s) {
    return static_cast<long long>(s.free_clusters) * s.sectors_per_cluster * s.bytes_per_sector;
}

TEST(DosFreeSpaceTest, OverrideIsExactAndEveryFigureCapped) {
    DosTree t;
    struct Case {
        long long given, reported;
    } cases[] = {
        {102400, 102400},
        {0, 0},
        {512LL * 65535 * 3, 512LL * 65535 * 3},
        {0x7FFF8000LL, 0x7FFF8000LL},
        {0x7FFF8000LL - 512, 0x7FFF8000LL - 512},
        {512LL * 65537, 512LL * 65536},  // a prime count of sectors: clusters of two
        {1LL << 40, 0x7FFF8000LL},
        {1000, 512},  // below a sector: what whole sectors hold
    };
    for (const Case& c : cases) {
        setenv("K8_DRIVES", ("C=/;E=" + t.root + ",free=" + std::to_string(c.given)).c_str(), 1);
        dos_init();
        DosFreeSpace s{};
        ASSERT_EQ(dos_free_space(5, &s), 0);
        EXPECT_EQ(s.bytes_per_sector, 512);
        EXPECT_EQ(free_bytes(s), c.reported) << c.given;
        EXPECT_GE(s.total_clusters, s.free_clusters);
    }
    DosFreeSpace s{};
    EXPECT_EQ(dos_free_space(4, &s), -1);  // D: unmapped
    ASSERT_EQ(dos_free_space(3, &s), 0);   // the host's own figure for C:
    struct statvfs vfs;
    ASSERT_EQ(statvfs("/", &vfs), 0);
    long long host = std::min(static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize), 0x7FFF8000LL);
    EXPECT_LE(free_bytes(s), host);
    EXPECT_GT(free_bytes(s), host - 64LL * 512 - 1024 * 1024);  // allow for the space changing meanwhile
}

}  // namespace
