// Text-mode files of the virtual MS-DOS: CR LF line ends on disk, "\n" in the program,
// 1Ah as the end of the text; writes buffered, every failure kept until the close.
#include <fcntl.h>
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

}  // namespace

void dos_fail_nth(DosFault kind, int n) {
    faults[kind].fail_at = n > 0 ? n : 0;
    faults[kind].count = 0;
}

DosFile* dos_open(const char* path, int how) {
    std::string host;
    if (!host_path(path, &host)) return nullptr;
    if (how == DOS_OPEN_READ) {
        int fd = open_host(host, O_RDONLY, 0);
        if (fd < 0) return nullptr;
        struct stat st;
        if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
            close(fd);
            return nullptr;
        }
        DosFile* f = new_file(fd, false);
        f->dos_path = path;
        return f;
    }
    if (how != DOS_OPEN_CREATE && how != DOS_OPEN_APPEND) return nullptr;
    if (fault_now(DOS_FAULT_CREATE)) return nullptr;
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
    if (f->writing) {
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

DosFile* replace_begin(const char* path, bool keep_mode) {
    std::string target;
    if (!host_path(path, &target)) return nullptr;
    if (fault_now(DOS_FAULT_CREATE)) return nullptr;
    size_t slash = target.rfind('/');
    std::string dir = target.substr(0, slash + 1);
    std::string temp = dir + "." + target.substr(slash + 1) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // a new name, never a link; mode 0600
    if (fd < 0) return nullptr;
    struct stat st;
    if (keep_mode && lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
    DosFile* f = new_file(fd, true);
    f->replace_target = target;
    f->replace_temp = temp;
    return f;
}

}  // namespace

DosFile* dos_replace_begin(const char* path) { return replace_begin(path, true); }

DosFile* dos_replace_begin_private(const char* path) { return replace_begin(path, false); }

int dos_replace_commit(DosFile* f) {
    if (!f) return -1;
    if (f->replace_temp.empty()) return dos_close(f);
    bool ok = true;
    flush_out(f);
    if (f->failed) ok = false;
    if (ok && fault_now(DOS_FAULT_CLOSE)) ok = false;
    // On disk before it takes the old file's place, so that a crash leaves one of them.
    if (ok && fsync(f->fd) != 0) ok = false;
    if (close(f->fd) != 0) ok = false;
    if (ok && fault_now(DOS_FAULT_RENAME)) ok = false;
    if (ok && rename(f->replace_temp.c_str(), f->replace_target.c_str()) != 0) ok = false;
    if (!ok) unlink(f->replace_temp.c_str());
    delete f;
    return ok ? 0 : -1;
}
