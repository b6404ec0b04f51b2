// K8TEMP.BAT under a failure at every point: each write, the close, the rename and the
// create in turn, for a menu entry and for the finder batch. A failure shows the
// message, waits for its key and leaves the shell running with no batch file a caller
// could run; only a run that met no failure ends with 99, its batch complete.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "shell/run_entry.h"
#include "shell/startup.h"
#include "ui/settings.h"
#include "shell_support.h"

using namespace k8test;
namespace fs = std::filesystem;

namespace {

constexpr int CHILD_FAILED_CLEANLY = 42;
constexpr int CHILD_LEFT_SOMETHING = 43;

class BatchFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        start_shell();
        load_menu_file(dir, {"A;" + dos_path(dir) + "\\", "Z;-a", "t;TOP", "s;ITEM", "ECHO 1", "ECHO 2", "ECHO 3"});
    }
    void TearDown() override {
        free_menu_data();
        restore_screen();
        remove_tree(dir);
    }
    std::string batch_file() const { return dir + "/K8TEMP.BAT"; }

    // Runs the entry (or the finder) in a child with the n-th operation of the kind
    // failing (n 0: none). The exit code: 99 when it ended to run the batch, else
    // whether the failure was reported and left nothing behind.
    int run_in_child(bool finder, DosFault kind, int n) {
        const pid_t pid = fork();
        if (pid == 0) {
            machine().key_count = 0;
            if (finder) {
                for (char c : std::string("LS")) key_buffer_push(static_cast<uint16_t>(0x1000 | c));
                key_buffer_push(0x1C0D);
            }
            key_buffer_push(0x1C0D);  // the key the message box waits for
            if (n > 0) dos_fail_nth(kind, n);
            if (finder)
                launch_finder();
            else
                run_entry(0, ENTRY_SUB_ITEM);
            dos_fail_nth(kind, 0);
            int left = 0;
            for (const auto& entry : fs::directory_iterator(dir)) left += entry.path().filename() != "K8MENU.DAT";
            _exit(machine().key_count == 0 && left == 0 ? CHILD_FAILED_CLEANLY : CHILD_LEFT_SOMETHING);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir;
};

TEST_F(BatchFaults, FailureAtAnyPointIsReportedAndLeavesNoPartialBatch) {
    for (bool finder : {false, true}) {
        SCOPED_TRACE(finder ? "finder batch" : "menu entry");
        ASSERT_EQ(run_in_child(finder, DOS_FAULT_WRITE, 0), EXIT_RUN_BATCH);
        const std::string complete = read_file(batch_file());
        ASSERT_FALSE(complete.empty());
        for (DosFault kind : {DOS_FAULT_WRITE, DOS_FAULT_CLOSE, DOS_FAULT_RENAME, DOS_FAULT_CREATE}) {
            int n = 1;
            for (; n <= 100; ++n) {
                write_file(batch_file(), "OLD\r\n");
                const int code = run_in_child(finder, kind, n);
                if (code == EXIT_RUN_BATCH) {
                    EXPECT_EQ(read_file(batch_file()), complete) << "kind " << kind << ", n " << n;
                    break;
                }
                EXPECT_EQ(code, CHILD_FAILED_CLEANLY) << "kind " << kind << ", failure " << n;
            }
            EXPECT_GT(n, 1) << "kind " << kind << ": no operation of this kind was failed";
            EXPECT_LE(n, 100) << "kind " << kind << ": never ran";
        }
        fs::remove(batch_file());
    }
}

}  // namespace
