// Helpers the test folders share: whole files read and written, text as CP932 with
// CR LF, temporary folders, DOS names of host paths, and programs or test bodies run in
// a child process with their standard output (standard error too, when asked for) and
// exit code captured.
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every LF preceded by a CR, as the DOS files have it.
inline std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Converted by iconv rather than by the system's own charset code, so that a fault
// there cannot hide in a fixture.
inline std::string to_cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(utf8.size() * 2 + 1, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size(), out_left = out.size();
    char* dst = out.data();
    iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The UTF-8 text as CP932 with CR LF line ends.
inline void write_cp932_crlf(const std::filesystem::path& path, const std::string& utf8) {
    write_file(path, with_crlf(to_cp932(utf8)));
}

// A fresh folder from a mkdtemp template (a name such as /tmp/k8XXXXXX stays a valid
// 8.3 name); empty when none could be made.
inline std::string make_temp_dir(const std::string& templ) {
    std::string name = templ;
    return mkdtemp(name.data()) ? name : "";
}

// Removes the tree, giving its folders back to their owner first so that a test that
// took permissions away still leaves nothing behind; false when something stayed.
inline bool remove_tree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    ec.clear();
    fs::remove_all(root, ec);
    return !ec;
}

// The DOS name of a host path while drive C is the host root (K8_DRIVES unset).
inline std::string dos_path(const std::string& host_path) {
    std::string dos = "C:" + host_path;
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

// The moment of a local date and time (month 1 to 12), summer time as the zone has it.
inline std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// An argv-style array over the strings, ended by a null pointer; it points into them.
inline std::vector<char*> c_array(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

struct RunResult {
    std::string out;
    int code = -1;
    std::string err;  // standard error, when it was asked for
};

// Runs body in a child process whose standard output (and standard error, when asked
// for) is captured; the child ends with the code body returns. code -1: the child did
// not exit by itself.
inline RunResult run_captured(const std::function<int()>& body, bool capture_stderr = false) {
    int out_fds[2], err_fds[2] = {-1, -1};
    if (pipe(out_fds) != 0) return {};
    if (capture_stderr && pipe(err_fds) != 0) {
        close(out_fds[0]);
        close(out_fds[1]);
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fds[1], 1);
        if (capture_stderr) dup2(err_fds[1], 2);
        for (int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]})
            if (fd >= 0) close(fd);
        _exit(body());
    }
    close(out_fds[1]);
    if (capture_stderr) close(err_fds[1]);
    RunResult r;
    // Both pipes are drained as they fill, so that a child writing much to one of them
    // never waits on the other.
    pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = capture_stderr ? 2 : 1;
    while (open_pipes > 0) {
        if (poll(fds, static_cast<nfds_t>(capture_stderr ? 2 : 1), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
                continue;
            }
            close(fds[i].fd);
            fds[i].fd = -1;  // poll passes over a negative descriptor
            --open_pipes;
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Run {
    std::string program;
    std::vector<std::string> args;
    // The program's whole environment, plus K8_DISPLAY=headless when it names no
    // display (the programs run without a terminal here; "K8_DISPLAY=" counts as unset).
    std::vector<std::string> env;
    std::string cwd;
    // When the tests run as root, the program runs as nobody, for whom permissions hold.
    bool as_nobody = false;
    bool quiet_stderr = false;  // standard error to /dev/null
    bool capture_stderr = false;  // standard error into RunResult::err
};

// Runs the program with its input from /dev/null. Exit code 125: it could not be made
// nobody; 126: no such cwd; 127: it could not be started.
inline RunResult run_program(const Run& run) {
    std::vector<std::string> words{run.program};
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env = run.env;
    bool display_named = false;
    for (const std::string& e : env) display_named = display_named || e.rfind("K8_DISPLAY=", 0) == 0;
    if (!display_named) env.push_back("K8_DISPLAY=headless");
    std::vector<char*> argv = c_array(words), envp = c_array(env);
    return run_captured(
        [&] {
            const int null_fd = open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            if (run.quiet_stderr) dup2(null_fd, 2);
            if (run.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 125;
            if (chdir(run.cwd.c_str()) != 0) return 126;
            execve(argv[0], argv.data(), envp.data());
            return 127;
        },
        run.capture_stderr);
}

}  // namespace test_support
