#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include "caller/batch_runner.h"
#include "platform/host_console.h"
#include "platform/dos.h"
#include "platform/host_batch_io.h"
#include "platform/host_process.h"
#include "support/test_support.h"

namespace {

// One row of the parser table. The texts are UTF-8 as written here and are converted to code page
// 932 before parsing and before comparing; level stays 0 for lines that are not an errorlevel
// test.
struct ParseCase {
    const char* line;
    BatchVerb verb;
    const char* word;
    const char* rest;
    bool quiet, negate;
    int level;
    const char* redirections;  // stream, ">" or ">>", target; blank-separated
};

// Flattens the redirections into one string, so that a single comparison covers their number,
// order, stream, mode and target. "ECHO x 2>NUL >> LOG.TXT" gives "2>NUL 1>>LOG.TXT ", with a
// blank after each entry; a redirection without a target shows as "BAD " in front.
std::string redirections_text(const BatchLine& line) {
    std::string text;
    if (line.bad_redirection) text += "BAD ";
    for (const BatchRedirection& r : line.redirections)
        text += std::to_string(r.stream) + (r.append ? ">>" : ">") + r.target + " ";
    return text;
}

TEST(BatchRunner, ParsesEveryFormOfTheDialect) {
    // Some rows differ by one detail. A digit names the stream only when it stands apart from the
    // word before it: "x 2>NUL" redirects stream 2, but "x2>Y" prints x2 and redirects stream 1.
    // The value of SET keeps its leading blank, a label loses its colon in word but not in rest,
    // and a form the parser does not know returns the whole line in rest.
    const ParseCase cases[] = {
        {"", BATCH_NOTHING, "", "", false, false, 0, ""},
        {":EXCUTE", BATCH_LABEL, "EXCUTE", "", false, false, 0, ""},
        {"c:", BATCH_DRIVE, "C:", "", false, false, 0, ""},
        {"CD \\WP", BATCH_CD, "CD", "\\WP", false, false, 0, ""},
        {"cd\\tools", BATCH_CD, "cd\\tools", "\\tools", false, false, 0, ""},
        {"set WORK=C:\\TMP\\", BATCH_SET, "WORK", "C:\\TMP\\", false, false, 0, ""},
        {"set RKAN_ENV= -w", BATCH_SET, "RKAN_ENV", " -w", false, false, 0, ""},
        {"if  errorlevel 77 goto EXCUTE", BATCH_IF, "if", "goto EXCUTE", false, false, 77, ""},
        {"IF NOT ERRORLEVEL 1 K8", BATCH_IF, "IF", "K8", false, true, 1, ""},
        // The command of IF keeps its redirections: they are its own.
        {"if errorlevel 1 echo x >NUL", BATCH_IF, "if", "echo x >NUL", false, false, 1, ""},
        {"if exist FOO goto X", BATCH_UNKNOWN, "if", "if exist FOO goto X", false, false, 0, ""},
        {"goto END", BATCH_GOTO, "END", "END", false, false, 0, ""},
        {"GOTO :END x", BATCH_GOTO, "END", ":END x", false, false, 0, ""},
        {"@echo off", BATCH_ECHO, "echo", "off", true, false, 0, ""},
        {"ECHO hidden >NUL", BATCH_ECHO, "ECHO", "hidden", false, false, 0, "1>NUL "},
        {"echo a>OUT.TXT b", BATCH_ECHO, "echo", "a b", false, false, 0, "1>OUT.TXT "},
        {"ECHO x 2>NUL >> LOG.TXT", BATCH_ECHO, "ECHO", "x", false, false, 0, "2>NUL 1>>LOG.TXT "},
        {"ECHO x2>Y", BATCH_ECHO, "ECHO", "x2", false, false, 0, "1>Y "},
        {"ECHO 2>NUL", BATCH_ECHO, "ECHO", "", false, false, 0, "2>NUL "},
        {"ECHO x >", BATCH_ECHO, "ECHO", "x", false, false, 0, "BAD "},
        {"ECHO ポ>OUT 表", BATCH_ECHO, "ECHO", "ポ 表", false, false, 0, "1>OUT "},
        {"ECHO.", BATCH_ECHO, "ECHO", "", false, false, 0, ""},
        {"echo.off>NUL", BATCH_ECHO, "echo", "off", false, false, 0, "1>NUL "},
        {"rem このファイルは >X", BATCH_REM, "rem", "このファイルは >X", false, false, 0, ""},
        {"del C:\\TMP\\$$RKAN$$.CAP", BATCH_DEL, "del", "C:\\TMP\\$$RKAN$$.CAP", false, false, 0, ""},
        {"PAUSE >NUL", BATCH_PAUSE, "PAUSE", "", false, false, 0, "1>NUL "},
        {"cls", BATCH_CLS, "cls", "", false, false, 0, ""},
        {"type C:\\A.TXT >>B.TXT", BATCH_TYPE, "type", "C:\\A.TXT", false, false, 0, "1>>B.TXT "},
        {"call SUB\\B.BAT x", BATCH_CALL, "call", "SUB\\B.BAT x", false, false, 0, ""},
        {"K8", BATCH_K8, "K8", "", false, false, 0, ""},
        // A host command keeps its redirections for the shell.
        {"C:\\TMP\\$$RKAN$$ >NUL", BATCH_RUN, "C:\\TMP\\$$RKAN$$", ">NUL", false, false, 0, ""},
        {"foo>NUL", BATCH_RUN, "foo", ">NUL", false, false, 0, ""},
        // A double-byte character whose second byte is "|" stays in the command word.
        {"ポ", BATCH_RUN, "ポ", "", false, false, 0, ""},
        {"ROKAN -K8  foo", BATCH_RUN, "ROKAN", "-K8  foo", false, false, 0, ""},
        {"set NOVALUE", BATCH_UNKNOWN, "set", "set NOVALUE", false, false, 0, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        BatchLine line = parse_batch_line(test_support::to_cp932(c.line));
        EXPECT_EQ(line.verb, c.verb);
        EXPECT_EQ(line.word, test_support::to_cp932(c.word));
        EXPECT_EQ(line.rest, test_support::to_cp932(c.rest));
        EXPECT_EQ(line.quiet, c.quiet);
        EXPECT_EQ(line.negate, c.negate);
        EXPECT_EQ(line.level, c.level);
        EXPECT_EQ(redirections_text(line), c.redirections);
    }
}

TEST(BatchRunner, ExpandsVariables) {
    setenv("K8TEST_WORK", "C:\\TMP\\", 1);
    unsetenv("K8TEST_NONE");
    // As COMMAND.COM reads a batch line: an unset name is empty, %% one %, a lone % is
    // dropped and the text after it stays; a name may hold blanks.
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"%K8TEST_WORK%$$RKAN$$ >NUL", "C:\\TMP\\$$RKAN$$ >NUL"},
        {"%k8test_work%", "C:\\TMP\\"},
        {"a%K8TEST_NONE%b", "ab"},
        {"100%%", "100%"},
        {"50%", "50"},
        {"%", ""},
        {"%unclosed x", "unclosed x"},
        {"a%K8TEST_NONE b%a", "aa"},
        {"%%%K8TEST_WORK%%%", "%C:\\TMP\\%"},
        {"%%K8TEST_WORK%%", "%K8TEST_WORK%"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_variables(c.line), c.text) << c.line;
    // The bytes of a value are marked, the line's own are not.
    ExpandedLine e = expand_line("x%K8TEST_WORK%%%y");
    EXPECT_EQ(e.text, "xC:\\TMP\\%y");
    EXPECT_EQ(e.data, std::vector<bool>({false, true, true, true, true, true, true, true, false, false}));
}

// A drive C over a fresh folder that is also the current directory.
class BatchFolder : public ::testing::Test {
protected:
    // Host path of the folder; the batch files see the same place as C:\.
    std::string dir;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8batchXXXXXX");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The mapping has to be in the environment before dos_init is called. A test that needs
        // another drive sets K8_DRIVES anew and calls dos_init again.
        setenv("K8_DRIVES", ("C=" + dir).c_str(), 1);
        dos_init();
    }
    void TearDown() override {
        // Leaves the folder before it is removed, so that the process does not keep a deleted
        // directory as its current one.
        ASSERT_EQ(chdir("/"), 0);
        ASSERT_TRUE(test_support::remove_tree(dir));
    }
    // Takes a host path below the folder and turns the line ends into CR LF. Tests that need exact
    // bytes or a Unix script call test_support::write_file instead.
    void write(const std::string& name, const std::string& text) {
        test_support::write_file(dir + "/" + name, test_support::with_crlf(text));
    }
    // The tests also use this on files that should not exist: an empty result there means that the
    // command which would have made the file did not run.
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
};

// IF ERRORLEVEL asks for "at least". With 3 from the first sh, the test for 4 fails, NOT 3 fails
// and 3 succeeds, so control reaches the label, which is found although "right" and "RIGHT" differ
// in case. Either wrong jump would write "wrong" to the result file.
TEST_F(BatchFolder, BranchesOnErrorlevelAndExpandsWhatSetSet) {
    write("T.BAT",
          "@echo off\n"
          "set GREETING=hello\n"
          "sh -c \"exit 3\"\n"
          "if errorlevel 4 goto WRONG\n"
          "if not errorlevel 3 goto WRONG\n"
          "if errorlevel 3 goto right\n"
          ":WRONG\n"
          "sh -c \"echo wrong > result.txt\"\n"
          "goto END\n"
          ":RIGHT\n"
          "sh -c \"echo %GREETING% > result.txt\"\n"
          ":END\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("T.BAT", &run), BATCH_ENDED);
    EXPECT_EQ(read("result.txt"), "hello\n");
    // The 3 is gone because the last host command, the echo under :RIGHT, succeeded and set the
    // errorlevel to 0.
    EXPECT_EQ(run.errorlevel, 0);
    EXPECT_FALSE(run.echo);
}

TEST_F(BatchFolder, ABatchStartedWithoutCallTakesOverAndK8EndsTheRun) {
    ASSERT_EQ(mkdir((dir + "/SUB").c_str(), 0700), 0);
    // The CD comes first because B is looked up in the current directory. The last line would
    // write its marker one level up, so it would show if control ever came back to this file.
    write("A.BAT", "@echo off\nCD \\SUB\nB\nsh -c \"echo never > ../after.txt\"\n");
    write("SUB/B.BAT", "@echo off\nsh -c \"pwd > here.txt\"\nK8\nsh -c \"echo never > after.txt\"\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("A.BAT", &run), BATCH_START_MENU);
    EXPECT_EQ(read("SUB/here.txt"), dir + "/SUB\n");
    // The two markers separate two mistakes: this one would mean that A.BAT was resumed after B,
    // the next one that B.BAT went on past its K8 line.
    EXPECT_EQ(read("after.txt"), "");
    EXPECT_EQ(read("SUB/after.txt"), "");
}

TEST_F(BatchFolder, GotoAMissingLabelEndsTheFile) {
    write("G.BAT", "@echo off\ngoto NOWHERE\nsh -c \"echo ran > ran.txt\"\n");
    BatchRun run{0, true};
    // The outcome is the same as for a file that reached its last line; a missing label is not
    // reported to the caller as a failure of the run.
    EXPECT_EQ(run_batch_file("G.BAT", &run), BATCH_ENDED);
    EXPECT_EQ(read("ran.txt"), "");
}

TEST_F(BatchFolder, TheFinderBatchStartsTheMenuAgainWhenNothingIsFound) {
    // Puts the build directory in front of PATH so that the ROKAN line finds the finder there.
    std::string path = std::string(K8_BINARY_DIR) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    write("K8TEMP.BAT",
          "set WORK=C:\\\n"
          "set RKAN_ENV= -w%WORK%\n"
          "ROKAN -K8  NOSUCHCMD\n"
          "if  errorlevel 77 goto EXCUTE\n"
          "if  errorlevel 55 goto CAP\n"
          "if  errorlevel 1  goto END\n"
          "\n"
          ":EXCUTE\n"
          "%WORK%$$RKAN$$ >NUL\n"
          ":CAP\n"
          "CAP -dE %WORK%$$RKAN$$.CAP\n"
          "del %WORK%$$RKAN$$.CAP\n"
          "goto END\n"
          ":END\n"
          "K8\n");
    // Echo starts off here because this batch file has no "@echo off" line of its own.
    BatchRun run{0, false};
    EXPECT_EQ(run_batch_file("K8TEMP.BAT", &run), BATCH_START_MENU);
    // The finder's 1 is below 77 and 55, so only the third test jumps, past both the found command
    // and CAP. The batch must ask for the highest value first, since "errorlevel 1" would also be
    // true for 77. Nothing after :END changes the value before K8 stops the run.
    EXPECT_EQ(run.errorlevel, 1);
    EXPECT_EQ(read("$$RKAN$$.BAT"), "");
}

TEST_F(BatchFolder, AFinderThatCannotStartRunsNoOldMatch) {
    // A $$RKAN$$.BAT of an earlier search is still there; without rokan on PATH the
    // finder batch must not take the shell's 127 for "run the match".
    write("$$RKAN$$.BAT", "sh -c \"echo stale > stale.txt\"\n");
    // Makes the old match private so that it would be accepted if it were started. With write
    // permission for others it would be refused anyway, and the test would pass for the wrong
    // reason.
    ASSERT_EQ(chmod((dir + "/$$RKAN$$.BAT").c_str(), 0600), 0);
    write("K8TEMP.BAT",
          "@echo off\n"
          "ROKAN -K8  foo\n"
          "if  errorlevel 77 goto EXCUTE\n"
          "if  errorlevel 1  goto END\n"
          ":EXCUTE\n"
          "C:\\$$RKAN$$ >NUL\n"
          ":END\n"
          "K8\n");
    std::string saved_path = getenv("PATH");
    // Leaves the finder out of PATH. A raw 127 would satisfy "errorlevel 77", because the test
    // means at least 77; turned into 1, it fails that test and takes the jump to END.
    setenv("PATH", "/usr/bin:/bin", 1);
    test_support::RunResult r = test_support::run_captured([&] {
        BatchRun run{0, true};
        return run_batch_file("K8TEMP.BAT", &run) == BATCH_START_MENU ? 0 : 2;
    });
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Bad command or file name\n");
    EXPECT_EQ(read("stale.txt"), "");
}

// Whatever a finder that ran ends with becomes the errorlevel, up to 126: 127 (not
// found) and a signal read as its own failure, 1.
TEST_F(BatchFolder, TheFindersExitCodeBecomesTheErrorlevel) {
    // A stand-alone script replaces the finder and ends with whatever code the environment asks
    // for. Its name is in lower case while the batch line says ROKAN, so the test also relies on
    // the lookup coping with that.
    test_support::write_file(dir + "/rokan", "#!/bin/sh\nexit $ROKAN_CODE\n");
    ASSERT_EQ(chmod((dir + "/rokan").c_str(), 0700), 0);
    std::string saved_path = getenv("PATH");
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    write("F.BAT", "@echo off\nROKAN -K8 foo\n");
    // The values sit at the edges of the range: 126 is the highest passed on, 127 becomes 1 with a
    // message, and 130, which a shell gives for signal 2 (128 + 2), becomes 1 without one.
    const struct {
        const char* code;
        int errorlevel;  // also the exit code of the run
        const char* out;
    } cases[] = {{"0", 0, ""}, {"77", 77, ""}, {"126", 126, ""}, {"127", 1, "Bad command or file name\n"}, {"130", 1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        setenv("ROKAN_CODE", c.code, 1);
        test_support::RunResult r = test_support::run_captured([&] {
            // Starts from 5, a value no case expects, so that the row for 0 proves the finder's
            // code replaced the old errorlevel. The 255 below serves the same end: a wrong outcome
            // cannot match any row.
            BatchRun run{5, true};
            return run_batch_file("F.BAT", &run) == BATCH_ENDED ? run.errorlevel : 255;
        });
        EXPECT_EQ(r.code, c.errorlevel);
        EXPECT_EQ(r.out, c.out);
    }
    unsetenv("ROKAN_CODE");
    setenv("PATH", saved_path.c_str(), 1);
}

// The mark that keeps a run's output on the screen: a command that ended with a failure
// it printed, not one whose exit code is its answer (sorago's 0 and 5, the finder's 77
// and 55), and nothing that a PAUSE after it let the user read. The built programs.
TEST_F(BatchFolder, OnlyAFailureMarksTheRunAsFailed) {
    setenv("K8_DRIVES", ("C=" + dir + ",free=102400").c_str(), 1);
    dos_init();
    std::string saved_path = getenv("PATH");
    setenv("PATH", K8_BINARY_DIR ":/usr/bin:/bin", 1);
    const struct {
        const char* batch;
        bool failed;
    } cases[] = {
        {"sh -c \"exit 0\"\n", false},
        {"sh -c \"exit 3\"\n", true},
        {"nosuchcommand-k8\n", true},
        {"sh -c \"exit 3\"\nPAUSE\n", false},
        {"SORAGO -S -R echo ran\n", false},                  // 5: the condition held
        {"sorago -S -F1\n", false},                          // 0: it did not
        {"SORAGO -S -R sh -c \"exit 9\"\n", false},          // its command's code is not looked at
        {"SORAGO -S -Fx\n", true},                           // 3: a parameter error
        {"IF NOT ERRORLEVEL 9 " K8_BINARY_DIR "/sorago -S -R\n", false},
        {"ROKAN -S -CAP -w NOSUCH\n", false},                // 55: a list (of nothing)
        {"ROKAN -S NOSUCH\n", true},                         // 1: nothing found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        write("T.BAT", std::string("@echo off\n") + c.batch);
        test_support::RunResult r = test_support::run_captured(
            [&] {
                int fds[2];  // PAUSE reads a key from standard input.
                if (pipe(fds) != 0 || ::write(fds[1], "a", 1) != 1) return 3;
                close(fds[1]);
                dup2(fds[0], 0);
                BatchRun run{0, false};
                if (run_batch_file("T.BAT", &run) != BATCH_ENDED) return 2;
                return run.failed ? 1 : 0;
            },
            true);
        EXPECT_EQ(r.code, c.failed ? 1 : 0) << r.out << r.err;
    }
    setenv("PATH", saved_path.c_str(), 1);
}

TEST_F(BatchFolder, CommandsReachTheHostInUtf8) {
    // The batch file is Shift-JIS; the file made and its text are the host's UTF-8.
    test_support::write_cp932_crlf(dir + "/J.BAT", "@echo off\nsh -c \"printf 日本 > 表.txt\"\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("J.BAT", &run), BATCH_ENDED);
    // The name is a hard case, since the second Shift-JIS byte of 表 is the byte of a backslash.
    // Handling the line byte by byte would damage the name before it reached the host.
    EXPECT_EQ(read("表.txt"), "日本");
}

TEST_F(BatchFolder, AFinderBatchThatOthersCanWriteIsNotRun) {
    // Started from the finder batch without CALL, like the found-command file: refused in
    // one line, and the batch goes on as for a missing command.
    write("K8TEMP.BAT", "@echo off\n$$RKAN$$ >NUL\nK8\n");
    write("$$RKAN$$.BAT", "sh -c \"echo ran > ran.txt\"\n");
    ASSERT_EQ(chmod((dir + "/K8TEMP.BAT").c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir + "/$$RKAN$$.BAT").c_str(), 0666), 0);
    BatchRun run{0, true};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_batch_file("K8TEMP.BAT", &run), BATCH_START_MENU);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "k8: refusing to run " + dir + "/$$RKAN$$.BAT: other users can write it\n");
    EXPECT_EQ(read("ran.txt"), "");
    // Its own file, private, runs.
    ASSERT_EQ(chmod((dir + "/$$RKAN$$.BAT").c_str(), 0600), 0);
    EXPECT_EQ(run_batch_file("K8TEMP.BAT", &run), BATCH_ENDED);
    EXPECT_EQ(read("ran.txt"), "ran\n");
}

// Each way a fixed-name batch file can fail to be the user's own private file; the
// reason is checked on the file that is read.
TEST_F(BatchFolder, OnlyPrivateFilesAreReadUnderTheFixedNames) {
    write("OWN.BAT", "K8\n");
    ASSERT_EQ(chmod((dir + "/OWN.BAT").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        HostReadOutcome outcome;
        const char* why;
    };
    const Case cases[] = {
        {"private", [&](const std::string& p) { ASSERT_EQ(link((dir + "/OWN.BAT").c_str(), p.c_str()), 0);
                                                ASSERT_EQ(unlink((dir + "/OWN.BAT").c_str()), 0); },
         HOST_READ_DONE, ""},
        {"others-writable", [&](const std::string& p) { write("K8TEMP.BAT", "K8\n"); ASSERT_EQ(chmod(p.c_str(), 0602), 0); },
         HOST_READ_REFUSED, "other users can write it"},
        {"symbolic link", [&](const std::string& p) { write("T.BAT", "K8\n"); ASSERT_EQ(chmod((dir + "/T.BAT").c_str(), 0600), 0);
                                                      ASSERT_EQ(symlink((dir + "/T.BAT").c_str(), p.c_str()), 0); },
         HOST_READ_REFUSED, "it is a symbolic link"},
        {"second link", [&](const std::string& p) { ASSERT_EQ(link((dir + "/T.BAT").c_str(), p.c_str()), 0); },
         HOST_READ_REFUSED, "it has more than one link"},
        {"fifo", [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         HOST_READ_REFUSED, "it is not a regular file"},
        {"missing", [](const std::string&) {}, HOST_READ_MISSING, "cannot open it: No such file or directory"},
    };
    const std::string path = dir + "/K8TEMP.BAT";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(path.c_str());
        c.make(path);
        std::string bytes, why;
        EXPECT_EQ(host_read_whole_file(path, true, &bytes, &why), c.outcome);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(bytes, c.outcome == HOST_READ_DONE ? "K8\r\n" : "");
    }
}

TEST_F(BatchFolder, AWorkFolderOthersCanWriteIsRefusedUnlessSticky) {
    ASSERT_EQ(mkdir((dir + "/SHARED").c_str(), 0700), 0);
    write("SHARED/K8TEMP.BAT", "sh -c \"echo ran >> ran.txt\"\n");
    ASSERT_EQ(chmod((dir + "/SHARED/K8TEMP.BAT").c_str(), 0600), 0);
    // Set with chmod because the mode given to mkdir is reduced by the umask. The batch file
    // itself stays private, so the folder is the only ground for a refusal.
    ASSERT_EQ(chmod((dir + "/SHARED").c_str(), 0777), 0);
    BatchRun run{0, false};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_batch_file("SHARED\\K8TEMP.BAT", &run), BATCH_REFUSED);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("its folder " + dir + "/SHARED can be written by other users and has no sticky bit"),
              std::string::npos)
        << err;
    EXPECT_EQ(read("ran.txt"), "");
    // With the sticky bit (as /tmp has it) nobody else can replace the user's files.
    ASSERT_EQ(chmod((dir + "/SHARED").c_str(), 01777), 0);
    EXPECT_EQ(run_batch_file("SHARED\\K8TEMP.BAT", &run), BATCH_ENDED);
    // The batch appends, so a single "ran" shows that exactly one of the two runs executed it.
    EXPECT_EQ(read("ran.txt"), "ran\n");
}

// A second thread keeps swapping K8TEMP.BAT, one atomic exchange after another, with
// planted files: a link to another file, a file others can write, a second name of a
// file. Whatever the runner opens is what it checks and reads, so only the user's own
// file ever runs.
TEST_F(BatchFolder, ASwappedBatchFileNeverRuns) {
    write("K8TEMP.BAT", "@echo off\nECHO good>>marks.txt\n");
    write("EVIL.BAT", "@echo off\nECHO evil>>marks.txt\n");
    write("OPEN.BAT", "@echo off\nECHO evil>>marks.txt\n");
    for (const char* name : {"K8TEMP.BAT", "EVIL.BAT"}) ASSERT_EQ(chmod((dir + "/" + name).c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir + "/OPEN.BAT").c_str(), 0666), 0);
    ASSERT_EQ(symlink((dir + "/EVIL.BAT").c_str(), (dir + "/LINK.BAT").c_str()), 0);
    // A hard link gives EVIL.BAT and SECOND.BAT a link count of 2, which stays with the file when
    // its name is exchanged. EVIL.BAT is otherwise private, so the extra link is what rules it
    // out.
    ASSERT_EQ(link((dir + "/EVIL.BAT").c_str(), (dir + "/SECOND.BAT").c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const char* planted[] = {"LINK.BAT", "OPEN.BAT", "SECOND.BAT"};
        // An exchange swaps two names, so K8TEMP.BAT exists at every moment and the planted files
        // wander between the names. Starting from the good file, rounds 0 to 2 put the link, the
        // open file and the second name under K8TEMP.BAT; round 3 swaps with LINK.BAT, where the
        // good file has been since round 0, and brings it back.
        for (int round = 0; !stop; ++round)
            renameat2(AT_FDCWD, (dir + "/K8TEMP.BAT").c_str(), AT_FDCWD, (dir + "/" + planted[round % 3]).c_str(),
                      RENAME_EXCHANGE);
    });
    // These counts serve the failure message alone. How many runs hit the good file depends on
    // thread timing, so no number is demanded.
    int refused = 0, ran = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3000; ++i) {
        BatchRun run{0, true};
        (run_batch_file("K8TEMP.BAT", &run) == BATCH_REFUSED ? refused : ran) += 1;
    }
    // The thread must be joined before its captured locals go out of scope and before TearDown
    // removes the folder it is renaming in.
    stop = true;
    swapper.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read("marks.txt").find("evil"), std::string::npos) << refused << " refused, " << ran << " ran";
}

// What the runner does with the DOS built-ins, redirection among them: the console
// text of a batch file, and the files it leaves.
TEST_F(BatchFolder, BuiltInsAndTheirRedirections) {
    ASSERT_EQ(mkdir((dir + "/SUB").c_str(), 0700), 0);
    write("SUB/B.BAT", "@echo off\nECHO in b\n");
    write("U8.TXT", "日本\n");  // a file written in UTF-8: shown as the characters it holds
    struct Case {
        const char* batch;
        const char* out;
        const char* file;  // name=content of a file it leaves, "" for none
    };
    const Case cases[] = {
        {"ECHO hidden >NUL\nECHO hidden >nul:\nECHO shown 2>NUL\n", "shown\n", ""},
        {"ECHO.\nECHO\nECHO ON\nECHO\nECHO.OFF\n", "\nECHO is off\nC:\\>ECHO\nECHO is on\nC:\\>ECHO.OFF\nOFF\n", ""},
        {"ECHO one>OUT.TXT\nECHO two >> OUT.TXT\nTYPE OUT.TXT\n", "one\r\ntwo\r\n", "OUT.TXT=one\r\ntwo\r\n"},
        {"ECHO deep >SUB\\E.TXT\n", "", "SUB/E.TXT=deep\r\n"},
        {"ECHO abs >C:\\SUB\\A.TXT\n", "", "SUB/A.TXT=abs\r\n"},
        {"DEL NOSUCH.TXT 2>NUL\nDEL NOSUCH.TXT\n", "File not found\n", ""},
        {"ECHO x >GONE.TXT\nDEL GONE.TXT\nTYPE GONE.TXT\n", "File not found\n", ""},
        {"ECHO x >\nECHO y 2>\nECHO after\n", "Syntax error\nSyntax error\nafter\n", ""},
        {"ECHO x >NODIR\\X.TXT\nECHO x >SUB\nECHO after\n", "File creation error\nFile creation error\nafter\n", ""},
        {"TYPE NOSUCH.TXT\nTYPE\nTYPE NOSUCH.TXT 2>NUL\n", "File not found\nRequired parameter missing\n", ""},
        {"@TYPE U8.TXT\n", host_locale_is_utf8() ? "日本\r\n" : "\x93\xfa\x96\x7b\r\n", ""},
        // Only a terminal is cleared: into a pipe or a file CLS writes nothing.
        {"CLS\nCLS >CLS.TXT\n", "", "CLS.TXT="},
        {"PAUSE\nPAUSE >NUL\nECHO after\n", "Press any key to continue . . .\nafter\n", ""},
        {"CALL SUB\\B\nECHO back\nCALL MISSING.BAT\nCALL MISSING\nECHO end\n",
         "in b\nback\nBad command or file name\nBad command or file name\nend\n", ""},
        {"CALL sh -c \"echo host\"\nGOTO NOWHERE\nECHO never\n", "host\nLabel not found\n", ""},
        {"if errorlevel 0 ECHO quiet >NUL\nif errorlevel 0 ECHO cond\n", "cond\n", ""},
        {"CD >CD.TXT\nCD SUB\nCD\nCD NOSUCH\nZ:\nz:\n",
         "C:\\SUB\nInvalid directory\nInvalid drive\nInvalid drive\n",
         "CD.TXT=C:\\\r\n"},
        // Host commands: the shell does their redirections, NUL and DOS paths translated.
        {"sh -c \"echo out; echo err >&2\" >H.TXT 2>NUL\n", "", "H.TXT=out\n"},
        {"sh -c \"echo abs\" >C:\\SUB\\H.TXT\n", "", "SUB/H.TXT=abs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batch);
        write("T.BAT", std::string("@echo off\n") + c.batch);
        test_support::RunResult r = test_support::run_captured([&] {
            // PAUSE reads a key from standard input.
            int fds[2];
            if (pipe(fds) != 0 || ::write(fds[1], "ab", 2) != 2) return 3;
            close(fds[1]);
            dup2(fds[0], 0);
            BatchRun run{0, true};
            return run_batch_file("T.BAT", &run) == BATCH_ENDED ? 0 : 2;
        });
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out);
        std::string file = c.file;
        if (!file.empty()) {
            size_t eq = file.find('=');
            EXPECT_EQ(read(file.substr(0, eq)), file.substr(eq + 1));
            unlink((dir + "/" + file.substr(0, eq)).c_str());
        }
    }
}

// A NUL byte ends its line; what follows it on that line is dropped and the next line
// stays a line of its own.
TEST_F(BatchFolder, ANulByteEndsItsLine) {
    using namespace std::string_literals;
    // The s suffix keeps the whole literal, zero bytes included; as a plain C string it would end
    // after "ECHO one". The last line has a zero byte and no line end, which covers the cut at the
    // end of the file.
    test_support::write_file(dir + "/N.BAT",
                             "@echo off\r\nECHO one\0 two\r\nec\0ho x\r\nSET A=1\r\nsh -c \"echo %A% > a.txt\"\r\nECHO last\0"s);
    test_support::RunResult r = test_support::run_captured(
        [&] {
            BatchRun run{0, true};
            return run_batch_file("N.BAT", &run) == BATCH_ENDED ? 0 : 2;
        },
        true);
    EXPECT_EQ(r.out, "one\nlast\n");
    // The SET line directly follows a cut line. If the cut had swallowed the line end, A would
    // have no value here.
    EXPECT_EQ(read("a.txt"), "1\n");
    EXPECT_NE(r.err.find("ec"), std::string::npos) << "the cut line ran as itself: " << r.err;
}

// Host programs get host paths: a program on PATH records the arguments it got.
TEST_F(BatchFolder, HostProgramsGetHostPathsAndEveryOtherWordAsWritten) {
    ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/d drive").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/d drive/sub").c_str(), 0700), 0);
    test_support::write_file(dir + "/d drive/sub/k8menu.dat", "");
    test_support::write_file(dir + "/it's $HOME.txt", "");
    // Writes one argument per line, so an argument that contains blanks can be told from two
    // arguments. The output goes to a file named in the environment because the batch line sends
    // standard output to NUL.
    test_support::write_file(dir + "/rec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$REC_OUT\"\n");
    ASSERT_EQ(chmod((dir + "/rec").c_str(), 0700), 0);
    // Adds a drive D whose host folder has a blank in its name, so an unquoted path would fall
    // apart into two words.
    setenv("K8_DRIVES", ("C=" + dir + ";D=" + dir + "/d drive").c_str(), 1);
    dos_init();
    setenv("REC_OUT", (dir + "/args.txt").c_str(), 1);
    setenv("PATH", (dir + ":" + getenv("PATH")).c_str(), 1);
    // The 8.3 alias of "it's $HOME.txt", as a directory listing shows it.
    DosFind find;
    // The short name is asked for instead of written out, so the test does not depend on how
    // aliases are formed.
    ASSERT_EQ(dos_find_first("C:\\IT*.TXT", 0, &find), 0);
    std::string alias = find.record.name;
    dos_find_close(&find);
    write("T.BAT", "@echo off\nset WORK=C:\\TMP\\\nREC -dE %WORK%$$RKAN$$.CAP D:\\SUB\\K8MENU.DAT C:\\" + alias +
                       " 'a b' $HOME Z:\\X C:X >NUL\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("T.BAT", &run), BATCH_ENDED);
    unsetenv("REC_OUT");
    // A DOS path on an unmapped drive, and a drive-relative one, reach sh as written.
    EXPECT_EQ(read("args.txt"), "-dE\n" + dir + "/tmp/$$RKAN$$.CAP\n" + dir + "/d drive/sub/k8menu.dat\n" + dir +
                                    "/it's $HOME.txt\na b\n" + getenv("HOME") + "\nZ:X\nC:X\n");
}

// A variable's value in a host command is data: its blanks separate words, nothing
// else of it is shell syntax, also as the command word or after IF; a DOS path it forms
// is still translated.
TEST_F(BatchFolder, ValuesOfVariablesAreDataToTheShell) {
    test_support::write_file(dir + "/rec", "#!/bin/sh\nprintf '[%s]' \"$@\" >> \"$REC_OUT\"\necho >> \"$REC_OUT\"\n");
    ASSERT_EQ(chmod((dir + "/rec").c_str(), 0700), 0);
    setenv("REC_OUT", (dir + "/args.txt").c_str(), 1);
    setenv("K8TEST_ED", (dir + "/rec -w").c_str(), 1);
    setenv("K8TEST_EVIL", "a;touch pwn $(touch pwn) `touch pwn` >pwn |", 1);
    write("T.BAT", "@echo off\n"
                   "%K8TEST_ED% C:\\NOTE.TXT\n"
                   "IF NOT ERRORLEVEL 1 %K8TEST_ED% %K8TEST_EVIL% \"in %K8TEST_EVIL% quotes\"\n"
                   "set W=C:\\\n"
                   "%K8TEST_ED% %W%NOTE.TXT 100%% %K8TEST_NONE%\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("T.BAT", &run), BATCH_ENDED);
    unsetenv("REC_OUT");
    unsetenv("K8TEST_ED");
    unsetenv("K8TEST_EVIL");
    EXPECT_EQ(read("args.txt"), "[-w][" + dir + "/NOTE.TXT]\n"
                                "[-w][a;touch][pwn][$(touch][pwn)][`touch][pwn`][>pwn][|][in a;touch pwn $(touch pwn) `touch pwn` >pwn | quotes]\n"
                                "[-w][" + dir + "/NOTE.TXT][100%]\n");
    EXPECT_FALSE(std::ifstream(dir + "/pwn").good());
}

// The command word ends at a blank also inside a quote it opens; the shell still reads
// the line's quoting whole, and a value inside that quote stays data.
TEST_F(BatchFolder, AValueStaysDataInsideAQuoteTheCommandWordOpens) {
    setenv("K8TEST_SUB", "$(>pwn)", 1);
    write("T.BAT", "@echo off\nnothere\"x %K8TEST_SUB%\"\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("T.BAT", &run), BATCH_ENDED);
    unsetenv("K8TEST_SUB");
    EXPECT_EQ(run.errorlevel, 127);
    EXPECT_FALSE(std::ifstream(dir + "/pwn").good());
}

}  // namespace
