// Every entry, function key and tool of the bundled example menus, chosen in a headless
// k8menu and run through the real k8 (the built programs first on PATH), with k8's exit
// code checked: what the example offers works with what a plain machine has.
//
// A chosen entry ends with "K8", which starts the menu again; each start reads the key
// script anew, so the script comes through a fifo that gives the first start the keys
// of the entry and every later start the keys that quit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;  // for the failure message
    std::string keys;  // the first start's key script
};

// The entries of a menu data file (UTF-8 or Shift-JIS) and the keys that choose them.
std::vector<Entry> entries_of(const std::string& menu_bytes) {
    std::string text = menu_bytes;
    if (text.find("\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string line;
    int top = -1, sub = 0, function_keys = 0;
    Entry* last = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("/*", 0) == 0) continue;
        const bool marker = line.size() >= 2 && line[1] == ';';
        if (marker && line[0] == 't') {
            ++top;
            sub = 0;
        } else if (marker && line[0] == 's') {
            entries.push_back({"top " + std::to_string(top) + " sub " + std::to_string(sub), ""});
            last = &entries.back();
            for (int i = 0; i < top; ++i) last->keys += "DOWN ";
            last->keys += "RETURN ";
            for (int i = 0; i < sub; ++i) last->keys += "DOWN ";
            last->keys += "RETURN";
            ++sub;
        } else if (marker && line[0] == 'k' && function_keys < 20) {
            const int n = function_keys++;
            entries.push_back({"function key " + std::to_string(n + 1),
                               (n < 10 ? "F" : "S-F") + std::to_string(n % 10 + 1)});
            last = &entries.back();
        } else if (marker && line[0] >= 'S' && line[0] <= 'X') {
            // A tool runs inside the menu; the pause prompt takes a key, then the menu quits.
            entries.push_back({std::string("tool ") + line[0], "C-F" + std::to_string(line[0] - 'S' + 3) + " SPACE ESC Y"});
            last = nullptr;
        } else if (marker && line[0] == 'R') {
            entries.push_back({"file tool", "C-F2"});
            last = nullptr;
        } else if (marker) {
            last = nullptr;
        } else if (last && line.find("#;") != std::string::npos) {
            last->keys += " \"MEMO\" RETURN";  // the parameter prompt of this line
        }
    }
    entries.push_back({"editor on the menu file", "E"});
    entries.push_back({"editor alone", "C-F1"});
    entries.push_back({"finder", "C-F10 \"hello\" RETURN"});
    return entries;
}

struct Run {
    int code = -1;
    int starts = 0;
    std::string out, err;
};

// Runs k8 in dir; the first menu start gets first_keys, every later one "ESC Y".
Run run_k8(const std::string& root, const std::string& dir, const std::string& first_keys) {
    const std::string fifo = root + "/keys.fifo";
    unlink(fifo.c_str());
    Run run;
    if (mkfifo(fifo.c_str(), 0600) != 0) return run;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null_in = open("/dev/null", O_RDONLY);
        int out = open((root + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((root + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null_in, 0);
        dup2(out, 1);
        dup2(err, 2);
        const std::string drives = "K8_DRIVES=C=" + root;
        const std::string keys = "K8_KEYS_FILE=" + fifo;
        const std::string path = std::string("PATH=") + K8_BINARY_DIR + ":/usr/bin:/bin";
        const std::string home = "HOME=" + root;
        // The editor leaves a mark (the menu file is its first argument, $0 of sh -c).
        const char* env[] = {"K8_DISPLAY=headless", drives.c_str(), keys.c_str(), path.c_str(), home.c_str(),
                             "LANG=C.UTF-8", "VISUAL=sh -c \"echo edited > edited.txt\"", nullptr};
        const char* argv[] = {K8_BINARY_DIR "/k8", nullptr};
        execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (true) {
        if (waitpid(child, &status, WNOHANG) == child) break;
        if (std::chrono::steady_clock::now() > deadline || run.starts > 5 || access(fifo.c_str(), F_OK) != 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            status = -1;
            break;
        }
        // A menu is waiting for its script when the fifo has a reader.
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            const std::string keys = (run.starts++ == 0 ? first_keys : "ESC Y") + " ";
            ssize_t written = write(fd, keys.data(), keys.size());
            (void)written;
            close(fd);
            // That reader may still be reading: the next start gets a fifo of its own.
            unlink(fifo.c_str());
            mkfifo(fifo.c_str(), 0600);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test_support::read_file(root + "/out.txt");
    run.err = test_support::read_file(root + "/err.txt");
    unlink(fifo.c_str());
    return run;
}

void run_every_entry(const std::string& example_dir) {
    const std::string root = test_support::make_temp_dir("/tmp/k8exXXXXXX");
    ASSERT_FALSE(root.empty());
    fs::create_directories(root + "/TMP");  // the examples' A; line names C:\TMP\.
    const std::string dir = root + "/EX";
    fs::copy(fs::path(K8_SOURCE_DIR) / "examples", dir, fs::copy_options::recursive);
    const std::string menu_dir = dir + "/" + example_dir;
    const std::vector<Entry> entries = entries_of(test_support::read_file(menu_dir + "/K8MENU.DAT"));
    ASSERT_GE(entries.size(), 5u);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(example_dir + ": " + entry.name + " (" + entry.keys + ")");
        fs::remove(menu_dir + "/edited.txt");
        Run run = run_k8(root, menu_dir, entry.keys);
        EXPECT_EQ(run.code, 0) << "starts: " << run.starts << "\n" << run.out << run.err;
        EXPECT_EQ(run.err.find("k8:"), std::string::npos) << run.err;
        if (entry.keys == "E" || entry.keys == "C-F1") {
            EXPECT_EQ(test_support::read_file(menu_dir + "/edited.txt"), "edited\n") << run.out << run.err;
        }
    }
    EXPECT_TRUE(test_support::remove_tree(root));
}

TEST(ExampleMenus, EveryEntryOfTheUnicodeMenuRunsThroughK8) { run_every_entry("."); }

TEST(ExampleMenus, EveryEntryOfTheShiftJisMenuRunsThroughK8) { run_every_entry("sjis"); }

}  // namespace
