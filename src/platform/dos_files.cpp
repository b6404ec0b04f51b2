// Text-mode files of the virtual MS-DOS: CR LF line ends on disk, "\n" in the program,
// 1Ah as the end of the text; writes buffered, every failure kept until the close.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"

struct DosFile {
    int fd = -1;
    bool writing = false;
    bool failed = false;   // a write or flush went wrong: later writes and the close fail
    bool at_end = false;   // end of file or 1Ah reached
    char in[65536];
    size_t in_pos = 0, in_len = 0;
    std::string out;
    std::string replace_target;  // set for a file of dos_replace_begin
    std::string replace_temp;
    bool in_place = false;       // dos_replace_begin rewrites the target itself
    std::string dos_path;  // as given to dos_open
};

namespace {

constexpr size_t OUT_BUFFER = 16384;

struct FaultCounter {
    int fail_at = 0;
    int count = 0;
};
FaultCounter faults[4];

bool fault_now(DosFault kind) {
    FaultCounter& f = faults[kind];
    if (f.fail_at == 0) return false;
    if (++f.count != f.fail_at) return false;
    f.fail_at = 0;
    return true;
}

bool host_path(const char* dos_path, std::string* out) {
    char buf[PATH_MAX];
    if (!dos_path || dos_to_host_path(dos_path, buf, sizeof buf) != 0) return false;
    *out = buf;
    return true;
}

void flush_out(DosFile* f) {
    size_t done = 0;
    while (!f->failed && done < f->out.size()) {
        ssize_t n = write(f->fd, f->out.data() + done, f->out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) f->failed = true;
        else done += static_cast<size_t>(n);
    }
    f->out.clear();
}

bool fill_in(DosFile* f) {
    if (f->in_pos < f->in_len) return true;
    ssize_t n;
    do {
        n = read(f->fd, f->in, sizeof f->in);
    } while (n < 0 && errno == EINTR);
    f->in_pos = 0;
    f->in_len = n > 0 ? static_cast<size_t>(n) : 0;
    return n > 0;
}

// Opening with O_NONBLOCK keeps a fifo at the name from hanging the program; the file
// is then put back to ordinary blocking input and output.
int open_host(const std::string& path, int flags, mode_t mode) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

DosFile* new_file(int fd, bool writing) {
    DosFile* f = new DosFile;
    f->fd = fd;
    f->writing = writing;
    return f;
}

void on_file_size_signal(int) {}

}  // namespace

void dos_ignore_file_size_signal() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Caught rather than ignored: a program started from here gets the default again.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_file_size_signal;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &sa, nullptr);
}

void dos_fail_nth(DosFault kind, int n) {
    faults[kind].fail_at = n > 0 ? n : 0;
    faults[kind].count = 0;
}

DosFile* dos_open(const char* path, int how) {
    std::string host;
    if (!host_path(path, &host)) return nullptr;
    if (how == DOS_OPEN_READ) {
        // Only a regular file is read: a terminal, a device or a fifo at the name would
        // have the program wait for input or read without end. Nothing else is even
        // opened (opening a device may do something); the file stays non-blocking, so
        // one that is regular by its type but waits for data (/proc/kmsg) reads as empty.
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
        int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return nullptr;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return nullptr;
        }
        DosFile* f = new_file(fd, false);
        f->dos_path = path;
        return f;
    }
    if (how != DOS_OPEN_CREATE && how != DOS_OPEN_APPEND) return nullptr;
    if (fault_now(DOS_FAULT_CREATE)) return nullptr;
    dos_ignore_file_size_signal();
    // Never through a symbolic link: in a shared directory a link planted at a fixed
    // name would have the program overwrite the file it points to.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | (how == DOS_OPEN_CREATE ? O_TRUNC : O_APPEND);
    int fd = open_host(host, flags, 0600);
    if (fd < 0) return nullptr;
    return new_file(fd, true);
}

int dos_read_char(DosFile* f) {
    if (!f || f->writing || f->at_end) return -1;
    if (!fill_in(f)) {
        f->at_end = true;
        return -1;
    }
    int c = static_cast<unsigned char>(f->in[f->in_pos++]);
    if (c == 0x1A) {
        f->at_end = true;
        return -1;
    }
    if (c == '\r' && fill_in(f) && f->in[f->in_pos] == '\n') {
        ++f->in_pos;
        return '\n';
    }
    return c;
}

size_t dos_read_text(DosFile* f, char* buf, size_t size) {
    if (!f || !buf || f->writing) return 0;
    size_t n = 0;
    while (n < size && !f->at_end && fill_in(f)) {
        // Plain bytes up to the next CR or 1Ah are copied as they are.
        const char* from = f->in + f->in_pos;
        size_t run = std::min(f->in_len - f->in_pos, size - n);
        if (const void* cr = std::memchr(from, '\r', run)) run = static_cast<size_t>(static_cast<const char*>(cr) - from);
        if (const void* eof = std::memchr(from, 0x1A, run)) run = static_cast<size_t>(static_cast<const char*>(eof) - from);
        std::memcpy(buf + n, from, run);
        n += run;
        f->in_pos += run;
        if (n < size && f->in_pos < f->in_len) {
            int c = dos_read_char(f);
            if (c < 0) break;
            buf[n++] = static_cast<char>(c);
        }
    }
    return n;
}

const char* dos_file_path(const DosFile* f) { return f ? f->dos_path.c_str() : ""; }

char* dos_read_line(DosFile* f, char* buf, size_t size) {
    if (!f || !buf || size == 0) return nullptr;
    size_t n = 0;
    while (n + 1 < size) {
        int c = dos_read_char(f);
        if (c < 0) break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
    if (n == 0 && (size > 1 || f->at_end)) return nullptr;
    return buf;
}

int dos_write(DosFile* f, const char* bytes, size_t count) {
    if (!f || !f->writing || f->failed) return -1;
    if (fault_now(DOS_FAULT_WRITE)) {
        f->failed = true;
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') f->out += '\r';
        f->out += bytes[i];
    }
    if (f->out.size() >= OUT_BUFFER) flush_out(f);
    return f->failed ? -1 : 0;
}

int dos_puts(DosFile* f, const char* text) { return text ? dos_write(f, text, std::strlen(text)) : -1; }

int dos_printf(DosFile* f, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return -1;
    if (static_cast<size_t>(length) < sizeof small) return dos_write(f, small, static_cast<size_t>(length));
    std::string big(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    return dos_write(f, big.data(), static_cast<size_t>(length));
}

int dos_close(DosFile* f) {
    if (!f) return -1;
    int result = 0;
    // A rewrite in place closed without its commit is abandoned too: what it holds
    // is not written.
    if (f->writing && !f->in_place) {
        flush_out(f);
        if (f->failed) result = -1;
        if (fault_now(DOS_FAULT_CLOSE)) result = -1;
    }
    if (close(f->fd) != 0) result = -1;
    // A replacement closed without its commit is abandoned: the target stays.
    if (!f->replace_temp.empty()) unlink(f->replace_temp.c_str());
    delete f;
    return result;
}

int dos_delete(const char* path) {
    std::string host;
    if (!host_path(path, &host)) return -1;
    return unlink(host.c_str()) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
    std::string host_from, host_to;
    if (!host_path(from, &host_from) || !host_path(to, &host_to)) return -1;
    if (fault_now(DOS_FAULT_RENAME)) return -1;
    return rename(host_from.c_str(), host_to.c_str()) == 0 ? 0 : -1;
}

namespace {

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "." name "." and the six letters or digits mkostemp puts in place of XXXXXX.
bool is_leftover_of(const char* entry, const std::string& name) {
    size_t length = std::strlen(entry);
    if (length != name.size() + 8 || entry[0] != '.' || entry[name.size() + 1] != '.') return false;
    if (std::memcmp(entry + 1, name.data(), name.size()) != 0) return false;
    for (size_t i = name.size() + 2; i < length; i++) {
        char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// The user's leftovers of a killed run beside target. A file that a running program
// is still writing is locked by it (replace_begin), so it stays.
void remove_leftovers(const std::string& target) {
    const std::string name = base_of(target);
    int dir_fd = open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* dir = fdopendir(dir_fd);
    if (!dir) {
        close(dir_fd);
        return;
    }
    while (const struct dirent* e = readdir(dir)) {
        if (!is_leftover_of(e->d_name, name)) continue;
        int fd = openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, now;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir_fd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            unlinkat(dir_fd, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Where and how a user's own file is written. target: the file named, then the file
// written (a link of the user's followed to its end). false (errno set) when it must
// not be written: a link another user owns, a file the user cannot write, no file.
bool check_user_file(std::string* target, mode_t* mode, bool* in_place) {
    const uid_t me = geteuid();
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(target->c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            *mode = 0666 & ~current_umask();
            *in_place = false;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != me) {
                errno = EACCES;
                return false;
            }
            if (hops == 16) {
                errno = ELOOP;
                return false;
            }
            char link[PATH_MAX];
            ssize_t n = readlink(target->c_str(), link, sizeof link - 1);
            if (n <= 0) return false;
            std::string to(link, static_cast<size_t>(n));
            *target = to[0] == '/' ? to : dir_of(*target) + "/" + to;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) return false;
        *mode = st.st_mode & 07777;
        // Replaced by a new file, it would become the user's; in a folder the user
        // cannot write, no new file can be made. Either way the file itself is rewritten.
        *in_place = st.st_uid != me || faccessat(AT_FDCWD, dir_of(*target).c_str(), W_OK | X_OK, AT_EACCESS) != 0;
        return true;
    }
}

// A new file beside target, locked while it is written so that another program's
// removal of leftovers leaves it alone.
int make_temp_beside(const std::string& target, std::string* temp) {
    for (int attempt = 0; attempt < 3; attempt++) {
        *temp = dir_of(target) + "/." + base_of(target) + ".XXXXXX";
        int fd = mkostemp(temp->data(), O_CLOEXEC);  // a new name, never a link; mode 0600
        if (fd < 0) return -1;
        struct stat st;
        // Removed as a leftover in the moment before it was locked: make another.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

DosFile* replace_begin(const char* path, bool user_file) {
    std::string target;
    if (!host_path(path, &target)) return nullptr;
    if (fault_now(DOS_FAULT_CREATE)) return nullptr;
    dos_ignore_file_size_signal();
    mode_t mode = 0600;
    bool in_place = false;
    if (user_file && !check_user_file(&target, &mode, &in_place)) return nullptr;
    remove_leftovers(target);
    if (in_place) {
        int fd = open_host(target, O_WRONLY | O_NOFOLLOW, 0);
        if (fd < 0) return nullptr;
        DosFile* f = new_file(fd, true);
        f->in_place = true;
        return f;
    }
    std::string temp;
    int fd = make_temp_beside(target, &temp);
    if (fd < 0) return nullptr;
    if (mode != 0600) fchmod(fd, mode);
    DosFile* f = new_file(fd, true);
    f->replace_target = target;
    f->replace_temp = temp;
    return f;
}

}  // namespace

void dos_remove_leftovers(const char* path) {
    std::string target;
    if (host_path(path, &target)) remove_leftovers(target);
}

DosFile* dos_replace_begin(const char* path) { return replace_begin(path, true); }

DosFile* dos_replace_begin_private(const char* path) { return replace_begin(path, false); }

int dos_replace_commit(DosFile* f) {
    if (!f) return -1;
    if (f->in_place) {
        // The file is the old one written over from its start: cut off what the old
        // text had beyond the new, then on disk before the save counts as done.
        flush_out(f);
        bool ok = !f->failed && !fault_now(DOS_FAULT_CLOSE);
        off_t length = lseek(f->fd, 0, SEEK_CUR);
        if (ok && (length < 0 || ftruncate(f->fd, length) != 0 || fsync(f->fd) != 0)) ok = false;
        if (close(f->fd) != 0) ok = false;
        delete f;
        return ok ? 0 : -1;
    }
    if (f->replace_temp.empty()) return dos_close(f);
    bool ok = true;
    flush_out(f);
    if (f->failed) ok = false;
    if (ok && fault_now(DOS_FAULT_CLOSE)) ok = false;
    // On disk before it takes the old file's place, so that a crash leaves one of them;
    // renamed while still open (and locked), so that no removal of leftovers takes it.
    if (ok && fsync(f->fd) != 0) ok = false;
    if (ok && fault_now(DOS_FAULT_RENAME)) ok = false;
    if (ok && rename(f->replace_temp.c_str(), f->replace_target.c_str()) != 0) ok = false;
    if (!ok) unlink(f->replace_temp.c_str());
    if (close(f->fd) != 0) ok = false;
    delete f;
    return ok ? 0 : -1;
}
