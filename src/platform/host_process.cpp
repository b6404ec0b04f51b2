#include "platform/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "platform/host_console.h"

namespace {

int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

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

}  // namespace

int host_run_program(const char* path, char* const argv[]) {
    host_console_flush();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(path, argv);
        _exit(127);
    }
    return wait_status(pid);
}

int host_run_shell(const std::string& command_line, bool discard_output) {
    host_console_flush();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (discard_output) {
            int fd = open("/dev/null", O_WRONLY);
            if (fd >= 0) {
                dup2(fd, 1);
                close(fd);
            }
        }
        execl("/bin/sh", "sh", "-c", command_line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return wait_status(pid);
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

int host_file_is_private(const std::string& host_path, std::string* why) {
    struct stat st;
    if (lstat(host_path.c_str(), &st) != 0) {
        *why = std::string("cannot read it: ") + strerror(errno);
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        return 0;
    }
    if (st.st_uid != geteuid()) {
        *why = "it is owned by another user";
        return 0;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = "other users can write it";
        return 0;
    }
    return 1;
}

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
    int fds[2];
    if (command.empty() || (!chosen && !isatty(1)) || pipe(fds) != 0) {
        if (write(1, text.data(), text.size()) < 0) return;
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], 0);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    if (pid > 0) {
        void (*old)(int) = signal(SIGPIPE, SIG_IGN);
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        wait_status(pid);
        signal(SIGPIPE, old);
    } else {
        close(fds[1]);
    }
}

void host_error(const std::string& text) {
    host_console_flush();
    std::string line = text + "\n";
    if (write(2, line.data(), line.size()) < 0) return;
}
