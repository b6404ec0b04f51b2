// ROKAN's working half: the walk over one drive's directory tree, the comparison of
// every entry with the command, and the two work files.
#include <cstring>
#include <string>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_replace_check.h"
#include "platform/dos_walk.h"
#include "platform/machine.h"

namespace {

// The directory being scanned and the walk that hands the directories out.
struct PendingDirs {
    DosWalk* walk;
    const char* scanning;  // DOS path of the directory being scanned
    char start[FINDER_DIR_PATH_SIZE];
};

PendingDirs pending;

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

// One directory of the search: 0 to go on, or the exit code when the run ends here.
int scan_directory(const DosWalkDir& dir, const char* command, const char candidates[3][FINDER_COMMAND_SIZE]) {
    const FinderSettings& s = finder_settings;
    for (size_t i = 0; i < dir.count; ++i) {
        const DosWalkEntry& entry = dir.entries[i];
        int code = 0;
        if (s.has_extension) {
            if (same_name(entry.name, command)) code = write_match(command);
        } else {
            for (int k = 0; k < 3 && code == 0; ++k)
                if (same_name(entry.name, candidates[k])) code = write_match(candidates[k]);
        }
        if (code != 0) return code;
    }
    // A host program has no extension to tell it: it comes after the directory's
    // command files, under its DOS name.
    for (size_t i = 0; i < dir.count; ++i) {
        if (!dir.entries[i].host_command) continue;
        if (int code = write_match(dir.entries[i].name)) return code;
    }
    if (!s.quiet) console_printf("Searched: %s\n", dir.path);
    return 0;
}

// A file name for a batch line: a % of it (a DOS name may hold one) is doubled, so that
// the batch file reads it back as it is.
std::string with_percent_doubled(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

int out_of_memory() {
    console_puts(sjis("メモリが足りません\n"));
    return finder_fail();
}

// Ends the walk of the drive: its current directory is the one entered last.
void end_walk() {
    if (pending.walk) dos_walk_end(pending.walk);
    pending.walk = nullptr;
    pending.scanning = nullptr;
}

// A work file named without a directory lands in the directory being scanned, or with
// an empty -W in the home directory.
void enter_work_dir() {
    if (finder_settings.work_in_home)
        put_back_home();
    else
        dos_walk_enter(pending.walk);
}

}  // namespace

// The list of every match, written beside $$RKAN$$.CAP and put in its place only when
// the search is over, so that a run that fails part-way never leaves a partial list.
// It is one file for the whole run: without -W it lands beside the first match rather
// than in pieces in every directory that holds one.
static DosFile* list_file = nullptr;
static const char* const LIST_FAILURE = "実行用作業ファイルが作成できません\n";

void free_pending_list() {
    // A list the run did not finish is abandoned: the old one stays in place.
    if (list_file) {
        dos_close(list_file);
        list_file = nullptr;
    }
    end_walk();
}

int start_pending_list(const char* start_name) {
    // The list file stays open: it collects the matches of every drive searched.
    end_walk();
    pending.start[0] = '\0';
    if (finder_settings.from_root) {
        join(pending.start, sizeof pending.start, start_name, "\\", "");
    } else if (finder_settings.home_dir[0] != '\0' && std::strlen(finder_settings.home_dir) < sizeof pending.start) {
        // A home directory deeper than a path can hold is not searched rather than
        // searched under a cut name.
        std::strcpy(pending.start, finder_settings.home_dir);
    }
    return 0;
}

int search_drive(const char* command) {
    const FinderSettings& s = finder_settings;
    char candidates[3][FINDER_COMMAND_SIZE] = {};
    if (!s.has_extension) {
        static const char* const EXTENSIONS[3] = {".COM", ".EXE", ".BAT"};
        for (int i = 0; i < 3; ++i) join(candidates[i], sizeof candidates[i], command, EXTENSIONS[i], "");
    }
    if (pending.start[0] == '\0') return 0;
    // Each drive of the list is a search of its own: a directory that an earlier drive
    // entered (the same folder under two letters) is entered again.
    dos_walk_new_run();
    DosWalkOrder order = s.search_order == SHALLOW_FIRST ? DOS_WALK_SHALLOW_FIRST : DOS_WALK_SUBTREE_FIRST;
    pending.walk = dos_walk_begin(pending.start, order, FINDER_DIR_PATH_SIZE, s.has_extension ? nullptr : command);
    if (pending.walk == nullptr) return out_of_memory();
    DosWalkDir dir;
    int got;
    while ((got = dos_walk_next(pending.walk, &dir)) > 0) {
        pending.scanning = dir.path;
        if (int code = scan_directory(dir, command, candidates)) {
            free_pending_list();
            return code;
        }
    }
    if (got < 0) return out_of_memory();
    end_walk();
    return 0;
}

int write_match(const char* name) {
    const FinderSettings& s = finder_settings;
    char full_name[FINDER_WORK_NAME_SIZE];
    join(full_name, sizeof full_name, s.output_dir, s.list_mode ? "$$RKAN$$.CAP" : "$$RKAN$$.BAT", "");
    const char* dir = pending.scanning;
    const char* separator = ends_with_backslash(dir) ? "" : "\\";

    if (!s.list_mode) {
        // Written beside and put in place only when complete, so that a batch file
        // that exit 77 sends to be run is never a partial one.
        const char* message = sjis("実行用バッチファイルが作成できません\n");
        enter_work_dir();
        DosFile* file = dos_replace_begin_private(full_name);
        if (file == nullptr) {
            console_puts(message);
            return finder_fail();
        }
        dos_puts(file, "echo off\n");
        // The arguments stay as given: the batch file that runs the match is the one
        // that expands them.
        const std::string path = with_percent_doubled(std::string(dir) + separator + name);
        dos_printf(file, "%s %s\n", path.c_str(), s.command_args);
        if (s.rerun_shell) dos_puts(file, "K8\n");
        dos_puts(file, sjis("rem このファイルはROKAN.EXEのワークファイルです（消去可）\n"));
        if (dos_replace_commit(file) != 0) {
            console_puts(message);
            return finder_fail();
        }
        // The searched drive stays in the directory of the match.
        end_walk();
        dos_set_drive(s.home_drive);
        if (!s.stay_in_found_dir && s.home_dir[0] != '\0') dos_chdir(s.home_dir);
        return FINDER_EXIT_RUN;
    }

    if (!list_file) {
        enter_work_dir();
        // A list that could not take its place when the search is over is reported
        // now, at the first match, as a file that cannot be created.
        list_file = dos_replace_possible(full_name) == 0 ? dos_replace_begin_private(full_name) : nullptr;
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

void drop_old_list() {
    char full_name[FINDER_WORK_NAME_SIZE];
    if (join(full_name, sizeof full_name, finder_settings.output_dir, "$$RKAN$$.CAP", "")) dos_delete(full_name);
}
