// Faults that a run cannot be made to meet from outside: a work file whose write,
// close or replacement fails, and no memory for the pending directories. Each case
// runs the finder in a child process so that the injected fault and the program's
// state end with it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace {
bool fail_nothrow_new = false;
}

// While the flag is up, every allocation that may fail does.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (fail_nothrow_new) return nullptr;
    return ::operator new(size);
}

namespace {

struct Outcome {
    int code = -1;
    std::string out;
};

enum Fault { NO_FAULT, FAULT_WRITE_1, FAULT_WRITE_2, FAULT_CLOSE_1, FAULT_RENAME_1, FAULT_MEMORY };

Outcome run_in_child(const fs::path& root, std::vector<std::string> args, Fault fault) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        setenv("K8_DRIVES", ("C=" + root.string()).c_str(), 1);
        setenv("LC_ALL", "C", 1);
        unsetenv("RKAN_ENV");
        if (chdir(root.c_str()) != 0) _exit(126);
        dos_init();
        switch (fault) {
        case FAULT_WRITE_1: dos_fail_nth(DOS_FAULT_WRITE, 1); break;
        case FAULT_WRITE_2: dos_fail_nth(DOS_FAULT_WRITE, 2); break;
        case FAULT_CLOSE_1: dos_fail_nth(DOS_FAULT_CLOSE, 1); break;
        case FAULT_RENAME_1: dos_fail_nth(DOS_FAULT_RENAME, 1); break;
        case FAULT_MEMORY: fail_nothrow_new = true; break;
        case NO_FAULT: break;
        }
        std::vector<char*> argv;
        std::string name = "rokan";
        argv.push_back(name.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int code = run_finder(static_cast<int>(argv.size()) - 1, argv.data());
        fail_nothrow_new = false;
        console_flush();
        _exit(code);
    }
    close(fds[1]);
    Outcome o;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) o.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class FinderFaultTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "rokan_fault_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        fs::create_directories(root / "A");
        fs::create_directories(root / "B");
        fs::create_directories(root / "W");
        std::ofstream(root / "A/FOO.COM");
        std::ofstream(root / "B/FOO.COM");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

TEST_F(FinderFaultTest, BatchFileThatCannotBeWrittenWholeLeavesTheOldOneAndFails) {
    const std::string old_batch = "echo off\r\nC:\\OLD.COM \r\n";
    for (Fault fault : {FAULT_WRITE_1, FAULT_WRITE_2, FAULT_CLOSE_1, FAULT_RENAME_1}) {
        std::ofstream(root / "W/$$RKAN$$.BAT", std::ios::binary) << old_batch;
        Outcome o = run_in_child(root, {"-R", "-S", "-wC:\\W", "FOO"}, fault);
        EXPECT_EQ(o.code, 1) << fault;
        EXPECT_EQ(o.out, sjis("実行用バッチファイルが作成できません\n")) << fault;
        EXPECT_EQ(read_file(root / "W/$$RKAN$$.BAT"), old_batch) << fault;
    }
    Outcome o = run_in_child(root, {"-R", "-S", "-wC:\\W", "FOO"}, NO_FAULT);
    EXPECT_EQ(o.code, 77);
}

TEST_F(FinderFaultTest, ListFileThatCannotBeWrittenFails) {
    for (Fault fault : {FAULT_WRITE_1, FAULT_WRITE_2, FAULT_CLOSE_1}) {
        Outcome o = run_in_child(root, {"-R", "-S", "-CAP", "-wC:\\W", "FOO"}, fault);
        EXPECT_EQ(o.code, 1) << fault;
        EXPECT_EQ(o.out, sjis("実行用作業ファイルが作成できません\n")) << fault;
    }
    Outcome o = run_in_child(root, {"-R", "-S", "-CAP", "-wC:\\W", "FOO"}, NO_FAULT);
    EXPECT_EQ(o.code, 55);
    EXPECT_EQ(read_file(root / "W/$$RKAN$$.CAP"), "C:\\B\\FOO.COM \r\nC:\\A\\FOO.COM \r\n");
}

TEST_F(FinderFaultTest, NoMemoryForAPendingDirectoryEndsTheRun) {
    Outcome o = run_in_child(root, {"-R", "FOO"}, FAULT_MEMORY);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, sjis("メモリが足りません\n"));
    EXPECT_FALSE(fs::exists(root / "A/$$RKAN$$.BAT"));
}

}  // namespace
