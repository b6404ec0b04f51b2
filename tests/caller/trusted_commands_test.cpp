// Command search as COMMAND.COM searches, and the trust rule on what it finds: a batch
// file or program another user could have planted never runs, and the finder's list is
// shown only when it is this user's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "caller/batch_runner.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace {

constexpr uid_t NOBODY = 65534;

// Drive C over a fresh folder, the current directory; PATH is the folder's P1 and P2.
class Commands : public ::testing::Test {
protected:
    std::string dir, saved_path;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8cmdXXXXXX");
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        for (const char* d : {"P1", "P2", "SUB", "SHARED"}) ASSERT_EQ(mkdir((dir + "/" + d).c_str(), 0755), 0);
        setenv("K8_DRIVES", ("C=" + dir).c_str(), 1);
        unsetenv("K8_SESSION");
        saved_path = getenv("PATH");
        setenv("PATH", (dir + "/P1:" + dir + "/P2:/usr/bin:/bin").c_str(), 1);
        dos_init();
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        ASSERT_EQ(chdir("/"), 0);
        ASSERT_TRUE(test_support::remove_tree(dir));
    }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
    // A command file that records its own name in which.txt when it runs.
    void command(const std::string& rel) {
        std::string path = dir + "/" + rel;
        std::string name = rel.substr(rel.rfind('/') + 1);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".BAT") {
            test_support::write_file(path, "@ECHO " + name + ">>C:\\which.txt\r\n");
        } else {
            test_support::write_file(path, "#!/bin/sh\necho " + name + " >> '" + dir + "/which.txt'\n");
            chmod(path.c_str(), 0755);
        }
    }
    // Runs the lines as a batch file; standard error comes back.
    std::string run(const std::string& lines, BatchOutcome* outcome = nullptr) {
        test_support::write_file(dir + "/T.BAT", test_support::with_crlf("@echo off\nCD \\\n" + lines));
        BatchRun run{0, false};
        testing::internal::CaptureStderr();
        BatchOutcome got = run_batch_file("C:\\T.BAT", &run);
        if (outcome) *outcome = got;
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Commands, AWordIsFoundAsCommandComFindsIt) {
    struct Case {
        const char* files;  // blank-separated, made fresh for the case
        const char* line;
        const char* ran;    // what which.txt holds afterwards
    };
    const Case cases[] = {
        {"FOO.BAT FOO.EXE FOO.COM", "FOO", "FOO.COM\n"},
        {"FOO.BAT FOO.EXE", "foo", "FOO.EXE\n"},
        {"FOO.BAT P1/FOO.COM", "FOO", "FOO.BAT\r\n"},              // the current folder first
        {"P1/foo P2/FOO.BAT", "FOO", "foo\n"},                      // folder by folder of PATH
        {"P1/FOO.BAT P1/foo", "FOO", "FOO.BAT\r\n"},                // the command files of a folder first
        {"P2/Foo.Com", "foo", "Foo.Com\n"},
        {"P1/TOOL.EXE", "tool.exe", "TOOL.EXE\n"},
        {"$$RKAN$$.BAT", "$$RKAN$$ >NUL", "$$RKAN$$.BAT\r\n"},       // "$" is a name's character
        {"SUB/B.BAT", "SUB\\B", "B.BAT\r\n"},                        // relative names included
        {"SUB/B.COM", "C:\\SUB\\B", "B.COM\n"},
        {"SUB/prog", "C:\\SUB\\PROG", "prog\n"},                    // a host program by its DOS name
        {"SUB/prog", "SUB\\PROG", "prog\n"},
        {"SUB/B.BAT", "CALL SUB\\B", "B.BAT\r\n"},
        {"", "FOO 2>NUL", ""},                                        // found nowhere: to the shell
        // A host program in the current folder is no command: only PATH has those; nor
        // is a file of another extension, nor a word with a host path's "/".
        {"tool", "tool 2>NUL", ""},
        {"FOO.TXT", "FOO.TXT 2>NUL", ""},
        {"SUB/B.BAT", "SUB/B 2>NUL", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const char* d : {"P1", "P2", "SUB"}) {
            test_support::remove_tree(dir + "/" + d);
            mkdir((dir + "/" + d).c_str(), 0755);
        }
        for (const char* f : {"FOO.BAT", "FOO.EXE", "FOO.COM", "FOO.TXT", "$$RKAN$$.BAT", "tool"}) unlink((dir + "/" + f).c_str());
        unlink((dir + "/which.txt").c_str());
        std::string files = c.files, file;
        for (size_t at = 0; at <= files.size(); ++at) {
            if (at < files.size() && files[at] != ' ') {
                file += files[at];
                continue;
            }
            if (!file.empty()) command(file);
            file.clear();
        }
        dos_init();  // the new folders' tables
        std::string err = run(c.line);
        EXPECT_EQ(read("which.txt"), c.ran) << err;
    }
}

// Another user's SH.BAT and ROKAN.BAT, in the folder the batch starts in and in one a
// line changes to: refused in one line naming the file, and the batch goes on.
TEST_F(Commands, AnotherUsersBatchFileNeverRuns) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    for (const char* folder : {"", "SHARED/"}) {
        SCOPED_TRACE(folder);
        for (const char* name : {"SH.BAT", "ROKAN.BAT"}) {
            std::string path = dir + "/" + folder + name;
            test_support::write_file(path, "@ECHO planted>>C:\\planted.txt\r\n");
            ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
        }
        std::string cd = *folder ? "CD SHARED\n" : "";
        // The last as a finder's $$RKAN$$.BAT names what it found.
        std::string found = std::string("C:\\") + (*folder ? "SHARED\\" : "") + "ROKAN.BAT \n";
        BatchOutcome outcome;
        std::string err = run(cd + "sh -c \"echo ran\"\nCALL ROKAN -K8 foo\nROKAN -K8 foo\n" + found +
                                  "ECHO went on>>C:\\after.txt\nK8\n",
                              &outcome);
        EXPECT_EQ(outcome, BATCH_START_MENU);
        std::string where = dir + "/" + folder;
        EXPECT_EQ(err, "k8: refusing to run " + where + "SH.BAT: it is owned by another user\n"
                       "k8: refusing to run " + where + "ROKAN.BAT: it is owned by another user\n"
                       "k8: refusing to run " + where + "ROKAN.BAT: it is owned by another user\n"
                       "k8: refusing to run " + where + "ROKAN.BAT: it is owned by another user\n");
        EXPECT_EQ(read("planted.txt"), "");
        EXPECT_EQ(read("after.txt"), "went on\r\n");
        unlink((dir + "/after.txt").c_str());
    }
    // A program planted beside them is refused the same way; the user's own batch file
    // in a sticky folder anyone can write runs.
    command("SHARED/LS.EXE");
    ASSERT_EQ(chown((dir + "/SHARED/LS.EXE").c_str(), NOBODY, NOBODY), 0);
    command("SHARED/MINE.BAT");
    ASSERT_EQ(chmod((dir + "/SHARED").c_str(), 01777), 0);
    std::string err = run("CD SHARED\nLS\nMINE\n");
    EXPECT_EQ(err, "k8: refusing to run " + dir + "/SHARED/LS.EXE: it is owned by another user\n");
    EXPECT_EQ(read("which.txt"), "MINE.BAT\r\n");
}

// The owner of a work folder put the user's own earlier K8TEMP.BAT back at its name
// and took the folder's write bits away: its folder still decides.
TEST_F(Commands, AnOldBatchFilePutBackByTheFoldersOwnerIsNotReplayed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    ASSERT_EQ(mkdir((dir + "/SHARED/WORK").c_str(), 0755), 0);
    test_support::write_file(dir + "/SHARED/WORK/K8TEMP.BAT", "@ECHO old>>C:\\which.txt\r\n");
    ASSERT_EQ(chmod((dir + "/SHARED/WORK/K8TEMP.BAT").c_str(), 0600), 0);
    ASSERT_EQ(chown((dir + "/SHARED/WORK").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(chmod((dir + "/SHARED/WORK").c_str(), 0555), 0);
    dos_init();
    BatchRun run{0, false};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_batch_file("C:\\SHARED\\WORK\\K8TEMP.BAT", &run), BATCH_REFUSED);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "k8: refusing to run " + dir + "/SHARED/WORK/K8TEMP.BAT: its folder " +
                                                          dir + "/SHARED/WORK is owned by another user\n");
    // One folder further up is judged too.
    ASSERT_EQ(chown((dir + "/SHARED/WORK").c_str(), 0, 0), 0);
    ASSERT_EQ(chown((dir + "/SHARED").c_str(), NOBODY, NOBODY), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_batch_file("C:\\SHARED\\WORK\\K8TEMP.BAT", &run), BATCH_REFUSED);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("its folder " + dir + "/SHARED is owned by another user"),
              std::string::npos);
    EXPECT_EQ(read("which.txt"), "");
}

// The finder batch with -CAP: a search that finds nothing shows no earlier list, and a
// list that is not the user's own is never shown.
TEST_F(Commands, TheFinderBatchShowsOnlyAListThisRunWrote) {
    setenv("PATH", (std::string(K8_BINARY_DIR) + ":/usr/bin:/bin").c_str(), 1);
    setenv("PAGER", ("cat >> '" + dir + "/shown.txt'").c_str(), 1);
    const std::string finder_batch =
        "set WORK=C:\\SHARED\\\nset RKAN_ENV= -w%WORK%\nROKAN -K8 -CAP -S NOSUCHCMD\n"
        "if  errorlevel 77 goto EXCUTE\nif  errorlevel 55 goto CAP\nif  errorlevel 1  goto END\n\n"
        ":EXCUTE\n%WORK%$$RKAN$$ >NUL\n:CAP\nCAP -dE %WORK%$$RKAN$$.CAP\ndel %WORK%$$RKAN$$.CAP\ngoto END\n:END\nK8\n";
    // The user's own list of an earlier search.
    test_support::write_file(dir + "/SHARED/$$RKAN$$.CAP", "C:\\OLD\\NOSUCHCMD.COM \r\nK8\r\n");
    ASSERT_EQ(chmod((dir + "/SHARED/$$RKAN$$.CAP").c_str(), 0600), 0);
    test_support::RunResult r = test_support::run_captured([&] { return run(finder_batch).empty() ? 0 : 1; });
    EXPECT_EQ(read("shown.txt"), "");
    EXPECT_FALSE(std::ifstream(dir + "/SHARED/$$RKAN$$.CAP").good());
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a list to another user";
    // Another user's list, escape sequences and all, in a sticky folder.
    ASSERT_EQ(chmod((dir + "/SHARED").c_str(), 01777), 0);
    const std::string lines = "CAP -dE C:\\SHARED\\$$RKAN$$.CAP\nK8\n";
    test_support::write_file(dir + "/SHARED/$$RKAN$$.CAP", "\033]0;owned\007C:\\X.COM \r\n");
    ASSERT_EQ(chown((dir + "/SHARED/$$RKAN$$.CAP").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(chmod((dir + "/SHARED/$$RKAN$$.CAP").c_str(), 0644), 0);
    EXPECT_EQ(run(lines), "k8: not showing " + dir + "/SHARED/$$RKAN$$.CAP: it is owned by another user\n");
    EXPECT_EQ(read("shown.txt"), "");
    // The user's own, private: shown.
    ASSERT_EQ(chown((dir + "/SHARED/$$RKAN$$.CAP").c_str(), 0, 0), 0);
    EXPECT_EQ(run(lines), "");
    EXPECT_EQ(read("shown.txt"), "\033]0;owned\007C:\\X.COM \n");
    unsetenv("PAGER");
}

}  // namespace
