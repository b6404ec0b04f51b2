// The current drive and directories a run leaves behind: every way out puts back the
// home drive and its directory, except a match run with -C, which stays where the
// command was found. The finder runs in a child process that reports the state once
// the run is over.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "finder_child.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class FinderHomeState : public ::testing::Test {
protected:
    fs::path top;  // drives C and D
    void SetUp() override {
        top = test_support::make_temp_dir((fs::temp_directory_path() / "rokan_home_XXXXXX").string());
        ASSERT_FALSE(top.empty());
        for (const char* d : {"C/H/X", "C/B", "C/W", "D/Y"}) fs::create_directories(top / d);
        std::ofstream(top / "C/B/FOO.COM");
        std::ofstream(top / "D/Y/FOO.EXE");
    }
    void TearDown() override { test_support::remove_tree(top); }

    // The run's exit code, then "current drive, C's directory, D's directory".
    std::pair<int, std::string> run(const std::vector<std::string>& args) {
        test_support::RunResult r = run_finder_in_child(
            top / "C", args,
            [this] {
                // Home is C:\H, and D is a drive of its own.
                setenv("K8_DRIVES", ("C=" + (top / "C").string() + ";D=" + (top / "D").string()).c_str(), 1);
                if (chdir((top / "C/H").c_str()) == 0) dos_init();
            },
            [] {
                char c[DOS_MAX_PATH] = "?", d[DOS_MAX_PATH] = "?";
                dos_get_cwd(3, c, sizeof c);
                dos_get_cwd(4, d, sizeof d);
                console_printf("\n%c: C:\\%s D:\\%s", 'A' + dos_get_drive(), c, d);
            });
        return {r.code, r.out.substr(r.out.rfind('\n') + 1)};
    }
};

TEST_F(FinderHomeState, EveryEndPutsBackTheHomeDriveAndDirectoryExceptAMatchWithC) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string state;
    } cases[] = {
        // The search of C ends in B (run mode) or A (the last one it scans).
        {{"-R", "-S", "-wC:\\W", "FOO"}, 77, "C: C:\\H D:\\"},
        {{"-R", "-S", "-C", "-wC:\\W", "FOO"}, 77, "C: C:\\B D:\\"},
        {{"-R", "-S", "-CAP", "-wC:\\W", "FOO"}, 55, "C: C:\\H D:\\"},
        {{"-S", "-wC:\\W", "NOTHING"}, 1, "C: C:\\H D:\\"},  // H and H\X searched
        // Another drive keeps the directory the search left it in.
        {{"-dD", "-S", "-wC:\\W", "FOO"}, 77, "C: C:\\H D:\\Y"},
        {{"-dD", "-S", "-CAP", "-wC:\\W", "FOO"}, 55, "C: C:\\H D:\\Y"},
        {{"-dD", "-S", "NOTHING"}, 1, "C: C:\\H D:\\Y"},
        {{"-dD"}, 1, "C: C:\\H D:\\"},  // a parameter error after D was selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
        auto [code, state] = run(c.args);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(state, c.state);
    }
}

}  // namespace
