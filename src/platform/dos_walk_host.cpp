// The tree walk's questions to the host: which file system a directory is on (and so
// whether the walk enters it and may trust its listed inode numbers), where something
// is mounted below the start (from /proc/self/mountinfo), and whether a run has entered
// a directory already (by device and inode).
#include "platform/dos_walk_host.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dos_walk_host {

namespace {

// Marks a free slot. This pair can't be stored as an identity itself: identity_insert would find
// it "present" in the first free slot.
constexpr Identity NO_IDENTITY{~0ULL, ~0ULL};

// Finds the slot that holds id, or else the free slot where it belongs, by stepping on from the
// hashed position and wrapping at the end. The size must be a power of two for the mask to work,
// and one slot must be free or the search for a new id never ends; identity_insert sees to both.
size_t identity_slot(const std::vector<Identity>& slots, Identity id) {
    uint64_t h = (id.ino ^ (id.dev * 0xC2B2AE3D27D4EB4FULL)) * 0x9E3779B97F4A7C15ULL;
    // The mask keeps the low bits alone, so the high bits of the product are folded into them.
    h ^= h >> 31;
    size_t mask = slots.size() - 1;
    for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
        const Identity& s = slots[i];
        if ((s.dev == id.dev && s.ino == id.ino) || (s.dev == NO_IDENTITY.dev && s.ino == NO_IDENTITY.ino)) return i;
    }
}

// devtmpfs tells only tmpfs's magic number: the mount table names it.
bool is_devtmpfs(dev_t dev) {
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f) return false;
    char* line = nullptr;
    size_t size = 0;
    bool found = false;
    char wanted[32];
    // The spaces make the match whole: " 0:5 " is not found in a line for device 0:50 or 10:5.
    std::snprintf(wanted, sizeof wanted, " %u:%u ", major(dev), minor(dev));
    while (!found && getline(&line, &size, f) > 0) {
        const char* at = std::strstr(line, wanted);
        const char* kind = std::strstr(line, " - ");
        // The file system type follows " - ". A device number counts only before that mark, as
        // later fields are free text.
        found = at && kind && at < kind && std::strncmp(kind + 3, "devtmpfs ", 9) == 0;
    }
    std::free(line);
    std::fclose(f);
    return found;
}

// "\040" and the like in a path of the mount table.
std::string unescape_mount_path(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        auto octal = [&](size_t k) { return text[k] >= '0' && text[k] <= '7'; };
        if (text[i] == '\\' && i + 3 < size && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool identity_insert(IdentitySet* set, Identity id) {
    // Grows before the lookup, so a free slot is always left. An empty set starts at 1024 slots;
    // with 768 used, 769 * 4 = 3076 exceeds 3072 and the next call doubles it.
    if ((set->used + 1) * 4 > set->slots.size() * 3) {
        std::vector<Identity> bigger(set->slots.empty() ? 1024 : set->slots.size() * 2, NO_IDENTITY);
        // The mask changes with the size, so each identity is placed anew instead of copied
        // across.
        for (const Identity& s : set->slots)
            if (s.dev != NO_IDENTITY.dev || s.ino != NO_IDENTITY.ino) bigger[identity_slot(bigger, s)] = s;
        set->slots.swap(bigger);
    }
    Identity& slot = set->slots[identity_slot(set->slots, id)];
    if (slot.dev == id.dev && slot.ino == id.ino) return false;
    slot = id;
    ++set->used;
    return true;
}

FsKind fs_kind(int fd, dev_t dev) {
    constexpr unsigned long CONFIGFS = 0x62656570, FUSECTL = 0x65735543, MQUEUE = 0x19800202,
                            XFS = 0x58465342;
    struct statfs fs;
    // An unknown file system is still walked, but its listed inode numbers are not relied on.
    if (fstatfs(fd, &fs) != 0) return {false, false};
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS:
        return {false, true};
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case CONFIGFS:
    case FUSECTL:
    case MQUEUE:
    case HUGETLBFS_MAGIC:
        return {true, false};
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return {is_devtmpfs(dev), true};
    default:
        return {false, false};
    }
}

bool read_mount_points(const std::string& start_host, std::unordered_set<std::string>* points) {
    char real[PATH_MAX];
    // The mount table holds resolved paths, so the start must be resolved too before the two are
    // compared.
    if (!realpath(start_host.c_str(), real)) return false;
    std::string base = real;
    if (base != "/") base += '/';
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f) return false;
    char* line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, f) > 0) {
        // The fifth field is the mount point.
        const char* at = line;
        for (int field = 0; field < 4 && at; ++field) {
            at = std::strchr(at, ' ');
            if (at) ++at;
        }
        if (!at) continue;
        const char* end = std::strchr(at, ' ');
        std::string point = unescape_mount_path(at, end ? static_cast<size_t>(end - at) : std::strlen(at));
        // The slash at the end of base keeps siblings out: for "/mnt/a/", the mount "/mnt/a/usr"
        // is stored as "usr", while "/mnt/ab" and the start itself are passed over.
        if (point.size() > base.size() && point.compare(0, base.size(), base) == 0)
            points->insert(point.substr(base.size()));
    }
    std::free(line);
    std::fclose(f);
    return true;
}

}  // namespace dos_walk_host
