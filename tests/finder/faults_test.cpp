// Faults that a run cannot be made to meet from outside: a work file whose write,
// close or replacement fails, and no memory for the pending directories. Each case
// runs the finder in a child process so that the injected fault and the program's
// state end with it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "finder_child.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {
// How many more allocations that may fail succeed; below 0, all of them.
std::atomic<int> nothrow_new_left{-1};
}

// Every allocation that may fail takes one from the count (threads of the walk too).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    int left = nothrow_new_left.load();
    while (left > 0 && !nothrow_new_left.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return nullptr;
    return ::operator new(size);
}

namespace {

using Outcome = test_support::RunResult;
using test_support::read_file;

enum Fault { NO_FAULT, FAULT_WRITE_1, FAULT_WRITE_2, FAULT_CLOSE_1, FAULT_RENAME_1, FAULT_MEMORY };

Outcome run_in_child(const fs::path& root, std::vector<std::string> args, Fault fault) {
    return run_finder_in_child(
        root, std::move(args),
        [fault] {
            switch (fault) {
            case FAULT_WRITE_1: dos_fail_nth(DOS_FAULT_WRITE, 1); break;
            case FAULT_WRITE_2: dos_fail_nth(DOS_FAULT_WRITE, 2); break;
            case FAULT_CLOSE_1: dos_fail_nth(DOS_FAULT_CLOSE, 1); break;
            case FAULT_RENAME_1: dos_fail_nth(DOS_FAULT_RENAME, 1); break;
            case FAULT_MEMORY: nothrow_new_left = 0; break;
            case NO_FAULT: break;
            }
        },
        [] { nothrow_new_left = -1; });
}

// The walk on the caller's thread alone (so that its allocations come in one order),
// with the allocations after the first `allowed` failing.
Outcome run_short_of_memory(const fs::path& root, std::vector<std::string> args, int allowed) {
    return run_finder_in_child(
        root, std::move(args),
        [allowed] {
            setenv("K8_WALK_THREADS", "0", 1);
            nothrow_new_left = allowed;
        },
        [] { nothrow_new_left = -1; });
}

class FinderFaultTest : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        root = test_support::make_temp_dir((fs::temp_directory_path() / "rokan_fault_XXXXXX").string());
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "A");
        fs::create_directories(root / "B");
        fs::create_directories(root / "W");
        std::ofstream(root / "A/FOO.COM");
        std::ofstream(root / "B/FOO.COM");
    }
    void TearDown() override { test_support::remove_tree(root); }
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

// Memory that runs out at any later point of the walk ends the run the same way; in list
// mode also once the list has been begun (C:\B is scanned before C:\A and its SUB), and
// the old list stays with nothing left beside it.
TEST_F(FinderFaultTest, MemoryThatRunsOutPartWayEndsTheRunAndLeavesTheOldList) {
    fs::create_directories(root / "A/SUB");
    const std::string old_list = "OLD\r\n";
    int allowed = 0;
    for (; allowed < 100; ++allowed) {
        test_support::write_file(root / "W/$$RKAN$$.CAP", old_list);
        Outcome o = run_short_of_memory(root, {"-R", "-S", "-CAP", "-wC:\\W", "FOO"}, allowed);
        if (o.code != 1) {
            EXPECT_EQ(o.code, 55);
            EXPECT_EQ(read_file(root / "W/$$RKAN$$.CAP"), "C:\\B\\FOO.COM \r\nC:\\A\\FOO.COM \r\n");
            break;
        }
        EXPECT_EQ(o.out, sjis("メモリが足りません\n")) << allowed;
        EXPECT_EQ(read_file(root / "W/$$RKAN$$.CAP"), old_list) << allowed;
        EXPECT_EQ(std::distance(fs::directory_iterator(root / "W"), fs::directory_iterator()), 1) << allowed;
    }
    EXPECT_GT(allowed, 3);  // the walk had begun before memory ran out
    EXPECT_LT(allowed, 100);
}

}  // namespace
