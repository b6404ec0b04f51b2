// List mode across drives and the entries a walk must not enter, through the built
// rokan over fixture trees mapped as drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::read_file;
using test_support::RunResult;

class RokanListTest : public ::testing::Test {
protected:
    fs::path top;
    void SetUp() override {
        top = test_support::make_temp_dir((fs::temp_directory_path() / "rokan_list_XXXXXX").string());
        ASSERT_FALSE(top.empty());
        for (const char* d : {"C", "D", "W"}) fs::create_directories(top / d);
    }
    void TearDown() override { test_support::remove_tree(top); }
    void file(const std::string& rel) {
        fs::create_directories((top / rel).parent_path());
        test_support::write_file(top / rel, "");
    }
    RunResult run(const std::vector<std::string>& args) {
        const std::string drives = "C=" + (top / "C").string() + ";D=" + (top / "D").string() + ";W=" + (top / "W").string();
        return test_support::run_program({.program = K8_BINARY_DIR "/rokan",
                                          .args = args,
                                          .env = {"K8_DRIVES=" + drives, "LC_ALL=C", "PATH=/usr/bin:/bin"},
                                          .cwd = (top / "C").string()});
    }
};

TEST_F(RokanListTest, ListKeepsTheMatchesOfEveryDrive) {
    file("C/X/FOO.COM");
    file("D/Y/FOO.EXE");
    RunResult r = run({"-CAP", "-S", "-K8", "-DCD", "-WW:\\", "FOO", "ARG"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(top / "W/$$RKAN$$.CAP"), "C:\\X\\FOO.COM ARG \r\nK8\r\nD:\\Y\\FOO.EXE ARG \r\nK8\r\n");
}

// A directory named like the command is listed as a match and entered as well; one
// whose name begins with "." is never entered.
TEST_F(RokanListTest, DirectoryMatchingTheNameIsBothAndDotDirectoriesAreNotEntered) {
    file("C/FOO.BAT/FOO.COM");
    file("C/.HIDE/FOO.COM");
    RunResult r = run({"-CAP", "-R", "-WW:\\", "FOO"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(r.out, "Searched: C:\\\nSearched: C:\\FOO.BAT\n");
    EXPECT_EQ(read_file(top / "W/$$RKAN$$.CAP"), "C:\\FOO.BAT \r\nC:\\FOO.BAT\\FOO.COM \r\n");
}

}  // namespace
