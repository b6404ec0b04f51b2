#include "platform/host_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host_trust.h"

namespace {

constexpr const char* PREFIX = "k8-session.";
// Longer encoded folder names become a hash, so that the entry's name stays well
// within a file name's limit.
constexpr size_t MAX_ENCODED = 200;

// The session this process made: its path (for the signal handler, in fixed room) and
// the descriptor whose lock tells other runs that the session is alive.
char own_path[PATH_MAX];
int own_fd = -1;

bool is_private_dir_of_mine(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Removes everything inside the open folder, then what it held, never following a
// link. Only system calls, so that a signal handler may use it; folders deeper than a
// session ever holds are left.
void remove_contents(int dir_fd, int depth) {
    alignas(8) char buffer[2048];
    for (bool removed = true; removed;) {
        removed = false;
        lseek(dir_fd, 0, SEEK_SET);
        long got;
        while ((got = getdents64(dir_fd, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < got;) {
                const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (unlinkat(dir_fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth >= 4) continue;
                int sub = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) continue;
                remove_contents(sub, depth + 1);
                close(sub);
                if (unlinkat(dir_fd, name, AT_REMOVEDIR) == 0) removed = true;
            }
        }
    }
}

void remove_own_session() {
    if (own_fd < 0) return;
    remove_contents(own_fd, 0);
    rmdir(own_path);
    close(own_fd);
    own_fd = -1;
}

void on_ending_signal(int sig) {
    remove_own_session();
    signal(sig, SIG_DFL);
    raise(sig);
}

// "k8-session." digits "." six letters or digits: the PID, or 0 when the name is none.
long session_pid(const char* name) {
    size_t prefix = std::strlen(PREFIX);
    if (std::strncmp(name, PREFIX, prefix) != 0) return 0;
    const char* p = name + prefix;
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 100000000) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '.') return 0;
    ++p;
    size_t n = 0;
    for (; p[n]; ++n)
        if (!((p[n] >= '0' && p[n] <= '9') || (p[n] >= 'A' && p[n] <= 'Z') || (p[n] >= 'a' && p[n] <= 'z'))) return 0;
    return n == 6 ? pid : 0;
}

// $XDG_RUNTIME_DIR when it is this user's own and no other user can write it (nor
// replace it), else $TMPDIR or /tmp when trusted; "" when none is.
std::string session_base(std::string* why) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && runtime[0] == '/' && lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == geteuid() && (st.st_mode & 022) == 0 && host_untrusted_folder_reason(runtime).empty())
        return runtime;
    const char* tmp = getenv("TMPDIR");
    if (tmp && tmp[0] == '/' && host_untrusted_folder_reason(tmp).empty()) return tmp;
    *why = host_untrusted_folder_reason("/tmp");
    return why->empty() ? "/tmp" : "";
}

uint64_t fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

std::string host_session_dir() {
    const char* value = getenv(SESSION_VARIABLE);
    if (!value || value[0] != '/') return "";
    // Judged once for each value the variable takes.
    static std::string judged, accepted;
    if (judged != value) {
        judged = value;
        struct stat st;
        bool ok = lstat(value, &st) == 0 && is_private_dir_of_mine(st) &&
                  host_untrusted_folder_reason(value).empty();
        accepted = ok ? judged : "";
    }
    return accepted;
}

bool host_session_keeps(const std::string& upper_name) {
    return upper_name == "K8TEMP.BAT" || upper_name == "$$RKAN$$.BAT" || upper_name == "$$RKAN$$.CAP";
}

std::string host_session_entry(const std::string& session_dir, const std::string& host_folder,
                               const std::string& upper_name) {
    // The folder's path with "/" as "+" and every byte other than a letter, digit, "-",
    // "_" or "." as %XX: one name for each folder, and no two folders share one.
    std::string encoded;
    for (unsigned char c : host_folder) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
            c == '.') {
            encoded += static_cast<char>(c);
        } else if (c == '/') {
            encoded += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    if (encoded.size() > MAX_ENCODED) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "%%%016llx", static_cast<unsigned long long>(fnv1a(host_folder)));
        encoded = hash;
    }
    return session_dir + "/" + encoded + "+" + upper_name;
}

int host_remove_dead_sessions(const std::string& base_dir) {
    int base = open(base_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return 0;
    DIR* dir = fdopendir(base);
    if (!dir) {
        close(base);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        long pid = session_pid(e->d_name);
        if (pid <= 0 || pid == getpid()) continue;
        // A process of that number still there (this user's or not) may be its k8.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        int fd = openat(base, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        // A live k8 holds its folder locked, whatever its process number reads as here.
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            remove_contents(fd, 0);
            if (unlinkat(base, e->d_name, AT_REMOVEDIR) == 0) ++removed;
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}

bool host_session_start(std::string* why) {
    std::string base = session_base(why);
    if (base.empty()) {
        *why = "no folder to make it in: /tmp: " + *why;
        return false;
    }
    host_remove_dead_sessions(base);
    std::string path = base + (base.back() == '/' ? "" : "/") + PREFIX + std::to_string(getpid()) + ".XXXXXX";
    if (path.size() >= sizeof own_path) {
        *why = "the folder's name is too long: " + path;
        return false;
    }
    if (!mkdtemp(path.data())) {  // mode 0700, a new name
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *why = path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        rmdir(path.c_str());
        return false;
    }
    std::memcpy(own_path, path.c_str(), path.size() + 1);
    own_fd = fd;
    setenv(SESSION_VARIABLE, own_path, 1);
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(remove_own_session);
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_ending_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    return true;
}

void host_session_end() { remove_own_session(); }
