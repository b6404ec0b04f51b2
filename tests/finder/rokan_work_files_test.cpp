// Where the built rokan puts its two work files and how it writes them: the work
// directory of -W (an empty one is the current directory), beside the match without
// it, never through a link, always the user's own, and the leftovers of a killed run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "rokan_fixture.h"
#include "support/test_support.h"

namespace {

using namespace rokan_test;

TEST_F(RokanTest, LeftoversOfAKilledRunGoAtTheNextRun) {
    dir("TMP");
    for (const char* name : {".$$RKAN$$.BAT.a1B2c3", ".$$RKAN$$.CAP.Zz09Aa", ".OTHER.BAT.a1B2c3"})
        test_support::write_file(root / "TMP" / name, "x");
    EXPECT_EQ(run({"-R", "-WC:\\TMP", "NOSUCH"}).code, 1);
    EXPECT_FALSE(fs::exists(root / "TMP/.$$RKAN$$.BAT.a1B2c3"));
    EXPECT_FALSE(fs::exists(root / "TMP/.$$RKAN$$.CAP.Zz09Aa"));
    EXPECT_TRUE(fs::exists(root / "TMP/.OTHER.BAT.a1B2c3"));  // not a file rokan writes
}

// With no work directory the batch file lands in the directory of the match, which is
// where the search stands when it writes it.
TEST_F(RokanTest, WithoutAWorkDirectoryTheBatchFileLandsBesideTheMatch) {
    file("BIN/FOO.COM");
    EXPECT_EQ(run({"-R", "FOO"}).code, 77);
    EXPECT_EQ(read_file(root / "BIN/$$RKAN$$.BAT"), "echo off\r\nC:\\BIN\\FOO.COM \r\n" + REMARK);
    EXPECT_FALSE(fs::exists(root / "$$RKAN$$.BAT"));
}

TEST_F(RokanTest, MatchInTheRootLandsThereWithoutWorkDirectory) {
    file("FOO.COM");
    RunResult r = run({"-R", "-S", "FOO"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nC:\\FOO.COM \r\n" + REMARK);
}

TEST_F(RokanTest, CommandLineWorkDirectoryReplacesTheEnvironmentOne) {
    fs::path d = drive("D");
    fs::create_directories(d / "WORK");
    dir("TMP");
    file("BIN/FOO.EXE");
    std::string drives = "C=" + root.string() + ";D=" + d.string();
    RunResult r = run({"-R", "-wD:\\WORK\\", "FOO"}, " -wC:\\TMP", drives);
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(d / "WORK/$$RKAN$$.BAT"), "echo off\r\nC:\\BIN\\FOO.EXE \r\n" + REMARK);
    EXPECT_FALSE(fs::exists(root / "TMP/$$RKAN$$.BAT"));

    r = run({"-R", "FOO"}, " -wC:\\TMP -k8 -s", drives);
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(root / "TMP/$$RKAN$$.BAT"), "echo off\r\nC:\\BIN\\FOO.EXE \r\nK8\r\n" + REMARK);
}

// "-w" with nothing after it, as the finder batch of a menu without a work directory
// sets it: the work files go into the directory rokan was started in, where that batch
// runs "$$RKAN$$" next, whichever drive and directory the match was found in.
TEST_F(RokanTest, AnEmptyWorkDirectoryIsTheCurrentOne) {
    fs::path d = drive("D");
    fs::create_directories(d / "BIN");
    std::ofstream(d / "BIN/FOO.COM") << "";
    dir("SUB");
    dir("TMP");
    file("BIN/FOO.COM");
    const std::string drives = "C=" + root.string() + ";D=" + d.string();
    struct Case {
        std::vector<std::string> args;
        std::string env;
        int code;
        std::string work_file;  // in C:\SUB
        std::string match;
    } cases[] = {
        {{"-R", "-K8", "FOO"}, " -w", 77, "$$RKAN$$.BAT", "C:\\BIN\\FOO.COM"},
        {{"-R", "-C", "-w", "FOO"}, "", 77, "$$RKAN$$.BAT", "C:\\BIN\\FOO.COM"},  // also with -C
        {{"-R", "-w", "FOO"}, " -wC:\\TMP", 77, "$$RKAN$$.BAT", "C:\\BIN\\FOO.COM"},
        {{"-dD", "FOO"}, " -w", 77, "$$RKAN$$.BAT", "D:\\BIN\\FOO.COM"},
        {{"-R", "-CAP", "-K8", "FOO"}, " -w", 55, "$$RKAN$$.CAP", "C:\\BIN\\FOO.COM"},
        {{"-dDC", "-CAP", "FOO"}, " -w", 55, "$$RKAN$$.CAP", "D:\\BIN\\FOO.COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " env" + c.env);
        RunResult r = run(c.args, c.env, drives, (root / "SUB").string());
        EXPECT_EQ(r.code, c.code) << r.out;
        const std::string written = read_file(root / "SUB" / c.work_file);
        EXPECT_NE(written.find(c.match + " \r\n"), std::string::npos) << written;
        for (const fs::path& elsewhere : {root, root / "BIN", root / "TMP", d, d / "BIN"})
            EXPECT_FALSE(fs::exists(elsewhere / c.work_file)) << elsewhere;
        fs::remove(root / "SUB" / c.work_file);
    }
}

TEST_F(RokanTest, WorkFilesAreNotWrittenThroughALink) {
    file("BIN/FOO.COM");
    dir("W");
    file("victim", "keep");
    fs::create_symlink(root / "victim", root / "W/$$RKAN$$.BAT");
    fs::create_symlink(root / "victim", root / "W/$$RKAN$$.CAP");
    RunResult r = run({"-R", "-wC:\\W", "FOO"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(root / "W/$$RKAN$$.BAT"));

    r = run({"-R", "-CAP", "-wC:\\W", "FOO"});
    EXPECT_EQ(read_file(root / "victim"), "keep");
    if (r.code == 55) EXPECT_FALSE(fs::is_symlink(root / "W/$$RKAN$$.CAP"));
    else EXPECT_EQ(r.code, 1);
}

TEST_F(RokanTest, WorkFilesAreTheUsersOwnEvenWhereAnOpenOneStood) {
    file("BIN/FOO.COM");
    dir("W");
    for (const char* name : {"W/$$RKAN$$.BAT", "W/$$RKAN$$.CAP"}) {
        file(name, "old\r\n");
        fs::permissions(root / name, fs::perms(0666));
    }
    EXPECT_EQ(run({"-R", "-S", "-wC:\\W", "FOO"}).code, 77);
    EXPECT_EQ(run({"-R", "-S", "-CAP", "-wC:\\W", "FOO"}).code, 55);
    for (const char* name : {"W/$$RKAN$$.BAT", "W/$$RKAN$$.CAP"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(read_file(root / name), "old\r\n");
        EXPECT_EQ(fs::status(root / name).permissions() & fs::perms::all, fs::perms(0600));
    }
}

TEST_F(RokanTest, WorkFileThatCannotBeCreatedEndsWithItsMessage) {
    file("BIN/FOO.COM");
    file("A/FOO.COM");
    RunResult r = run({"-R", "-S", "-wC:\\MISSING\\", "FOO"});
    EXPECT_EQ(r.out, sjis("実行用バッチファイルが作成できません\n"));
    EXPECT_EQ(r.code, 1);
    r = run({"-R", "-S", "-CAP", "-wC:\\MISSING\\", "FOO"});
    EXPECT_EQ(r.out, sjis("実行用作業ファイルが作成できません\n"));
    EXPECT_EQ(r.code, 1);
    // A list that could not take its place at the end is refused at the first match,
    // before the search goes on.
    dir("W/$$RKAN$$.CAP");
    r = run({"-R", "-CAP", "-wC:\\W", "FOO"});
    EXPECT_EQ(r.out, std::string("Searched: C:\\\nSearched: C:\\W\nSearched: C:\\W\\$$RKAN$$.CAP\n") + sjis("実行用作業ファイルが作成できません\n"));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "W"), fs::directory_iterator()), 1);
}

}  // namespace
