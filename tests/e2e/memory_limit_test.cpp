// The four programs under a limit of their address space (ulimit -v) with a menu data
// file far larger than the memory left: an allocation that fails ends a program with its
// message and a code of its own, never with an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

using test_support::RunResult;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override {
        // The sanitizer's shadow memory alone is terabytes of address space.
        if (ADDRESS_SANITIZER) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
        dir = test_support::make_temp_dir("/tmp/k8mem-XXXXXX");
        ASSERT_FALSE(dir.empty());
        std::ofstream menu(dir + "/K8MENU.DAT", std::ios::binary);
        menu << "t;TOP\r\ns;one\r\necho one\r\n";
        const std::string line = "s;entry " + std::string(60, 'x') + "\r\n";
        for (size_t written = 0; written < (24u << 20); written += line.size()) menu << line;
    }
    void TearDown() override {
        if (!dir.empty()) test_support::remove_tree(dir);
    }

    // The program run in dir with its address space limited to kilobytes.
    RunResult run(const std::string& program, std::vector<std::string> args, long kilobytes,
                  const std::string& keys = "ESC Y") {
        std::vector<std::string> words{std::string(K8_BINARY_DIR) + "/" + program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> env{"K8_DISPLAY=headless", "K8_DRIVES=C=" + dir, "K8_KEYS=" + keys,
                                     "K8_SNAP_DIR=" + dir, std::string("PATH=") + K8_BINARY_DIR + ":/usr/bin:/bin",
                                     "HOME=" + dir};
        std::vector<char*> argv = test_support::c_array(words), envp = test_support::c_array(env);
        return test_support::run_captured(
            [&] {
                const int null_fd = open("/dev/null", O_RDONLY);
                dup2(null_fd, 0);
                if (chdir(dir.c_str()) != 0) return 126;
                const rlim_t bytes = static_cast<rlim_t>(kilobytes) * 1024;
                struct rlimit limit = {bytes, bytes};
                if (setrlimit(RLIMIT_AS, &limit) != 0) return 125;
                execve(argv[0], argv.data(), envp.data());
                return 127;
            },
            true);
    }
    std::string dir;
};

// A signal (the abort of an uncaught std::bad_alloc) gives code -1 here.
void expect_no_abort(const RunResult& r, const std::string& what) {
    EXPECT_GE(r.code, 0) << what << ": " << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << what << ": " << r.err;
}

TEST_F(MemoryLimit, MenuDataTooLargeForTheMemoryIsReportedAsTooLarge) {
    RunResult r = run("k8menu", {}, 15000, "SNAP big RETURN");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string screen = test_support::read_file(dir + "/big.txt");
    EXPECT_NE(screen.find("読み込みファイルが大きすぎます。"), std::string::npos) << screen;

    // k8 reads the file too before it starts the menu, and its check says where it stops.
    r = run("k8", {}, 15000, "RETURN");
    expect_no_abort(r, "k8");
    r = run("k8", {"--check"}, 15000);
    expect_no_abort(r, "k8 --check");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("K8MENU.DAT: no memory"), std::string::npos) << r.out;
}

// Wherever the limit makes an allocation fail (the screen's buffers, the menu, a dump),
// the program ends with its own message and code: "out of memory" and 1 when it has none.
// (Just above what loading the libraries takes, the C++ runtime cannot even make the
// exception, hence no lower limit.)
TEST_F(MemoryLimit, NoLimitEndsAProgramWithAnAbort) {
    for (long kilobytes : {7000L, 10000L, 15000L}) {
        const std::string at = " at " + std::to_string(kilobytes) + " KB";
        RunResult r = run("k8menu", {}, kilobytes, "SNAP big RETURN");
        expect_no_abort(r, "k8menu" + at);
        if (r.err.find("out of memory") != std::string::npos) {
            EXPECT_EQ(r.err, "k8menu: out of memory\n") << at;
            EXPECT_EQ(r.code, 1) << at;
        }
        expect_no_abort(run("k8", {}, kilobytes, "RETURN"), "k8" + at);
        // The finder and the launcher hold no menu: in the tree beside it they do their work.
        r = run("rokan", {"K8MENU"}, kilobytes);
        expect_no_abort(r, "rokan" + at);
        EXPECT_EQ(r.code, 1) << at << r.err;  // a .DAT is no command
        r = run("sorago", {"-F1", "true"}, kilobytes);
        expect_no_abort(r, "sorago" + at);
        EXPECT_EQ(r.code, 0) << at << r.err;
    }
}

}  // namespace
