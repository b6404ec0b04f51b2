#include "platform/host_batch_io.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_console.h"

namespace {

// Read whole, but a batch file is never this large: something else sits at its name.
constexpr size_t MAX_BATCH_BYTES = 16 * 1024 * 1024;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A group of this user alone (a user private group, named after the user) lets nobody
// else write; any other group may hold other users.
bool group_of_this_user_alone(gid_t gid) {
    const passwd* pw = getpwuid(geteuid());
    if (!pw || pw->pw_gid != gid) return false;
    std::string user = pw->pw_name;
    const group* gr = getgrgid(gid);
    if (!gr || user != gr->gr_name) return false;
    for (char** member = gr->gr_mem; *member; ++member)
        if (user != *member) return false;
    return true;
}

// Whether another user may create, rename or remove entries in the folder: a folder
// without the sticky bit that another user owns, or whose group or others may write.
bool others_can_replace_entries(const struct stat& dir) {
    if (dir.st_mode & S_ISVTX) return false;
    if ((dir.st_mode & S_IWUSR) && dir.st_uid != geteuid() && dir.st_uid != 0) return true;
    if ((dir.st_mode & S_IWGRP) && !group_of_this_user_alone(dir.st_gid)) return true;
    return (dir.st_mode & S_IWOTH) != 0;
}

bool read_all(int fd, std::string* bytes, std::string* why) {
    bytes->clear();
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = errno_text("cannot read it");
            return false;
        }
        if (n == 0) return true;
        bytes->append(buf, static_cast<size_t>(n));
        if (bytes->size() > MAX_BATCH_BYTES) {
            *why = "it is too large for a batch file";
            return false;
        }
    }
}

// The checks of a private file, on its open descriptor. Empty when it passes.
std::string private_file_fault(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno_text("cannot read it");
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_uid != geteuid()) return "it is owned by another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "other users can write it";
    if (st.st_nlink != 1) return "it has more than one link";
    return "";
}

HostReadOutcome read_private(const std::string& host_path, std::string* bytes, std::string* why) {
    size_t slash = host_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
    std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
        *why = errno_text("cannot open its folder");
        return errno == ENOENT ? HOST_READ_MISSING : HOST_READ_REFUSED;
    }
    struct stat dir_st;
    if (fstat(dir_fd, &dir_st) != 0 || others_can_replace_entries(dir_st)) {
        *why = "its folder " + dir + " can be written by other users and has no sticky bit";
        close(dir_fd);
        return HOST_READ_REFUSED;
    }
    // O_NONBLOCK: a FIFO planted at the name must not hold the open; the check below
    // refuses it.
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int open_errno = errno;
    close(dir_fd);
    if (fd < 0) {
        errno = open_errno;
        if (open_errno == ELOOP) *why = "it is a symbolic link";
        else *why = errno_text("cannot open it");
        return open_errno == ENOENT ? HOST_READ_MISSING : HOST_READ_REFUSED;
    }
    *why = private_file_fault(fd);
    bool ok = why->empty() && read_all(fd, bytes, why);
    close(fd);
    return ok ? HOST_READ_DONE : HOST_READ_REFUSED;
}

}  // namespace

HostReadOutcome host_read_whole_file(const std::string& host_path, bool private_file, std::string* bytes,
                                     std::string* why) {
    if (private_file) return read_private(host_path, bytes, why);
    int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno_text("cannot open it");
        return HOST_READ_MISSING;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *why = "it is not a regular file";
    ok = ok && read_all(fd, bytes, why);
    close(fd);
    return ok ? HOST_READ_DONE : HOST_READ_MISSING;
}

int host_open_redirect(const std::string& host_path, bool append) {
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd;
    while ((fd = open(host_path.c_str(), flags, 0666)) < 0 && errno == EINTR) {
    }
    return fd;
}

int host_write_fd(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void host_close_fd(int fd) {
    if (fd >= 0) close(fd);
}

void host_wait_for_key() {
    host_console_flush();
    char byte;
    struct termios saved;
    if (tcgetattr(0, &saved) != 0) {
        while (read(0, &byte, 1) < 0 && errno == EINTR) {
        }
        return;
    }
    // Any key, CTRL+C among them, goes on: no signal leaves the terminal in this mode.
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
    while (read(0, &byte, 1) < 0 && errno == EINTR) {
    }
    // The rest of the key's sequence, already on its way, a tenth of a second at most.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(0, TCSANOW, &raw);
    char rest[64];
    while (read(0, rest, sizeof rest) > 0) {
    }
    tcsetattr(0, TCSANOW, &saved);
}

bool host_input_is_terminal() { return isatty(0) == 1; }
