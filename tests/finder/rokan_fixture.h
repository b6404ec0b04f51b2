// The fixture of the end-to-end runs of the built rokan: a fresh folder as drive C,
// further drives beside it, and the run with its environment.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "support/test_support.h"

namespace rokan_test {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::RunResult;

// Lays out throwaway directory trees, runs the program on them as a separate process and supplies
// the texts its output and work files are compared with. A test fills the tree first and then
// calls run, as often as it likes: files and settings of one run stay in place for the next. The
// directories parsed here keep the order they were printed in, so a test can check the search
// order itself.
inline std::vector<std::string> searched_lines(const std::string& out) {
    std::vector<std::string> dirs;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The prefix is 10 characters long, so "Searched: C:\A" yields "C:\A"; other lines are
        // dropped.
        if (line.rfind("Searched: ", 0) == 0) dirs.push_back(line.substr(10));
    }
    return dirs;
}

inline const std::string REMARK = std::string(sjis("rem このファイルはROKAN.EXEのワークファイルです（消去可）")) + "\r\n";

class RokanTest : public ::testing::Test {
protected:
    fs::path root;  // drive C
    // Stays in force for later runs of the same test; "0" is passed on, only an empty string
    // leaves the variable out.
    std::string walk_threads;  // K8_WALK_THREADS for the runs, when set

    void SetUp() override {
        const std::string top = test_support::make_temp_dir((fs::temp_directory_path() / "rokan_test_XXXXXX").string());
        ASSERT_FALSE(top.empty());
        // One level below the temporary folder, so that further drives lie beside C and a search
        // of C does not meet them.
        root = fs::path(top) / "C";
        fs::create_directories(root);
    }
    void TearDown() override { test_support::remove_tree(root.parent_path()); }

    void dir(const std::string& rel) { fs::create_directories(root / rel); }
    void file(const std::string& rel, const std::string& content = "") {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << content;
    }
    // Makes the folder only; the run sees it as a drive once the test names it in drives.
    fs::path drive(const std::string& name) {
        fs::path p = root.parent_path() / name;
        fs::create_directories(p);
        return p;
    }

    // A drives text replaces the default mapping whole, so it must name C again if C is wanted.
    RunResult run(const std::vector<std::string>& args, const std::string& rkan_env = "",
                  const std::string& drives = "", const std::string& cwd = "", const std::string& locale = "C",
                  bool as_nobody = false) {
        std::vector<std::string> env{"K8_DRIVES=" + (drives.empty() ? "C=" + root.string() : drives),
                                     "LC_ALL=" + locale, "PATH=/usr/bin:/bin"};
        if (!rkan_env.empty()) env.push_back("RKAN_ENV=" + rkan_env);
        if (!walk_threads.empty()) env.push_back("K8_WALK_THREADS=" + walk_threads);
        return test_support::run_program({.program = K8_BINARY_DIR "/rokan",
                                          .args = args,
                                          .env = env,
                                          .cwd = cwd.empty() ? root.string() : cwd,
                                          .as_nobody = as_nobody});
    }

    // R holds A then B, A holds A1 then A2, B holds B1.
    void make_order_tree() {
        for (const char* d : {"A/A1", "A/A2", "B/B1"}) dir(d);
    }
};

// Shift-JIS bytes, as printed under the default locale "C"; a run in a UTF-8 locale prints other
// bytes.
inline const std::string NOT_FOUND = sjis("ファイルが見つかりません\n");
inline const std::string PARAMETER_ERROR = sjis("パラメータエラー\n");

}  // namespace rokan_test
