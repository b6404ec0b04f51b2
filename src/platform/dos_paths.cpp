// Path translation: DOS paths (drive letter, backslashes, relative to a drive's current
// directory) to host paths through the directory tables, host paths back to DOS form,
// and the DOS names of the host directories on the way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/charset.h"

namespace dos_internal {

void append_host_comp(std::string* path, const std::string& name) {
    if (path->empty() || path->back() != '/') *path += '/';
    *path += name;
}

std::string host_join(const std::string& root, const std::vector<PathComp>& comps, size_t count) {
    std::string path = root;
    for (size_t i = 0; i < count; ++i) append_host_comp(&path, comps[i].host);
    return path;
}

// A path component as typed and a DOS name: alike once the typed one is upper-cased.
bool same_upper(std::string_view given, const std::string& dos_name) {
    if (given.size() != dos_name.size()) return false;
    for (size_t i = 0; i < given.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(given[i]);
        if (is_sjis_lead(b)) {
            if (given[i] != dos_name[i]) return false;
            ++i;
            if (i < given.size() && given[i] != dos_name[i]) return false;
        } else {
            if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
            if (b != static_cast<uint8_t>(dos_name[i])) return false;
        }
    }
    return true;
}

// The entry of that host name, else the first (in DOS name order) whose name differs
// from it in the case of ASCII letters only: a long name reaches a DOS program as typed
// and often comes back upper-cased (k8menu -F/home/u/.config/...), and DOS names ignore
// case.
const HostEntry* find_host_name_any_case(const DirTable& table, const std::string& host) {
    if (const HostEntry* exact = find_host_name(table, host)) return exact;
    for (const HostEntry& e : table.entries) {
        if (e.host_size != host.size()) continue;
        size_t i = 0;
        while (i < host.size() && ((e.host[i] ^ host[i]) == 0 ||
                                   ((e.host[i] ^ host[i]) == 0x20 && ((host[i] | 0x20) >= 'a' && (host[i] | 0x20) <= 'z'))))
            ++i;
        if (i == host.size()) return &e;
    }
    return nullptr;
}

// Kept from one call to the next, so that its strings keep their room: a tree walk
// resolves a path for every directory.
Resolved resolved;

// Drive letter prefix: the drive number and the text after "X:", or the current drive.
int take_drive(const char*& path) {
    uint8_t c = static_cast<uint8_t>(path[0]);
    if (c && path[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        path += 2;
        return (c & ~0x20) - 'A';
    }
    return dos.current;
}

// DOS path to drive, components and host path; false for an unmapped drive.
bool resolve(const char* path, Resolved* out) {
    ensure_init();
    out->last_is_real_dir = false;
    out->in_session = false;
    out->drive = take_drive(path);
    if (out->drive < 0 || out->drive > 25 || !dos.drives[out->drive].mapped) return false;
    const Drive& drive = dos.drives[out->drive];
    // The components the path keeps: an index into the current directory's, or the
    // text it gives (a view into path).
    struct Step {
        int cwd_index;
        std::string_view given;
    };
    static std::vector<Step> steps;
    steps.clear();
    // Parts split at backslashes and slashes; a backslash that is the second byte of a
    // double-byte character is part of the name.
    bool absolute = false;
    size_t start = 0, i = 0;
    for (bool last = false; !last; ++i) {
        uint8_t b = static_cast<uint8_t>(path[i]);
        if (b && is_sjis_lead(b) && path[i + 1]) {
            ++i;
            continue;
        }
        last = b == 0;
        if (!last && b != '\\' && b != '/') continue;
        std::string_view part(path + start, i - start);
        if (start == 0 && !last && part.empty()) {
            absolute = true;
        } else if (start == 0 && !absolute) {
            for (size_t k = 0; k < drive.cwd.size(); ++k) steps.push_back({static_cast<int>(k), {}});
        }
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!steps.empty()) steps.pop_back();  // never above the drive's root
            continue;
        }
        steps.push_back({-1, part});
    }
    size_t known = 0;  // components whose host name is settled
    while (known < steps.size() && steps[known].cwd_index == static_cast<int>(known)) ++known;
    // An absolute path through the current directory reuses what is known of it.
    while (absolute && known < steps.size() && known < drive.cwd.size() &&
           same_upper(steps[known].given, drive.cwd[known].dos)) {
        steps[known].cwd_index = static_cast<int>(known);
        ++known;
    }
    std::vector<PathComp>& comps = out->comps;
    comps.resize(steps.size());
    out->host = drive.root;
    for (size_t k = 0; k < known; ++k) {
        comps[k].host = drive.cwd[k].host;
        comps[k].dos = drive.cwd[k].dos;
        append_host_comp(&out->host, comps[k].host);
    }
    // Below a directory that does not exist nothing can match: no more reading.
    bool reading = true;
    size_t length = drive.root.size();
    for (size_t k = known; k < comps.size(); ++k) {
        std::string_view given = steps[k].given;
        PathComp& c = comps[k];
        c.dos.assign(given);
        upper_sjis_in_place(c.dos.data(), c.dos.size());
        std::shared_ptr<DirTable> table = reading ? table_of(out->host) : nullptr;
        reading = table != nullptr;
        const HostEntry* e = table ? find_dos_name(*table, c.dos) : nullptr;
        if (e) {
            c.host = e->host;
            if (k + 1 == comps.size()) out->last_is_real_dir = e->kind == KIND_DIR && !e->has_stat;
        } else {
            // No DOS name matches: the component names a host entry by its own
            // spelling (a file about to be created, or a long name typed in full).
            // A name with no Shift-JIS form comes as the host's own bytes; one that
            // is neither names nothing on the host.
            const bool converts = sjis_name_to_host(std::string(given), &c.host);
            const HostEntry* same = nullptr;
            if (table && converts) same = find_host_name_any_case(*table, c.host);
            if (table && !same) same = find_host_name(*table, std::string(given));
            if (same) {
                c.host = same->host;
                c.dos = same->dos;
            } else if (!converts) {
                return false;
            }
        }
        length += 1 + c.host.size();
        if (length >= PATH_MAX) return false;  // no host call takes such a path
        append_host_comp(&out->host, c.host);
    }
    map_to_session(out);
    return true;
}

bool is_host_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether an entry of the directory other than `name` could claim the DOS name
// `upper` (a case variant, or a name that converts to it); true also when the
// directory cannot be read.
bool name_may_be_shared(const std::string& dir, const std::string& name, const std::string& upper) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    alignas(8) static char buffer[65536];
    bool shared = false;
    std::string sj;
    ssize_t got;
    while (!shared && (got = getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got && !shared;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            const char* other = e->d_name;
            size_t size = std::strlen(other);
            if (size == name.size() && std::memcmp(other, name.data(), size) == 0) continue;
            if (is_ascii(other, size)) {
                shared = same_upper(std::string_view(other, size), upper);
            } else if (host_name_to_sjis(std::string(other, size), &sj)) {
                shared = upper_sjis(sj) == upper;
            }
        }
    }
    close(fd);
    return shared;
}

// Whether the directory holds another spelling of name in upper and lower case (or
// cannot be looked into): each of them is looked up, which for a name of a few letters
// costs less than reading a large directory.
bool case_variant_exists(const std::string& dir, const std::string& name, const std::vector<size_t>& letters) {
    int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    bool found = false;
    std::string variant;
    for (unsigned mask = 1; !found && mask < (1u << letters.size()); ++mask) {
        variant = name;
        for (size_t k = 0; k < letters.size(); ++k)
            if (mask & (1u << k)) variant[letters[k]] = static_cast<char>(variant[letters[k]] ^ 0x20);
        struct stat st;
        found = fstatat(fd, variant.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    close(fd);
    return found;
}

// The DOS name of an entry whose host name is a valid 8.3 name in ASCII, found
// without naming the whole directory: it is the name upper-cased, as long as no other
// entry claims that name. The upper-case spelling comes first of all the names that
// could claim it, so it keeps it whatever the directory holds.
bool own_dos_name(const std::string& dir, const std::string& name, std::string* dos) {
    if (!is_ascii(name.data(), name.size()) || !valid_83(name.data(), name.size())) return false;
    *dos = upper_sjis(name);
    if (*dos == name) return true;
    std::vector<size_t> letters;
    for (size_t i = 0; i < name.size(); ++i)
        if ((name[i] | 0x20) >= 'a' && (name[i] | 0x20) <= 'z') letters.push_back(i);
    // A name of other characters than '~' that differs only in case from no entry
    // is claimed by nothing else ('~' is what an entry's U+203E converts to).
    if (letters.size() <= 4 && name.find('~') == std::string::npos) return !case_variant_exists(dir, name, letters);
    return !name_may_be_shared(dir, name, *dos);
}

// Host path components under a root, as DOS components (DOS names looked up).
std::vector<PathComp> host_rest_to_comps(const std::string& root, const std::string& rest) {
    std::vector<PathComp> comps;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string name = rest.substr(i, j - i);
        i = j + 1;
        if (name.empty() || name == ".") continue;
        PathComp c{name, ""};
        const std::string parent = host_join(root, comps, comps.size());
        if (own_dos_name(parent, name, &c.dos)) {
            comps.push_back(c);
            continue;
        }
        std::shared_ptr<DirTable> table = table_of(parent);
        const HostEntry* e = table ? find_host_name(*table, name) : nullptr;
        if (e) {
            c.dos = e->dos;
        } else {
            std::string sj;
            host_name_to_sjis(name, &sj);
            c.dos = upper_sjis(sj);
        }
        comps.push_back(c);
    }
    return comps;
}

// The drive whose root is the longest prefix of a host path, -1 for none; *rest gets
// the remainder.
int drive_of_host_path(const std::string& path, std::string* rest) {
    int best = -1;
    size_t best_length = 0;
    for (int d = 0; d < 26; ++d) {
        const Drive& drive = dos.drives[d];
        if (!drive.mapped) continue;
        const std::string& root = drive.root;
        bool prefix = root == "/" ? path.compare(0, 1, "/") == 0
                                  : path.compare(0, root.size(), root) == 0 &&
                                        (path.size() == root.size() || path[root.size()] == '/');
        if (prefix && (best < 0 || root.size() > best_length)) {
            best = d;
            best_length = root.size();
        }
    }
    if (best >= 0) *rest = path.substr(best_length);
    return best;
}

std::string dos_cwd_text(const Drive& drive) {
    std::string text;
    for (size_t i = 0; i < drive.cwd.size(); ++i) {
        if (i) text += '\\';
        text += drive.cwd[i].dos;
    }
    return text;
}

// A host directory in DOS form ("C:\USR\BIN"); empty when it lies on no drive.
std::string host_dir_to_dos(const std::string& host_dir) {
    std::string rest;
    int drive = drive_of_host_path(host_dir, &rest);
    if (drive < 0) {
        char real[PATH_MAX];
        if (!realpath(host_dir.c_str(), real)) return "";
        drive = drive_of_host_path(real, &rest);
        if (drive < 0) return "";
    }
    std::string text = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    std::vector<PathComp> comps = host_rest_to_comps(dos.drives[drive].root, rest);
    for (size_t i = 0; i < comps.size(); ++i) {
        if (i) text += '\\';
        text += comps[i].dos;
    }
    return text;
}

}  // namespace dos_internal

using namespace dos_internal;

int dos_to_host_path(const char* dos_path, char* out, size_t out_size) {
    if (!dos_path) return -1;
    if (!resolve(dos_path, &resolved)) return -1;
    const std::string& host = resolved.host;
    if (host.size() + 1 > out_size) return -1;
    std::memcpy(out, host.c_str(), host.size() + 1);
    return 0;
}

int dos_path_of_host_dir(const char* host_dir, char* out, size_t out_size) {
    ensure_init();
    if (!host_dir || host_dir[0] != '/' || !is_host_dir(host_dir)) return -1;
    std::string dir = host_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string text = host_dir_to_dos(dir);
    if (text.empty() || text.size() >= out_size) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}
