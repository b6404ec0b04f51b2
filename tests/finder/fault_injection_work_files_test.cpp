// Both work files under a failure at every point: each write, the close, the rename and
// the create in turn. A failure ends the run with 1 and the work file's message and
// leaves the old file byte for byte; only a run that met no failure gives 77 or 55 with
// the complete new file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "finder/finder.h"
#include "finder_child.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Outcome = test_support::RunResult;
using test_support::read_file;

class WorkFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        root = test_support::make_temp_dir("/tmp/k8XXXXXX");
        ASSERT_FALSE(root.empty());
        for (const char* d : {"A", "B", "C", "W"}) fs::create_directories(root / d);
        for (const char* f : {"A/FOO.COM", "B/FOO.COM", "C/FOO.BAT"}) std::ofstream(root / f);
    }
    void TearDown() override { test_support::remove_tree(root); }
    // ROKAN in a child process, the n-th operation of the kind failing (n 0: none).
    Outcome run(std::vector<std::string> args, DosFault kind, int n) {
        return run_finder_in_child(root, std::move(args), [kind, n] {
            if (n > 0) dos_fail_nth(kind, n);
        });
    }
    fs::path root;
};

TEST_F(WorkFileFaults, FailureAtAnyPointLeavesTheOldFileAndEndsWithOne) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* file;
        int success;
        const char* message;
    } cases[] = {
        {"batch", {"-R", "-S", "-K8", "-wC:\\W", "FOO", "X"}, "W/$$RKAN$$.BAT", FINDER_EXIT_RUN,
         "実行用バッチファイルが作成できません\n"},
        {"list", {"-R", "-S", "-K8", "-CAP", "-wC:\\W", "FOO", "X"}, "W/$$RKAN$$.CAP", FINDER_EXIT_LIST,
         "実行用作業ファイルが作成できません\n"},
    };
    const std::string old_file = "OLD\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "W");
        fs::create_directories(root / "W");
        const Outcome clean = run(c.args, DOS_FAULT_WRITE, 0);
        ASSERT_EQ(clean.code, c.success);
        const std::string complete = read_file(root / c.file);
        for (DosFault kind : {DOS_FAULT_WRITE, DOS_FAULT_CLOSE, DOS_FAULT_RENAME, DOS_FAULT_CREATE}) {
            int n = 1;
            for (; n <= 100; ++n) {
                std::ofstream(root / c.file, std::ios::binary) << old_file;
                const Outcome r = run(c.args, kind, n);
                if (r.code == c.success) {
                    EXPECT_EQ(read_file(root / c.file), complete) << "kind " << kind << ", n " << n;
                    break;
                }
                EXPECT_EQ(r.code, FINDER_EXIT_FAIL) << "kind " << kind << ", failure " << n;
                EXPECT_EQ(r.out, sjis(c.message)) << "kind " << kind << ", failure " << n;
                EXPECT_EQ(read_file(root / c.file), old_file) << "kind " << kind << ", failure " << n;
                int entries = 0;
                for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "W")) ++entries;
                EXPECT_EQ(entries, 1) << "kind " << kind << ", failure " << n << ": left beside";
            }
            EXPECT_GT(n, 1) << "kind " << kind << ": no operation of this kind was failed";
            EXPECT_LE(n, 100) << "kind " << kind;
        }
    }
}

}  // namespace
