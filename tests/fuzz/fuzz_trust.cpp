// The trust check over generated trees: up to three folders below a trusted scratch
// folder, each with its mode bits, owner and group (or a link to such a folder), and
// at the end a file of some kind. What host_open_trusted decides must be what the tree
// is: a trusted file opened read-only (the same file, blocking again), every other
// kind refused with a reason and no descriptor, a missing one told apart, and nothing
// held up by a FIFO.
//
// Input: a byte for the number of folders, a byte for each folder, a byte for the file.
// Folder byte: 1 group-writable, 2 writable by others, 4 sticky, 8 another owner,
// 16 another group, 32 reached through a link. File byte: kind (low 3 bits: regular,
// missing, link to a regular file, FIFO, folder, two links), 8 group-writable, 16
// writable by others, 32 another owner, 64 another group.
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/host_trust.h"

namespace {

constexpr uid_t OTHER_UID = 54321;
constexpr gid_t OTHER_GID = 54321;  // a group that does not exist: it may hold anyone
std::string base;
bool own_group_alone = false;  // whether this user's group holds this user alone

int remove_one(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void remove_tree(const std::string& path) { nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS); }

[[noreturn]] void fail(const char* what, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "%s\n  path: %s\n  why: %s\n", what, path.c_str(), why.c_str());
    std::abort();
}

void set_owner(const std::string& path, bool other_owner, bool other_group) {
    if (lchown(path.c_str(), other_owner ? OTHER_UID : geteuid(), other_group ? OTHER_GID : getegid()) != 0)
        std::abort();
}

// Whether the owner, group and mode bits let another user change what is there.
bool open_to_others(bool other_owner, bool other_group, bool group_writes, bool others_write) {
    if (other_owner || others_write) return true;
    return group_writes && (other_group || !own_group_alone);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    base = fuzz::temp_dir();
    if (!host_untrusted_folder_reason(base).empty()) std::abort();  // the tree's own ground
    // The group rule: a user private group, named after the user and holding no one else.
    const passwd* pw = getpwuid(geteuid());
    const group* gr = getgrgid(getegid());
    if (pw && gr && pw->pw_gid == getegid() && std::strcmp(pw->pw_name, gr->gr_name) == 0) {
        own_group_alone = true;
        for (char** m = gr->gr_mem; *m; ++m)
            if (std::strcmp(*m, pw->pw_name) != 0) own_group_alone = false;
    }
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x00\x00"s, "\x01\x00\x01"s, "\x01\x00\x02"s, "\x01\x00\x03"s, "\x01\x00\x04"s, "\x01\x00\x05"s,
        "\x02\x02\x00\x00"s, "\x02\x06\x00\x00"s, "\x02\x08\x00\x00"s, "\x02\x21\x10\x00"s,
        "\x03\x00\x00\x00\x10"s, "\x03\x00\x21\x00\x48"s, "\x01\x00\x20"s, "\x01\x11\x08"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 2 || size > 16) return 0;
    // Only root can give a file to another user or group: others test the rest.
    uint8_t data[16];
    std::memcpy(data, input, size);
    const size_t folders = data[0] % 4;
    if (size < 2 + folders) return 0;
    if (geteuid() != 0) {
        for (size_t k = 1; k <= folders; ++k) data[k] &= static_cast<uint8_t>(~(8 | 16));
        data[1 + folders] &= static_cast<uint8_t>(~(32 | 64));
    }
    const std::string top = base + "/t";
    remove_tree(top);
    if (mkdir(top.c_str(), 0755) != 0) std::abort();

    std::string dir = top;
    bool folders_trusted = true;
    for (size_t k = 0; k < folders; ++k) {
        const uint8_t f = data[1 + k];
        const std::string name = "d" + std::to_string(k);
        const std::string real = dir + "/" + ((f & 32) ? "real" + std::to_string(k) : name);
        if (mkdir(real.c_str(), 0755) != 0) std::abort();
        set_owner(real, f & 8, f & 16);
        mode_t mode = 0755 | ((f & 1) ? S_IWGRP : 0) | ((f & 2) ? S_IWOTH : 0) | ((f & 4) ? S_ISVTX : 0);
        if (chmod(real.c_str(), mode) != 0) std::abort();
        if ((f & 32) && symlink(("real" + std::to_string(k)).c_str(), (dir + "/" + name).c_str()) != 0) std::abort();
        if (!(f & 4) && open_to_others(f & 8, f & 16, f & 1, f & 2)) folders_trusted = false;
        if (f & 8) folders_trusted = false;
        dir += "/" + name;
    }

    const uint8_t f = data[1 + folders];
    const int kind = f % 8 % 6;
    const std::string file = dir + "/F.BAT";
    const std::string target = dir + "/TARGET";
    if (kind != 1) {
        if (kind == 3) {
            if (mkfifo(file.c_str(), 0644) != 0) std::abort();
        } else if (kind == 4) {
            if (mkdir(file.c_str(), 0755) != 0) std::abort();
        } else {
            fuzz::write_file(kind == 2 ? target : file, reinterpret_cast<const uint8_t*>("echo"), 4);
            if (kind == 2 && symlink("TARGET", file.c_str()) != 0) std::abort();
            if (kind == 5 && link(file.c_str(), target.c_str()) != 0) std::abort();
        }
        const std::string& made = kind == 2 ? target : file;
        set_owner(made, f & 32, f & 64);
        mode_t mode = (kind == 4 ? 0755 : 0644) | ((f & 8) ? S_IWGRP : 0) | ((f & 16) ? S_IWOTH : 0);
        if (chmod(made.c_str(), mode) != 0) std::abort();
    }
    const bool file_trusted = kind == 0 && !open_to_others(f & 32, f & 64, f & 8, f & 16);

    int fd = -2;
    std::string why;
    const HostTrust trust = host_open_trusted(file, &fd, &why);
    const HostTrust meant = !folders_trusted ? HOST_UNTRUSTED
                            : kind == 1      ? HOST_MISSING
                            : file_trusted   ? HOST_TRUSTED
                                             : HOST_UNTRUSTED;
    if (trust != meant) fail(trust == HOST_TRUSTED ? "trusted against the rule" : "refused or missing against the rule", file, why);
    if (trust == HOST_TRUSTED) {
        struct stat by_fd, by_name;
        if (!why.empty() || fd < 0 || fstat(fd, &by_fd) != 0 || stat(file.c_str(), &by_name) != 0 ||
            by_fd.st_ino != by_name.st_ino || by_fd.st_dev != by_name.st_dev)
            fail("a trusted file opened as something else", file, why);
        const int flags = fcntl(fd, F_GETFL);
        if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_NONBLOCK)) fail("not read-only and blocking", file, why);
        char buf[8];
        if (read(fd, buf, sizeof buf) != 4) fail("a trusted file that cannot be read", file, why);
        close(fd);
    } else if (fd != -1 || why.empty() || why.find('\n') != std::string::npos) {
        fail("a refusal without one line of reason, or with a descriptor", file, why);
    }
    // The folder rule alone, and the other two forms, agree with the whole.
    if (host_untrusted_folder_reason(dir).empty() != folders_trusted) fail("the folder rule disagrees", dir, why);
    if (host_untrusted_reason(file).empty() != (meant == HOST_TRUSTED)) fail("the judged form disagrees", file, why);
    if (host_unowned_reason(file).empty() != (meant == HOST_TRUSTED)) fail("the owned form disagrees", file, why);
    return 0;
}
