/*
 * Reads batch files whole, finds host files by name, writes redirected output and waits for a key.
 * A whole-file read gets its descriptor either from host_open_trusted or from a plain open, and
 * both ways end in read_all with its size limit. For a redirection the caller holds the descriptor
 * from host_open_redirect, passes it to host_write_fd and gives it back through host_close_fd. No
 * state is kept here between calls.
 */
#include "platform/host_batch_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_console.h"
#include "platform/host_trust.h"

namespace {

// Read whole, but a batch file is never this large: something else sits at its name.
constexpr size_t MAX_BATCH_BYTES = 16 * 1024 * 1024;

// Call it straight after the failure, while errno still holds the reason.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// On failure bytes keeps what was read so far, so callers must go by the result.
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
        // Tested after each block, so a file that grows or never ends is stopped too, at most one
        // buffer past the limit. Exactly 16 MiB still passes.
        if (bytes->size() > MAX_BATCH_BYTES) {
            *why = "it is too large for a batch file";
            return false;
        }
    }
}

// The descriptor is used and closed only after HOST_TRUSTED. A read that fails later counts as
// refused here, whereas the plain way reports it as missing.
HostReadOutcome read_trusted(const std::string& host_path, std::string* bytes, std::string* why) {
    int fd;
    HostTrust trust = host_open_trusted(host_path, &fd, why);
    if (trust != HOST_TRUSTED) return trust == HOST_MISSING ? HOST_READ_MISSING : HOST_READ_REFUSED;
    bool ok = read_all(fd, bytes, why);
    close(fd);
    return ok ? HOST_READ_DONE : HOST_READ_REFUSED;
}

}  // namespace

HostReadOutcome host_read_whole_file(const std::string& host_path, bool trusted, std::string* bytes,
                                     std::string* why) {
    if (trusted) return read_trusted(host_path, bytes, why);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the kind of file is
    // checked afterwards.
    int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno_text("cannot open it");
        return HOST_READ_MISSING;
    }
    struct stat st;
    // Asks the descriptor, not the path, so the file checked is the one read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *why = "it is not a regular file";
    ok = ok && read_all(fd, bytes, why);
    close(fd);
    return ok ? HOST_READ_DONE : HOST_READ_MISSING;
}

namespace {

bool usable_file(const std::string& path, bool executable) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return !executable || access(path.c_str(), X_OK) == 0;
}

bool same_ignoring_case(const char* a, const std::string& b) {
    return strcasecmp(a, b.c_str()) == 0;
}

}  // namespace

std::string host_file_in_folder(const std::string& host_dir, const std::string& name, bool executable) {
    // A slash would let the name lead out of the folder.
    if (name.empty() || name.find('/') != std::string::npos) return "";
    std::string dir = host_dir.empty() ? "." : host_dir;
    std::string exact = dir + (dir.back() == '/' ? "" : "/") + name;
    if (usable_file(exact, executable)) return exact;
    DIR* d = opendir(dir.c_str());
    if (!d) return "";
    std::string found;
    while (const dirent* e = readdir(d)) {
        // An unusable match does not end the search: for "run", a directory "Run" is passed over
        // and a file "RUN" still found.
        if (!same_ignoring_case(e->d_name, name)) continue;
        std::string path = dir + (dir.back() == '/' ? "" : "/") + e->d_name;
        if (usable_file(path, executable)) {
            found = path;
            break;
        }
    }
    closedir(d);
    return found;
}

int host_open_redirect(const std::string& host_path, bool append) {
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd;
    // A signal can interrupt the open, which is then tried again; any other error ends the loop
    // with fd at -1.
    while ((fd = open(host_path.c_str(), flags, 0666)) < 0 && errno == EINTR) {
    }
    return fd;
}

int host_write_fd(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part: if 4 of 10 bytes go out, the next round sends the other 6. An
        // empty string succeeds without a write.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void host_close_fd(int fd) {
    // Accepts the -1 of a failed open.
    if (fd >= 0) close(fd);
}

void host_wait_for_key() {
    // Puts out buffered text first, so that a prompt is visible before the wait.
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
    // With VMIN 1 and VTIME 0 the read blocks until a byte comes.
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
    // An up arrow sends ESC [ A: the first read took ESC, this loop takes the other two bytes,
    // then a read that times out returns 0 and ends it. Left unread, they would pass for the next
    // input.
    while (read(0, rest, sizeof rest) > 0) {
    }
    // Every path that changed the terminal mode comes through here, so the saved settings return.
    tcsetattr(0, TCSANOW, &saved);
}

bool host_input_is_terminal() { return isatty(0) == 1; }
