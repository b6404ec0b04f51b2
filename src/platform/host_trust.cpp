#include "platform/host_trust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The user database that is searched for other users of a group: the system's, or a
// file a test names.
std::string passwd_file;

// Whether some other user has gid as the primary group: such a user writes what the
// group may write, without being listed among its members.
bool primary_group_of_another(gid_t gid, const std::string& user) {
    bool found = false;
    if (!passwd_file.empty()) {
        FILE* f = std::fopen(passwd_file.c_str(), "re");
        if (!f) return true;  // unknown: not alone
        while (const passwd* other = fgetpwent(f))
            if (other->pw_gid == gid && user != other->pw_name) found = true;
        std::fclose(f);
        return found;
    }
    setpwent();
    while (const passwd* other = getpwent())
        if (other->pw_gid == gid && user != other->pw_name) found = true;
    endpwent();
    return found;
}

// A group of this user alone (a user private group, named after the user, with no
// other member and no other user's primary group) lets nobody else write; any other
// group may hold other users.
bool group_of_this_user_alone(gid_t gid) {
    const passwd* pw = getpwuid(geteuid());
    if (!pw || pw->pw_gid != gid) return false;
    std::string user = pw->pw_name;
    const group* gr = getgrgid(gid);
    if (!gr || user != gr->gr_name) return false;
    for (char** member = gr->gr_mem; *member; ++member)
        if (user != *member) return false;
    return !primary_group_of_another(gid, user);
}

// This user's, or root's (root itself trusts only root's).
bool trusted_owner(uid_t uid) { return uid == geteuid() || uid == 0; }

bool others_can_write(const struct stat& st) {
    if ((st.st_mode & S_IWGRP) && !group_of_this_user_alone(st.st_gid)) return true;
    return (st.st_mode & S_IWOTH) != 0;
}

std::string folder_fault(const struct stat& st, const std::string& path) {
    if (!S_ISDIR(st.st_mode)) return "its folder " + path + " is not a folder";
    if (!trusted_owner(st.st_uid)) return "its folder " + path + " is owned by another user";
    if (!(st.st_mode & S_ISVTX) && others_can_write(st))
        return "its folder " + path + " can be written by other users and has no sticky bit";
    return "";
}

std::string file_fault(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errno_text("cannot read it");
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (!trusted_owner(st.st_uid)) return "it is owned by another user";
    if (others_can_write(st)) return "other users can write it";
    if (st.st_nlink != 1) return "it has more than one link";
    return "";
}

// Opens the real folder, judging every folder from the root down, each opened below the
// one before without following a link. The descriptor (O_PATH), or -1 with *why.
int open_trusted_folder(const std::string& dir, bool* missing, std::string* why) {
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) {
        *missing = errno == ENOENT || errno == ENOTDIR;
        *why = errno_text("cannot open its folder");
        return -1;
    }
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string path = "/";
    for (const char* at = real;;) {
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            *why = errno_text("cannot open its folder");
            if (fd >= 0) close(fd);
            return -1;
        }
        *why = folder_fault(st, path);
        if (!why->empty()) {
            close(fd);
            return -1;
        }
        while (*at == '/') ++at;
        if (*at == '\0') return fd;
        const char* end = std::strchr(at, '/');
        std::string name = end ? std::string(at, static_cast<size_t>(end - at)) : std::string(at);
        at += name.size();
        int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        if (next < 0 && errno == ELOOP) {
            *why = "its folder " + path + " changed while it was judged";
            return -1;
        }
        fd = next;
        path += (path.size() > 1 ? "/" : "") + name;
    }
}

}  // namespace

HostTrust host_open_trusted(const std::string& host_path, int* fd, std::string* why) {
    *fd = -1;
    why->clear();
    size_t slash = host_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
    std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    bool missing = false;
    int dir_fd = open_trusted_folder(dir, &missing, why);
    if (dir_fd < 0) return missing ? HOST_MISSING : HOST_UNTRUSTED;
    // O_NONBLOCK: a FIFO planted at the name must not hold the open; it is refused below.
    int file = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int open_errno = errno;
    close(dir_fd);
    if (file < 0) {
        errno = open_errno;
        *why = open_errno == ELOOP ? "it is a symbolic link" : errno_text("cannot open it");
        return open_errno == ENOENT ? HOST_MISSING : HOST_UNTRUSTED;
    }
    *why = file_fault(file);
    if (!why->empty()) {
        close(file);
        return HOST_UNTRUSTED;
    }
    int flags = fcntl(file, F_GETFL);
    if (flags >= 0) fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    *fd = file;
    return HOST_TRUSTED;
}

std::string host_untrusted_reason(const std::string& host_path) {
    int fd;
    std::string why;
    if (host_open_trusted(host_path, &fd, &why) == HOST_TRUSTED) close(fd);
    return why;
}

std::string host_untrusted_folder_reason(const std::string& host_dir) {
    bool missing = false;
    std::string why;
    int fd = open_trusted_folder(host_dir, &missing, &why);
    if (fd >= 0) close(fd);
    return why;
}

std::string host_unowned_reason(const std::string& host_path) {
    int fd;
    std::string why;
    if (host_open_trusted(host_path, &fd, &why) != HOST_TRUSTED) return why;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) why = "it is not this user's own file";
    close(fd);
    return why;
}

void host_trust_set_passwd_file(const char* path) { passwd_file = path ? path : ""; }
