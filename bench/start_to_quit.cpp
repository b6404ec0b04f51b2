// Start-to-quit of whole programs on a terminal of our own (a pty), alternated: each
// program is started, its first frame drawn, and once it waits for input (its state
// turns to sleeping with output sent) the quit keys are typed; the time runs from the
// start to the program's end. Acts as a terminal where one is asked: the device
// attributes request ("\033[c") is answered.
//   bench_start_to_quit RUNS KEYS PROGRAM [ARGS...] [-- KEYS PROGRAM [ARGS...]]...
// KEYS takes \e and \r escapes. Prints the median and quartiles of each program's
// time and of the processor time it used (user and system).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Program {
    std::string keys;
    std::vector<char*> argv;
    std::vector<double> ms, cpu_ms;
};

std::string unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' && p[1] == 'e') {
            out += '\033';
            ++p;
        } else if (*p == '\\' && p[1] == 'r') {
            out += '\r';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

char process_state(pid_t pid) {
    char path[64], buf[256];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = 0;
    const char* close_paren = std::strrchr(buf, ')');
    return close_paren && close_paren[1] ? close_paren[2] : 0;
}

// Reads what the program wrote; answers a device attributes request.
size_t drain(int master, std::string* seen) {
    char buf[65536];
    size_t total = 0;
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        seen->append(buf, static_cast<size_t>(n));
        size_t at;
        while ((at = seen->find("\033[c")) != std::string::npos) {
            (void)!write(master, "\033[?62c", 6);
            seen->erase(0, at + 3);
        }
        if (seen->size() > 8) seen->erase(0, seen->size() - 8);
    }
    return total;
}

void run_once(Program& p) {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    int master;
    double start = now_ms();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (pid == 0) {
        execvp(p.argv[0], p.argv.data());
        _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string seen;
    size_t output = 0;
    bool typed = false;
    int status = 0;
    rusage usage{};
    for (;;) {
        output += drain(master, &seen);
        if (!typed && output > 0 && process_state(pid) == 'S') {
            (void)!write(master, p.keys.data(), p.keys.size());
            typed = true;
        }
        if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    }
    p.ms.push_back(now_ms() - start);
    p.cpu_ms.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    drain(master, &seen);
    close(master);
    if (!WIFEXITED(status)) std::fprintf(stderr, "%s: ended by a signal\n", p.argv[0]);
}

void print_figures(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    std::printf("  %-4s median %6.2f ms  (quartiles %6.2f %6.2f)", what, v[n / 2], v[n / 4], v[3 * n / 4]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RUNS KEYS PROGRAM [ARGS...] [-- KEYS PROGRAM [ARGS...]]...\n", argv[0]);
        return 2;
    }
    int runs = std::atoi(argv[1]);
    std::vector<Program> programs;
    for (int i = 2; i < argc;) {
        Program p;
        p.keys = unescape(argv[i++]);
        while (i < argc && std::strcmp(argv[i], "--") != 0) p.argv.push_back(argv[i++]);
        p.argv.push_back(nullptr);
        if (i < argc) ++i;
        programs.push_back(p);
    }
    for (int r = 0; r < runs; ++r)
        for (Program& p : programs) run_once(p);
    for (const Program& p : programs) {
        std::printf("%s (%d runs)\n", p.argv[0], runs);
        print_figures("wall", p.ms);
        print_figures("cpu", p.cpu_ms);
        std::printf("\n");
    }
}
