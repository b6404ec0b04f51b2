#include "platform/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "platform/host_console.h"

namespace {

bool same_ignoring_ascii_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

bool is_executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Only async-signal-safe calls between fork and exec.
void child_say(const char* text) {
    if (write(2, text, strlen(text)) < 0) return;
}

[[noreturn]] void child_fail(const std::string& what) {
    const char* reason = strerror(errno);
    child_say(what.c_str());
    child_say(reason);
    child_say("\n");
    _exit(127);
}

[[noreturn]] void start_child(const HostRun& run, int input_fd, const std::string& cannot_enter,
                              const std::string& cannot_run) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // What this program ignores for itself (a dead pipe, a file-size limit, the keyboard's
    // signals while it waits) the child handles as any program does.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) sigaction(sig, &dfl, nullptr);
    if (input_fd >= 0) {
        dup2(input_fd, 0);
        close(input_fd);
    }
    if (run.discard_output) {
        int fd = open("/dev/null", O_WRONLY);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
    }
    if (run.dir && chdir(run.dir) != 0) child_fail(cannot_enter);
    execv(run.path, run.argv);
    child_fail(cannot_run);
}

void feed(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the reader left early (a pager quit): the rest is not wanted
        done += static_cast<size_t>(n);
    }
}

// The terminal as it was before a child ran, to be given back when a signal ended the
// child in the middle of changing it (a full-screen program killed with CTRL+C).
struct TerminalState {
    bool saved = false;
    struct termios modes;
    pid_t foreground = -1;
};

TerminalState save_terminal() {
    TerminalState t;
    if (!isatty(0)) return t;
    t.saved = tcgetattr(0, &t.modes) == 0;
    t.foreground = tcgetpgrp(0);
    return t;
}

void give_terminal_back(const TerminalState& t, bool signalled) {
    if (!t.saved) return;
    // A child with job control of its own may have left its process group in front;
    // taking the terminal back from behind must not stop this program.
    if (t.foreground > 0 && tcgetpgrp(0) != t.foreground) {
        struct sigaction ignore, old;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTTOU, &ignore, &old);
        tcsetpgrp(0, t.foreground);
        sigaction(SIGTTOU, &old, nullptr);
    }
    if (signalled) tcsetattr(0, TCSADRAIN, &t.modes);
}

}  // namespace

int host_run(const HostRun& run) {
    host_console_flush();
    // Messages made before the fork: the child may only write them.
    const char* self = program_invocation_short_name;
    std::string cannot_enter = std::string(self) + ": cannot enter " + (run.dir ? run.dir : "") + ": ";
    std::string cannot_run = std::string(self) + ": cannot run " + run.path + ": ";
    int fds[2] = {-1, -1};
    if (run.input && pipe2(fds, O_CLOEXEC) != 0) return -1;
    TerminalState terminal = save_terminal();

    struct sigaction ignore, old_int, old_quit, old_pipe;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    sigaction(SIGPIPE, &ignore, &old_pipe);
    int status = -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (fds[1] >= 0) close(fds[1]);
        start_child(run, fds[0], cannot_enter, cannot_run);
    }
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) {
        if (pid > 0) feed(fds[1], *run.input);
        close(fds[1]);
    }
    if (pid > 0) {
        int raw = 0;
        pid_t got;
        while ((got = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
        }
        if (got == pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
        if (got == pid && WIFSIGNALED(raw)) status = 128 + WTERMSIG(raw);
        give_terminal_back(terminal, got == pid && WIFSIGNALED(raw));
        // The terminal echoed "^C" or "^\" where the child was writing; what follows
        // starts on a line of its own, as after an interrupted command of a shell.
        const bool from_keyboard = WIFSIGNALED(raw) && (WTERMSIG(raw) == SIGINT || WTERMSIG(raw) == SIGQUIT);
        if (got == pid && from_keyboard && isatty(1)) (void)!write(1, "\n", 1);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return status;
}

int host_run_program(const char* path, char* const argv[]) {
    HostRun run;
    run.path = path;
    run.argv = argv;
    return host_run(run);
}

int host_run_shell(const std::string& command_line, bool discard_output) {
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command_line.c_str()), nullptr};
    HostRun run;
    run.path = "/bin/sh";
    run.argv = argv;
    run.discard_output = discard_output;
    return host_run(run);
}

std::string host_find_program(const std::string& name) {
    const char* path = getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return "";
    std::string folded;
    std::string rest = path;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        std::string dir = rest.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string exact = dir + "/" + name;
        if (is_executable_file(exact)) return exact;
        if (folded.empty()) {
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (same_ignoring_ascii_case(e->d_name, name.c_str()) &&
                        is_executable_file(dir + "/" + e->d_name)) {
                        folded = dir + "/" + e->d_name;
                        break;
                    }
                }
                closedir(d);
            }
        }
        start = end + 1;
    }
    return folded;
}

std::string host_self_dir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    char* slash = strrchr(buf, '/');
    if (!slash) return "";
    *slash = 0;
    return buf;
}

int host_chdir(const std::string& host_dir) { return chdir(host_dir.c_str()) == 0 ? 0 : -1; }

int host_setenv(const char* name, const char* value) {
    if (!value || !*value) return unsetenv(name) == 0 ? 0 : -1;
    return setenv(name, value, 1) == 0 ? 0 : -1;
}

int host_file_exists(const std::string& host_path) {
    struct stat st;
    return stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

const char* host_getenv(const char* name) { return getenv(name); }

void host_show_with_pager(const std::string& text) {
    host_console_flush();
    const char* pager = getenv("PAGER");
    bool chosen = pager && *pager;
    std::string command = chosen ? pager : "";
    if (command.empty()) {
        if (!host_find_program("less").empty()) command = "less";
        else if (!host_find_program("more").empty()) command = "more";
    }
    // Without a terminal a pager of our choosing has nobody to page for; one the user
    // named is used all the same.
    if (command.empty() || (!chosen && !isatty(1))) {
        if (write(1, text.data(), text.size()) < 0) return;
        return;
    }
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
    HostRun run;
    run.path = "/bin/sh";
    run.argv = argv;
    run.input = &text;
    if (host_run(run) < 0 && write(1, text.data(), text.size()) < 0) return;
}

void host_error(const std::string& text) {
    host_console_flush();
    std::string line = text + "\n";
    if (write(2, line.data(), line.size()) < 0) return;
}

int host_exec(const char* path, char* const argv[]) {
    execv(path, argv);
    return -1;
}
