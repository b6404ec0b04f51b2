// Starting host processes: what a child is fed and where its output goes, and what this
// process's signal handling is after a child.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host_process.h"
#include "support/test_support.h"

namespace {

struct TempDir {
    std::string path = test_support::make_temp_dir("/tmp/k8proc-XXXXXX");
    ~TempDir() { test_support::remove_tree(path); }
};

// Runs the statement with this process's standard output going to a file; returns
// what was written there.
template <typename F>
std::string output_of(const std::string& file, F statement) {
    fflush(stdout);
    int saved = dup(1);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    statement();
    dup2(saved, 1);
    close(saved);
    return test_support::read_file(file);
}

void* handler_of(int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return reinterpret_cast<void*>(now.sa_handler);
}

// The user's pager gets the whole text on its standard input, more than a pipe holds at
// once; one that stops reading early ends the showing, not this process, and the
// handling of a broken pipe is this process's own again afterwards.
TEST(HostProcess, PagerIsFedTheText) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    const char* old = getenv("PAGER");
    const std::string saved = old ? old : "";
    void* pipe_before = handler_of(SIGPIPE);

    setenv("PAGER", ("cat > " + dir.path + "/paged.txt").c_str(), 1);
    host_show_with_pager(text);
    EXPECT_EQ(test_support::read_file(dir.path + "/paged.txt"), text);

    setenv("PAGER", ("head -c 10 > " + dir.path + "/head.txt").c_str(), 1);
    host_show_with_pager(text);
    EXPECT_EQ(test_support::read_file(dir.path + "/head.txt"), "line 0\nlin");
    EXPECT_EQ(handler_of(SIGPIPE), pipe_before);

    if (old) setenv("PAGER", saved.c_str(), 1);
    else unsetenv("PAGER");
}

TEST(HostProcess, OutputDiscardedOrShared) {
    TempDir dir;
    const std::string file = dir.path + "/out.txt";
    EXPECT_EQ(output_of(file, [] { EXPECT_EQ(host_run_shell("echo shown; exit 4", false), 4); }), "shown\n");
    EXPECT_EQ(output_of(file, [] { EXPECT_EQ(host_run_shell("echo hidden", true), 0); }), "");
}

// A program in a directory of its own choosing; one that cannot be entered or a
// program that cannot be started runs nothing and says why.
TEST(HostProcess, DirectoryAndFailures) {
    TempDir dir;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("pwd > here.txt"), nullptr};
    HostRun run;
    run.path = "/bin/sh";
    run.argv = argv;
    run.dir = dir.path.c_str();
    EXPECT_EQ(host_run(run), 0);
    EXPECT_EQ(test_support::read_file(dir.path + "/here.txt"), dir.path + "\n");

    const std::string gone = dir.path + "/gone";
    run.dir = gone.c_str();
    ASSERT_EQ(access("here.txt", F_OK), -1);
    EXPECT_EQ(host_run(run), 127);
    EXPECT_EQ(access("here.txt", F_OK), -1);  // not run where this process is either
    run.dir = nullptr;
    run.path = "/no/such/program";
    EXPECT_EQ(host_run(run), 127);
}

}  // namespace
