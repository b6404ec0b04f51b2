#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "caller/batch_runner.h"
#include "platform/dos.h"
#include "platform/host_process.h"
#include "support/test_support.h"

namespace {

struct ParseCase {
    const char* line;
    BatchVerb verb;
    const char* word;
    const char* rest;
    bool quiet, to_nul, negate;
    int level;
};

TEST(BatchRunner, ParsesEveryFormOfTheDialect) {
    const ParseCase cases[] = {
        {"", BATCH_NOTHING, "", "", false, false, false, 0},
        {":EXCUTE", BATCH_LABEL, "EXCUTE", "", false, false, false, 0},
        {"c:", BATCH_DRIVE, "C:", "", false, false, false, 0},
        {"CD \\WP", BATCH_CD, "CD", "\\WP", false, false, false, 0},
        {"cd\\tools", BATCH_CD, "cd\\tools", "\\tools", false, false, false, 0},
        {"set WORK=C:\\TMP\\", BATCH_SET, "WORK", "C:\\TMP\\", false, false, false, 0},
        {"set RKAN_ENV= -w", BATCH_SET, "RKAN_ENV", " -w", false, false, false, 0},
        {"if  errorlevel 77 goto EXCUTE", BATCH_IF, "if", "goto EXCUTE", false, false, false, 77},
        {"IF NOT ERRORLEVEL 1 K8", BATCH_IF, "IF", "K8", false, false, true, 1},
        {"if exist FOO goto X", BATCH_UNKNOWN, "if", "if exist FOO goto X", false, false, false, 0},
        {"goto END", BATCH_GOTO, "END", "END", false, false, false, 0},
        {"@echo off", BATCH_ECHO, "echo", "off", true, false, false, 0},
        {"rem このファイルは", BATCH_REM, "rem", "このファイルは", false, false, false, 0},
        {"del C:\\TMP\\$$RKAN$$.CAP", BATCH_DEL, "del", "C:\\TMP\\$$RKAN$$.CAP", false, false, false, 0},
        {"K8", BATCH_K8, "K8", "", false, false, false, 0},
        {"C:\\TMP\\$$RKAN$$ >NUL", BATCH_RUN, "C:\\TMP\\$$RKAN$$", "", false, true, false, 0},
        {"ROKAN -K8  foo", BATCH_RUN, "ROKAN", "-K8  foo", false, false, false, 0},
        {"set NOVALUE", BATCH_UNKNOWN, "set", "set NOVALUE", false, false, false, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        BatchLine line = parse_batch_line(c.line);
        EXPECT_EQ(line.verb, c.verb);
        EXPECT_EQ(line.word, c.word);
        EXPECT_EQ(line.rest, c.rest);
        EXPECT_EQ(line.quiet, c.quiet);
        EXPECT_EQ(line.to_nul, c.to_nul);
        EXPECT_EQ(line.negate, c.negate);
        EXPECT_EQ(line.level, c.level);
    }
}

TEST(BatchRunner, ExpandsVariables) {
    setenv("K8TEST_WORK", "C:\\TMP\\", 1);
    unsetenv("K8TEST_NONE");
    EXPECT_EQ(expand_variables("%K8TEST_WORK%$$RKAN$$ >NUL"), "C:\\TMP\\$$RKAN$$ >NUL");
    EXPECT_EQ(expand_variables("a%K8TEST_NONE%b 100%% %unclosed"), "ab 100% %unclosed");
}

// A drive C over a fresh folder that is also the current directory.
class BatchFolder : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8batchXXXXXX");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("K8_DRIVES", ("C=" + dir).c_str(), 1);
        dos_init();
    }
    void TearDown() override {
        ASSERT_EQ(chdir("/"), 0);
        ASSERT_TRUE(test_support::remove_tree(dir));
    }
    void write(const std::string& name, const std::string& text) {
        test_support::write_file(dir + "/" + name, test_support::with_crlf(text));
    }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
};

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
    EXPECT_EQ(run.errorlevel, 0);
    EXPECT_FALSE(run.echo);
}

TEST_F(BatchFolder, ABatchStartedWithoutCallTakesOverAndK8EndsTheRun) {
    ASSERT_EQ(mkdir((dir + "/SUB").c_str(), 0700), 0);
    write("A.BAT", "@echo off\nCD \\SUB\nB\nsh -c \"echo never > ../after.txt\"\n");
    write("SUB/B.BAT", "@echo off\nsh -c \"pwd > here.txt\"\nK8\nsh -c \"echo never > after.txt\"\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("A.BAT", &run), BATCH_START_MENU);
    EXPECT_EQ(read("SUB/here.txt"), dir + "/SUB\n");
    EXPECT_EQ(read("after.txt"), "");
    EXPECT_EQ(read("SUB/after.txt"), "");
}

TEST_F(BatchFolder, GotoAMissingLabelEndsTheFile) {
    write("G.BAT", "@echo off\ngoto NOWHERE\nsh -c \"echo ran > ran.txt\"\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("G.BAT", &run), BATCH_ENDED);
    EXPECT_EQ(read("ran.txt"), "");
}

TEST_F(BatchFolder, TheFinderBatchStartsTheMenuAgainWhenNothingIsFound) {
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
    BatchRun run{0, false};
    EXPECT_EQ(run_batch_file("K8TEMP.BAT", &run), BATCH_START_MENU);
    EXPECT_EQ(run.errorlevel, 1);
    EXPECT_EQ(read("$$RKAN$$.BAT"), "");
}

TEST_F(BatchFolder, CommandsReachTheHostInUtf8) {
    // The batch file is Shift-JIS; the file made and its text are the host's UTF-8.
    test_support::write_cp932_crlf(dir + "/J.BAT", "@echo off\nsh -c \"printf 日本 > 表.txt\"\n");
    BatchRun run{0, true};
    EXPECT_EQ(run_batch_file("J.BAT", &run), BATCH_ENDED);
    EXPECT_EQ(read("表.txt"), "日本");
}

TEST_F(BatchFolder, AFinderBatchThatOthersCanWriteIsNotRun) {
    // Started from the finder batch without CALL, like the found-command file.
    write("K8TEMP.BAT", "@echo off\n$$RKAN$$ >NUL\nK8\n");
    write("$$RKAN$$.BAT", "sh -c \"echo ran > ran.txt\"\n");
    ASSERT_EQ(chmod((dir + "/K8TEMP.BAT").c_str(), 0600), 0);
    ASSERT_EQ(chmod((dir + "/$$RKAN$$.BAT").c_str(), 0666), 0);
    BatchRun run{0, true};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_batch_file("K8TEMP.BAT", &run), BATCH_REFUSED);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refusing to run " + dir + "/$$RKAN$$.BAT: other users can write it"), std::string::npos)
        << err;
    EXPECT_EQ(read("ran.txt"), "");
    // Its own file, private, runs.
    ASSERT_EQ(chmod((dir + "/$$RKAN$$.BAT").c_str(), 0600), 0);
    EXPECT_EQ(run_batch_file("K8TEMP.BAT", &run), BATCH_ENDED);
    EXPECT_EQ(read("ran.txt"), "ran\n");
}

TEST_F(BatchFolder, OnlyPrivateFilesPassTheOwnershipCheck) {
    write("OK.BAT", "K8\n");
    std::string why;
    ASSERT_EQ(chmod((dir + "/OK.BAT").c_str(), 0600), 0);
    EXPECT_EQ(host_file_is_private(dir + "/OK.BAT", &why), 1);
    ASSERT_EQ(chmod((dir + "/OK.BAT").c_str(), 0620), 0);
    EXPECT_EQ(host_file_is_private(dir + "/OK.BAT", &why), 0);
    EXPECT_EQ(why, "other users can write it");
    ASSERT_EQ(symlink((dir + "/OK.BAT").c_str(), (dir + "/LINK.BAT").c_str()), 0);
    EXPECT_EQ(host_file_is_private(dir + "/LINK.BAT", &why), 0);
}

}  // namespace
