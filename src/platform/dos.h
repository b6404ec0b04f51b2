// The virtual MS-DOS over the host file system: drives, DOS names and paths, directory
// search, text-mode files, environment, commands and free space. Drive numbers are
// 0 = A, 1 = B, ... unless a function says otherwise. Paths are Shift-JIS DOS paths.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int DOS_MAX_PATH = 260;  // longest DOS path text a caller may pass or get, with its NUL

// Attribute bits of a directory entry.
constexpr uint8_t DOS_ATTR_READONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

// Reads K8_DRIVES and the host working directory; called once before any other
// function of this file (the programs' main does it). Bad entries are reported on
// standard error and skipped.
void dos_init();

// Drives.
int dos_get_drive();                 // current drive, 0 = A
void dos_set_drive(int drive);       // an unmapped drive changes nothing
int dos_drive_mapped(int drive);     // 1 when the drive has a host directory
// Current directory of a drive (0 = default, 1 = A, ...), without drive and leading
// backslash, as DOS function 47h gives it ("MENU\SUB", "" at the root); -1 for an
// unmapped drive. out holds at least 64 bytes; a longer path gives -1.
int dos_get_cwd(int drive_1based, char* out, size_t out_size);
int dos_chdir(const char* path);     // 0, or -1 when it is no directory

// Turns a DOS path into the host path it names (for the programs' own host edges such
// as the caller). Returns 0, or -1 for an unmapped drive or a path that cannot be.
int dos_to_host_path(const char* dos_path, char* out, size_t out_size);
// The DOS form ("C:\USR\LIB") of an existing host folder. Returns 0, or -1 when it
// lies on no drive or does not fit.
int dos_path_of_host_dir(const char* host_dir, char* out, size_t out_size);

// Directory search (find first / find next).
struct DosFindRecord {
    uint8_t attr;
    uint16_t time;   // packed: hour << 11 | minute << 5 | second / 2
    uint16_t date;   // packed: (year - 1980) << 9 | month << 5 | day
    uint32_t size;
    char name[13];   // 8.3 DOS name, Shift-JIS, NUL-ended
};
struct DosFindState;  // host side of one search
struct DosFind {
    DosFindRecord record;
    DosFindState* state;
};
// 0 with the first match in find->record, -1 when nothing matches (the search is then
// closed already). find_next: 0 with the next match, -1 at the end (closed then).
int dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* find);
int dos_find_next(DosFind* find);
void dos_find_close(DosFind* find);  // for a search abandoned early; harmless when closed
// DOS wildcard match of one 8.3 name against a pattern's last component.
int dos_name_matches(const char* pattern, const char* name);
// Like dos_find_first (go on with dos_find_next), for walks that need only names and
// kinds: the records carry the name and the attribute (directory, hidden; no
// read-only bit), with size, time and date 0, and listing costs no stat for entries
// whose kind the host directory tells (only links and entries of unknown kind).
int dos_find_first_names(const char* pattern, uint8_t attr_mask, DosFind* find);
// Number of stat calls made on directory entries so far (for measurements).
unsigned long long dos_entry_stat_count();

// Text-mode files: writing turns "\n" into CR LF; reading turns CR LF into "\n",
// keeps a lone CR and stops at 1Ah.
struct DosFile;
constexpr int DOS_OPEN_READ = 0;
constexpr int DOS_OPEN_CREATE = 1;   // truncate or create; never follows a link; mode 0600
constexpr int DOS_OPEN_APPEND = 2;
DosFile* dos_open(const char* path, int how);  // nullptr on failure
// Like fgets: at most size - 1 bytes up to and including "\n"; nullptr at the end.
char* dos_read_line(DosFile* file, char* buf, size_t size);
int dos_read_char(DosFile* file);   // next byte after text conversion, -1 at the end
// Up to size bytes after text conversion, as many calls of dos_read_char would give them,
// taken in blocks; 0 at the end.
size_t dos_read_text(DosFile* file, char* buf, size_t size);
// The DOS path the file was opened by, as given to dos_open ("" for a replaced file).
const char* dos_file_path(const DosFile* file);
// 0, or -1 on a write error (kept: every later write and the close fail too).
int dos_write(DosFile* file, const char* bytes, size_t count);
int dos_puts(DosFile* file, const char* text);
int dos_printf(DosFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 0, or -1 when any write or the close itself failed.
int dos_close(DosFile* file);
int dos_delete(const char* path);   // 0, or -1
int dos_rename(const char* from, const char* to);  // 0, or -1; replaces an existing target

// Writing a file whole: the text goes to a new file beside the target (named
// ".NAME.XXXXXX"), which replaces the target only when every byte and the close
// succeeded; otherwise the target is untouched. Returns nullptr when the new file
// cannot be made. Leftovers of a killed run beside the target are removed first.
//
// For a file that is the user's own (a colour file): one the user cannot write, or a
// symbolic link that another user owns, is refused (nullptr); a link of the user's is
// written through to its target; a new file gets mode 0666 less the umask, a replaced
// one keeps its mode. A file in a folder the user cannot write, or another user's file
// that the user may write, is rewritten in place instead, and synced at the commit.
DosFile* dos_replace_begin(const char* path);
// The same for a work file with a fixed name in a shared directory: the new file is
// readable only by the user (mode 0600), whatever the old one was.
DosFile* dos_replace_begin_private(const char* path);
int dos_replace_commit(DosFile* file);   // 0, or -1 (target untouched, new file removed)
// Removes the user's leftovers of a killed run beside path (".NAME.XXXXXX" files that
// no running program is writing); a program calls it at its start for the files it
// writes.
void dos_remove_leftovers(const char* path);
// A file-size limit (SIGXFSZ) makes a write fail rather than end the program.
void dos_ignore_file_size_signal();

// Fault injection for tests: makes the n-th (1-based, counted from this call) operation
// of that kind fail; 0 turns it off.
enum DosFault { DOS_FAULT_WRITE, DOS_FAULT_CLOSE, DOS_FAULT_RENAME, DOS_FAULT_CREATE };
void dos_fail_nth(DosFault kind, int n);

// Environment: PATH in DOS form when the host value has no ";", COMSPEC "/bin/sh" when
// the host has none, every other variable as the host has it. nullptr when unset.
const char* dos_getenv(const char* name);

// Runs a command line through the interpreter named by COMSPEC ($COMSPEC -c "command";
// an empty command: $COMSPEC alone, interactive) in the host directory of the current
// DOS directory, through host_run. The shell's screen is lent to the host until the
// shell draws again (display_lend). Returns the exit status (127 when the interpreter
// cannot be started, 128 + the signal when one ended it), or -1 when COMSPEC is set to
// nothing or no process can be made.
int dos_run_command(const char* command);

// Free space as DOS reports it (function 36h); -1 for an unmapped drive.
struct DosFreeSpace {
    uint16_t sectors_per_cluster;
    uint16_t free_clusters;
    uint16_t bytes_per_sector;
    uint16_t total_clusters;
};
int dos_free_space(int drive_1based, DosFreeSpace* out);  // 0 = default drive
