// What the parts of the virtual MS-DOS (dos_*.cpp) share among themselves: the directory
// tables and their cache, the drives and the path translation state, and the name
// helpers. Nothing outside src/platform/dos_*.cpp includes this.
#pragma once

#include <iconv.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace dos_internal {

// ---------------------------------------------------------------------------------
// Names (dos_names.cpp)

bool is_ascii(const char* s, size_t size);

// One converter per direction and thread for the life of the process: names are
// converted by the thousand while a tree is walked, on the walk's read-ahead threads too.
struct NameConverter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool opened = false;
};
extern thread_local NameConverter to_sjis_conv;
// Closes the calling thread's converters (a thread that ends would leave them open).
void release_name_converters();

bool convert_name(NameConverter& conv, const char* to, const char* from, const char* in, size_t in_size,
                  std::string* out);
bool host_name_to_sjis(const std::string& host, std::string* out);
bool sjis_name_to_host(const std::string& sj, std::string* out);
void upper_sjis_in_place(char* s, size_t size);
std::string upper_sjis(const std::string& s);
bool valid_83(const char* s, size_t size);
size_t valid_chars(const char* s, size_t size, size_t max, char* out);
size_t cut_chars(const char* s, size_t size, size_t max);

// ---------------------------------------------------------------------------------
// Directory tables: the entries of one host directory that DOS shows, with their DOS
// names, sorted by DOS name.

enum EntryKind : uint8_t { KIND_FILE, KIND_DIR };

// The figures of a stat the kind of an entry needed while its directory was read.
struct EntryStat {
    uint32_t mode;
    uint32_t uid, gid;
    uint64_t size;
    int64_t mtime;
};

// Small, as tables are sorted and copied by the entry.
struct HostEntry {
    const char* host;  // NUL-ended, in the table's name store, 8 NUL bytes after the last
    uint32_t host_size;
    uint32_t stat_index;  // in the table's stats when has_stat, else of a directory in dir_inos
    char dos[13];         // NUL-padded
    uint8_t kind;
    uint8_t hidden;
    uint8_t has_stat;  // the kind needed a stat while reading (STAT_*); its figures are kept
};

// Why an entry's kind needed a stat: it is a symbolic link, or the host directory did
// not tell its kind.
constexpr uint8_t STAT_LINK = 1;
constexpr uint8_t STAT_UNKNOWN_KIND = 2;

struct DirTable {
    std::vector<HostEntry> entries;
    std::vector<EntryStat> stats;
    std::vector<uint64_t> dir_inos;  // the inode numbers the host directory gives its subdirectories
    // The host names of the entries, one block for each read of the directory, each
    // made to size at once so that the entries' pointers into it stay valid.
    std::vector<std::string> names;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool reusable = false;
};

extern std::atomic<unsigned long long> entry_stats;
int entry_stat(int dir_fd, const char* dir_path, const char* name, struct stat* st);
EntryStat entry_stat_figures(const struct stat& st);

// Recently used tables, for translating paths without reading every directory on the
// way again; a table counts only while its directory is unchanged.
struct CachedTable {
    std::string host_dir;
    std::shared_ptr<DirTable> table;
};
extern std::list<CachedTable> table_cache;

void fill_table(int fd, DirTable* table, bool whole_reads);
std::shared_ptr<DirTable> read_table(const std::string& host_dir);
void remember_table(const std::string& host_dir, const std::shared_ptr<DirTable>& table);
std::shared_ptr<DirTable> table_of(const std::string& host_dir);
const HostEntry* find_dos_name(const DirTable& table, const std::string& upper_name);
const HostEntry* find_host_name(const DirTable& table, const std::string& host);

// ---------------------------------------------------------------------------------
// Drives (dos_drives.cpp) and paths (dos_paths.cpp)

struct PathComp {
    std::string host;
    std::string dos;  // upper-cased Shift-JIS
};

struct Drive {
    bool mapped = false;
    std::string root;  // absolute host directory, no trailing "/" except for "/"
    std::vector<PathComp> cwd;
    std::string cwd_host;  // the host path of cwd, kept with it
    long long free_bytes = -1;  // the free= figure, -1 for the host's own
};

struct DosState {
    bool ready = false;
    Drive drives[26];
    int current = 2;
    uid_t euid = 0;
    std::vector<gid_t> groups;
};
extern DosState dos;

void ensure_init();

struct Resolved {
    int drive = 0;
    std::vector<PathComp> comps;
    std::string host;  // the host path of comps
    // The last component was found in its directory's table as a directory itself,
    // not a link: it is one as long as that table is current.
    bool last_is_real_dir = false;
    // host names the session folder's entry of a fixed work name (dos_session.cpp).
    bool in_session = false;
};
// Kept from one call to the next, so that its strings keep their room: a tree walk
// resolves a path for every directory.
extern Resolved resolved;

void append_host_comp(std::string* path, const std::string& name);
std::string host_join(const std::string& root, const std::vector<PathComp>& comps, size_t count);
bool resolve(const char* path, Resolved* out);
// Under a session, points a resolved fixed work name (K8TEMP.BAT, $$RKAN$$.BAT,
// $$RKAN$$.CAP) at the session folder's entry for its folder (dos_session.cpp).
void map_to_session(Resolved* out);
bool is_host_dir(const std::string& path);
std::vector<PathComp> host_rest_to_comps(const std::string& root, const std::string& rest);
int drive_of_host_path(const std::string& path, std::string* rest);
std::string dos_cwd_text(const Drive& drive);
std::string host_dir_to_dos(const std::string& host_dir);

}  // namespace dos_internal
