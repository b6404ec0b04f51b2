// The selector in the built k8menu under the headless driver, reached through the colour
// editor's file list (C, then L): the path line as the user types on it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(SelectorRun, PathLineShowsWhatIsTypedAfterPath) {
    const std::string dir = test_support::make_temp_dir("/tmp/k8XXXXXX");
    ASSERT_FALSE(dir.empty());
    test_support::write_file(dir + "/K8MENU.DAT", "A;C:\\\r\nt;ITEM1\r\nECHO 1\r\n");
    // No colour file in C:\, so the selector opens on its path line.
    const std::vector<std::string> env = {"K8_DISPLAY=headless", "K8_KEYS=c L C-y \"C:\\SUB\\*.*\" SNAP typed",
                                          "K8_SNAP_DIR=" + dir, "K8_DRIVES=C=" + dir, "LC_ALL=C.UTF-8",
                                          "PATH=/usr/bin:/bin"};
    const int code = test_support::run_program(
                         {.program = K8_BINARY_DIR "/k8menu", .args = {}, .env = env, .cwd = dir, .quiet_stderr = true})
                         .code;
    std::istringstream screen(test_support::read_file(dir + "/typed.txt"));
    EXPECT_TRUE(test_support::remove_tree(dir));
    EXPECT_EQ(code, 98) << "waiting for the next key";
    std::vector<std::string> rows;
    for (std::string row; std::getline(screen, row);) rows.push_back(row);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2], " PATH=C:\\SUB\\*.*");
}

}  // namespace
