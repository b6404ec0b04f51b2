// Sessions of k8 as a user meets them: two runs on one menu at the same moment each run
// exactly their own entry, and a run's session folder lives only as long as the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class K8Session : public ::testing::Test {
protected:
    std::string dir, tmp;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8sessXXXXXX");
        ASSERT_FALSE(dir.empty());
        tmp = dir + "/host-tmp";  // the sessions' TMPDIR
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/TMP").c_str(), 0700), 0);
    }
    void TearDown() override { ASSERT_TRUE(test_support::remove_tree(dir)); }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
    std::string env(const std::string& more = "", const std::string& tmpdir = "") {
        return "cd '" + dir + "' && env -u XDG_RUNTIME_DIR -u K8_SESSION TMPDIR='" + (tmpdir.empty() ? tmp : tmpdir) +
               "' K8_DISPLAY=headless K8_DRIVES='C=" + dir + "' PATH='" K8_BINARY_DIR ":/usr/bin:/bin' " + more;
    }
    int sh(const std::string& command) {
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    size_t sessions_left() {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(tmp)) n += e.path().filename().string().rfind("k8-session.", 0) == 0;
        return n;
    }
};

// Two sessions on the menu of the example (work directory C:\TMP\), pair after pair,
// one choosing the first entry and the other the second: each runs its own entry once,
// and every k8 ends with 0.
TEST_F(K8Session, TwoSessionsOnOneMenuEachRunTheirOwnEntry) {
    test_support::write_cp932_crlf(dir + "/K8MENU.DAT",
                                   "A;C:\\TMP\\\nt;Tools\n"
                                   "s;First\nsh -c \"echo first $WHO >> ran.txt\"\nSET K8_KEYS=ESC Y\n"
                                   "s;Second\nsh -c \"echo second $WHO >> ran.txt\"\nSET K8_KEYS=ESC Y\n");
    const int PAIRS = 300;
    std::string k8 = K8_BINARY_DIR "/k8 >/dev/null 2>>err.txt";
    std::string loop = "for i in $(seq " + std::to_string(PAIRS) + "); do "
                       "(" + env("WHO=a K8_KEYS='RETURN RETURN' ") + k8 + "; echo $? >> codes.txt) & "
                       "(" + env("WHO=b K8_KEYS='RETURN DOWN RETURN' ") + k8 + "; echo $? >> codes.txt) & "
                       "wait; done";
    ASSERT_EQ(sh(loop), 0);
    int own = 0, other = 0;
    std::istringstream ran(read("ran.txt"));
    for (std::string line; std::getline(ran, line);) (line == "first a" || line == "second b" ? own : other) += 1;
    EXPECT_EQ(own, 2 * PAIRS) << "lost: " << 2 * PAIRS - own;
    EXPECT_EQ(other, 0) << "ran the other session's entry";
    std::string codes = read("codes.txt");
    EXPECT_EQ(codes.size(), static_cast<size_t>(4 * PAIRS));
    EXPECT_EQ(codes.find_first_not_of("0\n"), std::string::npos) << codes;
    EXPECT_EQ(read("err.txt"), "");
    EXPECT_EQ(sessions_left(), 0u);
    EXPECT_TRUE(fs::is_empty(dir + "/TMP")) << "no work file lands in the shared work folder";
}

// Another user's K8TEMP.BAT left in the shared work folder neither stops an entry nor
// runs in its place.
TEST_F(K8Session, AnotherUsersLeftoverWorkFileIsNoObstacle) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    ASSERT_EQ(chmod((dir + "/TMP").c_str(), 01777), 0);
    test_support::write_file(dir + "/TMP/K8TEMP.BAT", "sh -c \"echo planted >> ran.txt\"\r\n");
    ASSERT_EQ(chown((dir + "/TMP/K8TEMP.BAT").c_str(), 65534, 65534), 0);
    test_support::write_cp932_crlf(dir + "/K8MENU.DAT",
                                   "A;C:\\TMP\\\nt;Tools\ns;Mark\nsh -c \"echo ran >> ran.txt\"\nSET K8_KEYS=ESC Y\n");
    EXPECT_EQ(sh(env("K8_KEYS='RETURN RETURN' ") + K8_BINARY_DIR "/k8 >out.txt 2>err.txt"), 0) << read("err.txt");
    EXPECT_EQ(read("ran.txt"), "ran\n");
    EXPECT_EQ(read("TMP/K8TEMP.BAT"), "sh -c \"echo planted >> ran.txt\"\r\n");
}

// k8 beside a stand-in menu: it names the session to what it starts, in a private
// folder of its own, and removes the folder however it ends; a folder it cannot make
// stops it before anything runs.
TEST_F(K8Session, TheSessionFolderLivesAsLongAsTheRun) {
    ASSERT_EQ(sh("mkdir -p '" + dir + "/bin' && cp " K8_BINARY_DIR "/k8 '" + dir + "/bin/'"), 0);
    test_support::write_file(dir + "/bin/k8menu", "#!/bin/sh\n"
                                                  "stat -c %a \"$K8_SESSION\" > mode.txt\n"
                                                  "case $HOW in kill) kill -9 $PPID;; term) kill -TERM $PPID;; esac\n"
                                                  "exit 1\n");
    ASSERT_EQ(chmod((dir + "/bin/k8menu").c_str(), 0755), 0);
    test_support::write_cp932_crlf(dir + "/K8MENU.DAT", "t;Tools\n");
    std::string k8 = dir + "/bin/k8 >out.txt 2>err.txt";
    EXPECT_EQ(sh(env("HOW=quit ") + k8), 0);
    EXPECT_EQ(read("mode.txt"), "700\n");
    EXPECT_EQ(sessions_left(), 0u);
    sh(env("HOW=term ") + k8);
    EXPECT_EQ(sessions_left(), 0u);
    // A killed run cannot clean up; the next run of the user removes what it left.
    sh(env("HOW=kill ") + k8);
    EXPECT_EQ(sessions_left(), 1u);
    EXPECT_EQ(sh(env("HOW=quit ") + k8), 0);
    EXPECT_EQ(sessions_left(), 0u);
    // No folder to be made: one line, exit 2, the menu never starts.
    unlink((dir + "/mode.txt").c_str());
    EXPECT_EQ(sh(env("HOW=quit ", "/proc") + k8), 2);
    EXPECT_EQ(read("mode.txt"), "");
    std::string err = read("err.txt");
    EXPECT_EQ(err.rfind("k8: cannot make a private folder for the session: /proc/k8-session.", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
