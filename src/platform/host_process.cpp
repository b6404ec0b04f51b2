#include "platform/host_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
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

// The signals sent to end a program (by kill, a closed terminal, a timer): one that
// ends this program while it waits for a child ends the child first. The signals of
// the keyboard are the child's own already, and a fault of this program is not one to
// pass on.
bool ends_program(int sig) {
    switch (sig) {
    case SIGTERM: case SIGHUP: case SIGUSR1: case SIGUSR2: case SIGALRM: case SIGXCPU:
    case SIGVTALRM: case SIGPROF: case SIGPWR: case SIGIO: case SIGSTKFLT:
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

sigset_t mask_before_run;  // the signal mask host_run found, given back to the child too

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
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGXFSZ}) sigaction(sig, &dfl, nullptr);
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction now;
        if (!ends_program(sig) || sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        sigaction(sig, &dfl, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before_run, nullptr);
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

// A child stopped by a signal (kill -TSTP, a read from the terminal in the background)
// stops this program too, after it, so that the shell's job control finds the job
// stopped only once the child has put the terminal back; when `fg` lets this program
// go on, the child goes on as well (SIGCONT to it: it may have been stopped alone).
// Where nothing stops this program (an orphaned process group) the child goes on at once.
void follow_child_stop(pid_t child, int stop_signal) {
    const int sig = stop_signal == SIGSTOP ? SIGTSTP : stop_signal;
    struct sigaction dfl, old;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, &old);
    raise(sig);
    sigaction(sig, &old, nullptr);
    kill(child, SIGCONT);
}

// The child host_run waits for, as its signal handler sees it.
struct RunningChild {
    volatile sig_atomic_t pid = 0;
    int grace_ms = 0;
    TerminalState terminal;
    struct sigaction previous[NSIG];
    bool handled[NSIG];
};
RunningChild running;

long long monotonic_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What a signal handler may do to read /proc: open, read and parse by hand.
constexpr int MAX_TREE = 128;

struct ProcessTree {
    pid_t pids[MAX_TREE];
    int count = 0;
};

bool in_tree(const ProcessTree& tree, pid_t pid) {
    for (int i = 0; i < tree.count; i++)
        if (tree.pids[i] == pid) return true;
    return false;
}

void put_number(char** at, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) *(*at)++ = digits[--n];
}

// Reads /proc/PID/<tail> (PID twice for "task/PID/children") into buf; its length or -1.
ssize_t read_proc(pid_t pid, const char* tail, bool twice, char* buf, size_t size) {
    char path[64] = "/proc/";
    char* at = path + 6;
    put_number(&at, pid);
    *at++ = '/';
    if (twice) {
        for (const char* t = "task/"; *t; t++) *at++ = *t;
        put_number(&at, pid);
        *at++ = '/';
    }
    for (; *tail; tail++) *at++ = *tail;
    *at = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n >= 0) buf[n] = 0;
    return n;
}

// The processes the child started and theirs: a shell running a command waits for it
// in a process of its own, which the shell's end would leave to run on.
void add_descendants(ProcessTree* tree) {
    for (int i = 0; i < tree->count && tree->count < MAX_TREE; i++) {
        char buf[1024];
        if (read_proc(tree->pids[i], "children", true, buf, sizeof buf) <= 0) continue;
        long value = 0;
        bool digits = false;
        for (const char* c = buf;; c++) {
            if (*c >= '0' && *c <= '9') {
                value = value * 10 + (*c - '0');
                digits = true;
                continue;
            }
            const pid_t child = static_cast<pid_t>(value);
            if (digits && tree->count < MAX_TREE && !in_tree(*tree, child)) tree->pids[tree->count++] = child;
            value = 0;
            digits = false;
            if (!*c) break;
        }
    }
}

// Ended: no such process, or one that only waits to be reaped.
bool process_ended(pid_t pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    char buf[512];
    if (read_proc(pid, "stat", false, buf, sizeof buf) <= 0) return false;
    const char* close_paren = strrchr(buf, ')');
    return close_paren && close_paren[1] == ' ' && close_paren[2] == 'Z';
}

// A process that made a group of its own (a shell with job control) is signalled
// with its group.
void signal_process(pid_t pid, int sig) { kill(getpgid(pid) == pid && pid != getpgrp() ? -pid : pid, sig); }

void signal_tree(const ProcessTree& tree, int sig) {
    for (int i = 0; i < tree.count; i++) signal_process(tree.pids[i], sig);
}

// Only async-signal-safe calls. The child and what it started get the same signal and
// a short while to end, then SIGKILL; the terminal is given back, and the signal goes
// on to the handling this program had before (the front end putting its screen away,
// or the default end).
void on_ending_signal(int sig) {
    const int saved_errno = errno;
    const pid_t pid = running.pid;
    if (pid > 0) {
        running.pid = 0;
        ProcessTree tree;
        tree.pids[tree.count++] = pid;
        add_descendants(&tree);
        signal_tree(tree, sig);
        signal_tree(tree, SIGCONT);  // a stopped one would not see it
        // What was started while the signal went out.
        const int known = tree.count;
        add_descendants(&tree);
        if (tree.count > known) signal_tree(tree, sig);
        const long long deadline = monotonic_ms() + running.grace_ms;
        bool child_reaped = false;
        for (;;) {
            int raw;
            if (!child_reaped) {
                const pid_t got = waitpid(pid, &raw, WNOHANG);
                child_reaped = got == pid || (got < 0 && errno != EINTR);
            }
            bool all_ended = child_reaped;
            for (int i = 1; all_ended && i < tree.count; i++) all_ended = process_ended(tree.pids[i]);
            if (all_ended || monotonic_ms() >= deadline) break;
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        // Only those still there: the number of one that has gone may be another's now.
        for (int i = 1; i < tree.count; i++)
            if (!process_ended(tree.pids[i])) signal_process(tree.pids[i], SIGKILL);
        if (!child_reaped) {
            signal_process(pid, SIGKILL);
            int raw;
            while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
        }
        give_terminal_back(running.terminal, true);
    }
    // Delivered when this handler returns, to the handling restored here.
    sigaction(sig, &running.previous[sig], nullptr);
    running.handled[sig] = false;
    raise(sig);
    errno = saved_errno;
}

void catch_ending_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_ending_signal;
    sigfillset(&sa.sa_mask);  // one handler at a time
    for (int sig = 1; sig < NSIG; sig++) {
        running.handled[sig] = false;
        if (!ends_program(sig) || sigaction(sig, nullptr, &running.previous[sig]) != 0) continue;
        // One that is ignored (under nohup) stays ignored, for the child too.
        if (running.previous[sig].sa_handler == SIG_IGN) continue;
        running.handled[sig] = sigaction(sig, &sa, nullptr) == 0;
    }
}

void release_ending_signals() {
    for (int sig = 1; sig < NSIG; sig++)
        if (running.handled[sig]) sigaction(sig, &running.previous[sig], nullptr);
}

void block_ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig = 1; sig < NSIG; sig++)
        if (ends_program(sig)) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &mask_before_run);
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

    struct sigaction ignore, old_int, old_quit, old_tstp, old_pipe;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    // A stop of the whole job reaches the child, which stops when it is ready (a menu
    // puts the terminal back first); this program follows it (follow_child_stop).
    sigaction(SIGTSTP, &ignore, &old_tstp);
    sigaction(SIGPIPE, &ignore, &old_pipe);
    int status = -1;
    // From the fork until the handler knows the child, an ending signal waits.
    block_ending_signals();
    pid_t pid = fork();
    if (pid > 0) {
        running.terminal = terminal;
        running.grace_ms = run.stop_grace_ms;
        running.pid = pid;
        catch_ending_signals();
    }
    if (pid != 0) pthread_sigmask(SIG_SETMASK, &mask_before_run, nullptr);  // the child's own in start_child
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
        for (;;) {
            got = waitpid(pid, &raw, WUNTRACED);
            if (got == pid && WIFSTOPPED(raw)) follow_child_stop(pid, WSTOPSIG(raw));
            else if (got >= 0 || errno != EINTR) break;
        }
        // What arrives from here on finds the child gone and ends this program as before.
        block_ending_signals();
        running.pid = 0;
        release_ending_signals();
        pthread_sigmask(SIG_SETMASK, &mask_before_run, nullptr);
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
    sigaction(SIGTSTP, &old_tstp, nullptr);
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

void host_exit_out_of_memory() {
    const char* self = program_invocation_short_name;
    const char tail[] = ": out of memory\n";
    (void)!write(2, self, strlen(self));
    (void)!write(2, tail, sizeof tail - 1);
    std::exit(1);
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
