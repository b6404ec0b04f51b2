// k8 ended by a signal while its menu runs a tool (CTRL+f·3): the menu and the tool end
// with it, none of them left running on its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// Signal 0 delivers nothing and fails once the pid is gone. A process that died but was not reaped
// still accepts it, so the state in /proc counts Z (zombie) as ended too. The last ')' is searched
// for because the command name may hold one: "4242 (sleep) Z 1" matches at index 11.
bool process_ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0;
}

TEST(SignalEnd, CallerMenuAndToolEndTogether) {
    for (int sig : {SIGTERM, SIGHUP}) {
        const std::string dir = test_support::make_temp_dir("/tmp/k8sig-XXXXXX");
        ASSERT_FALSE(dir.empty());
        // The tool's shell runs sleep in a process of its own and waits for it.
        test_support::write_file(dir + "/K8MENU.DAT",
                                 "t;TOP\r\ns;one\r\necho one\r\nS;sleep 1000 & echo $! > TOOL.PID; wait\r\n");
        std::vector<std::string> words{std::string(K8_BINARY_DIR) + "/k8"};
        // C-F3 chooses the S; line, the tool; no key to quit follows.
        std::vector<std::string> env{"K8_DISPLAY=headless", "K8_DRIVES=C=" + dir, "K8_KEYS=C-F3",
                                     std::string("PATH=") + K8_BINARY_DIR + ":/usr/bin:/bin", "HOME=" + dir};
        std::vector<char*> argv = test_support::c_array(words), envp = test_support::c_array(env);
        const pid_t caller = fork();
        if (caller == 0) {
            const int null_fd = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; fd++) dup2(null_fd, fd);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ASSERT_GT(caller, 0);
        pid_t tool = 0;
        // Up to 2000 waits of 5 ms, about ten seconds. The shell creates TOOL.PID before echo
        // fills it, so only a text ending in a newline is taken as a whole pid.
        for (int i = 0; i < 2000 && tool == 0; i++) {
            const std::string text = test_support::read_file(dir + "/TOOL.PID");
            if (!text.empty() && text.back() == '\n') tool = static_cast<pid_t>(std::stol(text));
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(tool, 0);
        // Read while the caller lives: once it has ended, this list can no longer name the menu.
        // stol takes the first pid.
        const std::string menu_children = test_support::read_file("/proc/" + std::to_string(caller) + "/task/" +
                                                                  std::to_string(caller) + "/children");
        const pid_t menu = static_cast<pid_t>(std::stol(menu_children));
        kill(caller, sig);
        int status = 0;
        ASSERT_EQ(waitpid(caller, &status, 0), caller);
        // k8 has to die of the signal itself; an exit with a code such as 143 fails here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        // Checked without a wait, so both must be gone by the time k8 can be reaped.
        EXPECT_TRUE(process_ended(menu)) << "signal " << sig;
        EXPECT_TRUE(process_ended(tool)) << "signal " << sig;
        // After a failed expectation, the sleep of 1000 seconds must not outlive the test.
        if (!process_ended(tool)) kill(tool, SIGKILL);
        if (!process_ended(menu)) kill(menu, SIGKILL);
        test_support::remove_tree(dir);
    }
}

}  // namespace
