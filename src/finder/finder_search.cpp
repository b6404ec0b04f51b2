// ROKAN's working half: the walk over one drive's directory tree, the comparison of
// every entry with the command, and the two work files.
#include <cstring>
#include <new>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

// The host identity of a scanned directory, shared by the nodes below it: a directory
// whose identity is on its own chain is one the search is already inside (reached
// again through a link), and is not entered.
struct DirAncestor {
    uint64_t dev;
    uint64_t ino;
    DirAncestor* parent;
    int refs;  // nodes and ancestors that point here
};

struct DirNode {
    char dir_path[FINDER_DIR_PATH_SIZE];
    DirNode* newer;
    DirNode* older;
    DirAncestor* parent;  // the directory this one was listed in; null for the start
};

struct PendingDirs {
    DirNode* newest;
    DirNode* oldest;
    DirNode* scanning;
    DirAncestor* scanning_identity;  // made when scanning's first subdirectory is added
    uint64_t scanning_dev;
    uint64_t scanning_ino;
};

PendingDirs pending;

void release_ancestor(DirAncestor* a) {
    while (a != nullptr && --a->refs == 0) {
        DirAncestor* up = a->parent;
        delete a;
        a = up;
    }
}

void free_node(DirNode* node) {
    release_ancestor(node->parent);
    delete node;
}

void unlink_node(DirNode* node) {
    if (node->newer) node->newer->older = node->older;
    else pending.newest = node->older;
    if (node->older) node->older->newer = node->newer;
    else pending.oldest = node->newer;
}

// A node at the newest end; nullptr when no memory is left.
DirNode* push_node(const char* dir_path, DirAncestor* parent) {
    DirNode* node = new (std::nothrow) DirNode;
    if (node == nullptr) return nullptr;
    std::strcpy(node->dir_path, dir_path);
    node->newer = nullptr;
    node->older = pending.newest;
    node->parent = parent;
    if (parent) ++parent->refs;
    if (pending.newest) pending.newest->newer = node;
    else pending.oldest = node;
    pending.newest = node;
    return node;
}

int out_of_memory() {
    console_puts(sjis("メモリが足りません\n"));
    return finder_fail();
}

// ASCII letters compared without case; a double-byte character must be the same two
// bytes (its second byte may look like a letter).
bool same_name(const char* a, const char* b) {
    while (*a != '\0' && *b != '\0') {
        uint8_t x = static_cast<uint8_t>(*a), y = static_cast<uint8_t>(*b);
        if (is_sjis_lead(x)) {
            if (x != y || a[1] != b[1] || a[1] == '\0') return false;
            a += 2;
            b += 2;
            continue;
        }
        if (x >= 'a' && x <= 'z') x = static_cast<uint8_t>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<uint8_t>(y - 'a' + 'A');
        if (x != y) return false;
        ++a;
        ++b;
    }
    return *a == *b;
}

// out = a + b + c; false when that does not fit out_size bytes.
bool join(char* out, size_t out_size, const char* a, const char* b, const char* c) {
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    if (la + lb + lc >= out_size) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc + 1);
    return true;
}

bool on_chain(const DirAncestor* a, uint64_t dev, uint64_t ino) {
    for (; a != nullptr; a = a->parent)
        if (a->dev == dev && a->ino == ino) return true;
    return false;
}

// One directory of the search: 0 to go on, or the exit code when the run ends here.
int scan_directory(DirNode* node, const char* command, const char candidates[3][FINDER_COMMAND_SIZE]) {
    const FinderSettings& s = finder_settings;
    // A directory that cannot be entered (a drive without a mapping, a directory gone
    // meanwhile) is not listed: the listing would be of another directory, and its
    // matches would be written under this one's name.
    if (dos_chdir(node->dir_path) != 0) return 0;
    // The listing gives the directory's identity; one that cannot be read still has one,
    // and is reported searched unless it is one the search is inside.
    DosFind find;
    int found = dos_find_first_names_identity("*.*", DOS_ATTR_DIRECTORY, &find, &pending.scanning_dev,
                                              &pending.scanning_ino);
    if (found < 0 && dos_dir_identity(node->dir_path, &pending.scanning_dev, &pending.scanning_ino) != 0) return 0;
    if (on_chain(node->parent, pending.scanning_dev, pending.scanning_ino)) {
        dos_find_close(&find);
        return 0;
    }
    pending.scanning_identity = nullptr;

    for (; found == 0; found = dos_find_next(&find)) {
        const DosFindRecord& entry = find.record;
        int code = 0;
        if (s.has_extension) {
            if (same_name(entry.name, command)) code = write_match(command);
        } else {
            for (int i = 0; i < 3 && code == 0; ++i)
                if (same_name(entry.name, candidates[i])) code = write_match(candidates[i]);
        }
        if (code == 0 && (entry.attr & DOS_ATTR_DIRECTORY)) code = add_pending_dir(entry.name);
        if (code != 0) {
            dos_find_close(&find);
            return code;
        }
    }
    if (!s.quiet) console_printf("Searched: %s\n", node->dir_path);
    return 0;
}

}  // namespace

// The list of every match, written beside $$RKAN$$.CAP and put in its place only when
// the search is over, so that a run that fails part-way never leaves a partial list.
// It is one file for the whole run: without -W it lands beside the first match rather
// than in pieces in every directory that holds one.
static DosFile* list_file = nullptr;
static const char* const LIST_FAILURE = "実行用作業ファイルが作成できません\n";

static void free_nodes() {
    while (pending.oldest) {
        DirNode* node = pending.oldest;
        unlink_node(node);
        free_node(node);
    }
    pending.scanning = nullptr;
    pending.scanning_identity = nullptr;
}

void free_pending_list() {
    // A list the run did not finish is abandoned: the old one stays in place.
    if (list_file) {
        dos_close(list_file);
        list_file = nullptr;
    }
    free_nodes();
}

int start_pending_list(const char* start_name) {
    // The list file stays open: it collects the matches of every drive searched.
    free_nodes();
    char start[FINDER_DIR_PATH_SIZE];
    if (finder_settings.from_root) {
        join(start, sizeof start, start_name, "\\", "");
    } else {
        // A home directory deeper than a node can hold is not searched rather than
        // searched under a cut name.
        if (finder_settings.home_dir[0] == '\0' || std::strlen(finder_settings.home_dir) >= sizeof start) return 0;
        std::strcpy(start, finder_settings.home_dir);
    }
    if (push_node(start, nullptr) == nullptr) return out_of_memory();
    return 0;
}

int search_drive(const char* command) {
    const FinderSettings& s = finder_settings;
    char candidates[3][FINDER_COMMAND_SIZE] = {};
    if (!s.has_extension) {
        static const char* const EXTENSIONS[3] = {".COM", ".EXE", ".BAT"};
        for (int i = 0; i < 3; ++i) join(candidates[i], sizeof candidates[i], command, EXTENSIONS[i], "");
    }
    while (pending.oldest) {
        DirNode* node = s.search_order == SHALLOW_FIRST ? pending.oldest : pending.newest;
        pending.scanning = node;
        int code = scan_directory(node, command, candidates);
        if (code != 0) {
            free_pending_list();
            return code;
        }
        // The list is kept while the directory is scanned; a subdirectory found in it
        // holds the scanned directory's identity, which outlives the node.
        unlink_node(node);
        free_node(node);
        pending.scanning = nullptr;
        pending.scanning_identity = nullptr;
    }
    return 0;
}

int add_pending_dir(const char* name) {
    if (name[0] == '.') return 0;
    const char* dir = pending.scanning->dir_path;
    char path[FINDER_DIR_PATH_SIZE];
    // A name that does not fit is skipped: cut, it would name another directory.
    if (!join(path, sizeof path, dir, ends_with_backslash(dir) ? "" : "\\", name)) return 0;
    if (pending.scanning_identity == nullptr) {
        DirAncestor* a = new (std::nothrow) DirAncestor;
        if (a == nullptr) return out_of_memory();
        a->dev = pending.scanning_dev;
        a->ino = pending.scanning_ino;
        a->parent = pending.scanning->parent;
        a->refs = 0;
        if (a->parent) ++a->parent->refs;
        pending.scanning_identity = a;
        if (push_node(path, a) == nullptr) {
            // Nothing holds the new identity yet.
            a->refs = 1;
            release_ancestor(a);
            pending.scanning_identity = nullptr;
            return out_of_memory();
        }
        return 0;
    }
    if (push_node(path, pending.scanning_identity) == nullptr) return out_of_memory();
    return 0;
}

int write_match(const char* name) {
    const FinderSettings& s = finder_settings;
    char full_name[FINDER_WORK_NAME_SIZE];
    join(full_name, sizeof full_name, s.output_dir, s.list_mode ? "$$RKAN$$.CAP" : "$$RKAN$$.BAT", "");
    const char* dir = pending.scanning->dir_path;
    const char* separator = ends_with_backslash(dir) ? "" : "\\";

    if (!s.list_mode) {
        // Written beside and put in place only when complete, so that a batch file
        // that exit 77 sends to be run is never a partial one.
        const char* message = sjis("実行用バッチファイルが作成できません\n");
        DosFile* file = dos_replace_begin_private(full_name);
        if (file == nullptr) {
            console_puts(message);
            return finder_fail();
        }
        dos_puts(file, "echo off\n");
        dos_printf(file, "%s%s%s %s\n", dir, separator, name, s.command_args);
        if (s.rerun_shell) dos_puts(file, "K8\n");
        dos_puts(file, sjis("rem このファイルはROKAN.EXEのワークファイルです（消去可）\n"));
        if (dos_replace_commit(file) != 0) {
            console_puts(message);
            return finder_fail();
        }
        dos_set_drive(s.home_drive);
        if (!s.stay_in_found_dir && s.home_dir[0] != '\0') dos_chdir(s.home_dir);
        return FINDER_EXIT_RUN;
    }

    if (!list_file) {
        list_file = dos_replace_begin_private(full_name);
        if (list_file == nullptr) {
            console_puts(sjis(LIST_FAILURE));
            return finder_fail();
        }
        finder_settings.list_started = 1;
    }
    if (dos_printf(list_file, "%s%s%s %s\n", dir, separator, name, s.command_args) != 0 ||
        (s.rerun_shell && dos_puts(list_file, "K8\n") != 0)) {
        console_puts(sjis(LIST_FAILURE));
        return finder_fail();
    }
    return 0;
}

int finish_list() {
    if (!list_file) return 0;
    DosFile* file = list_file;
    list_file = nullptr;
    if (dos_replace_commit(file) != 0) {
        console_puts(sjis(LIST_FAILURE));
        return finder_fail();
    }
    return 0;
}
