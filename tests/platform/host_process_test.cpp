// Starting host processes: what a child is fed and where its output goes, and what this
// process's signal handling is after a child.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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


// Gone, or only waiting to be reaped (by whoever adopted it).
bool process_ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0;
}

// The file's number once it is written (the command has started), or 0.
pid_t wait_for_pid_file(const std::string& file) {
    for (int i = 0; i < 2000; i++) {
        const std::string text = test_support::read_file(file);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// The program's own handling of the signal, which must find the command gone.
void program_handler(int sig) {
    char number[32] = "";
    int fd = open("tool.pid", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, number, sizeof number - 1) : -1;
    if (fd >= 0) close(fd);
    const pid_t tool = n > 0 ? static_cast<pid_t>(atol(number)) : 0;
    const char mark = tool > 0 && process_ended(tool) ? 'Y' : 'N';
    fd = open("handler.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)!write(fd, &mark, 1);
    close(fd);
    signal(sig, SIG_DFL);
    raise(sig);
}

// A signal that ends a program while it runs a command ends the command first: the
// shell it started, what that shell runs in a process of its own, and one that ignores
// the signal (killed after a while); then the program ends by the signal, through the
// handling it had.
TEST(HostProcess, SignalThatEndsTheProgramEndsItsCommandFirst) {
    struct Case {
        int sig;
        const char* command;  // writes the number of the process that must end to tool.pid
    } cases[] = {
        {SIGTERM, "sleep 1000 & echo $! > tool.pid; wait"},
        {SIGHUP, "sleep 1000 & echo $! > tool.pid; wait"},
        {SIGTERM, "trap '' TERM; echo $$ > tool.pid; while :; do sleep 1; done"},
        {SIGUSR1, "setsid sh -c 'echo $$ > tool.pid; exec sleep 1000' & wait"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const pid_t program = fork();
        if (program == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            signal(c.sig, program_handler);
            host_run_shell(c.command, false);
            _exit(3);  // the command ended on its own
        }
        ASSERT_GT(program, 0);
        const pid_t tool = wait_for_pid_file(dir.path + "/tool.pid");
        ASSERT_GT(tool, 0) << c.command;
        kill(program, c.sig);
        int status = 0;
        ASSERT_EQ(waitpid(program, &status, 0), program);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << c.command << " status " << status;
        EXPECT_TRUE(process_ended(tool)) << c.command;
        EXPECT_EQ(test_support::read_file(dir.path + "/handler.txt"), "Y") << c.command;
        if (!process_ended(tool)) kill(tool, SIGKILL);
    }
}

}  // namespace
