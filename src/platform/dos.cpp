// The virtual MS-DOS over the host file system: drives, DOS names and the directory
// tables behind them, path translation, directory search, environment, commands and
// free space. Text-mode files are in dos_files.cpp.
#include "platform/dos.h"

#include "platform/dos_command_line.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "platform/dos_listing.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/machine.h"

namespace {

// ---------------------------------------------------------------------------------
// Character sets of names

// Eight bytes at a time: every name of a tree walk is checked.
bool is_ascii(const char* s, size_t size) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        bits |= word;
    }
    for (; i < size; ++i) bits |= static_cast<unsigned char>(s[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

// One converter per direction and thread for the life of the process: names are
// converted by the thousand while a tree is walked, on the walk's read-ahead threads too.
struct NameConverter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool opened = false;
};

// Converts as much as converts; false when anything had to be dropped.
bool convert_name(NameConverter& conv, const char* to, const char* from, const char* in, size_t in_size,
                  std::string* out) {
    out->clear();
    if (!conv.opened) {
        conv.cd = iconv_open(to, from);
        conv.opened = true;
    }
    if (conv.cd == reinterpret_cast<iconv_t>(-1)) {
        out->assign(in, in_size);
        return false;
    }
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    bool complete = true;
    char* src = const_cast<char*>(in);
    size_t src_left = in_size;
    char buffer[512];
    while (src_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        size_t r = iconv(conv.cd, &src, &src_left, &dst, &dst_left);
        out->append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            complete = false;
            ++src;
            --src_left;
        }
    }
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(conv.cd, nullptr, nullptr, &dst, &dst_left);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    return complete;
}

thread_local NameConverter to_sjis_conv, to_utf8_conv;

bool host_name_to_sjis(const std::string& host, std::string* out) {
    if (is_ascii(host.data(), host.size())) {
        *out = host;
        return true;
    }
    return convert_name(to_sjis_conv, "CP932", "UTF-8", host.data(), host.size(), out);
}

bool sjis_name_to_host(const std::string& sj, std::string* out) {
    if (is_ascii(sj.data(), sj.size())) {
        *out = sj;
        return true;
    }
    return convert_name(to_utf8_conv, "UTF-8", "CP932", sj.data(), sj.size(), out) && !out->empty();
}

// ASCII a-z to A-Z in place; the second byte of a double-byte character can fall in
// that range and stays as it is.
void upper_sjis_in_place(char* s, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (is_sjis_lead(b)) {
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            s[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
}

std::string upper_sjis(const std::string& s) {
    std::string out = s;
    upper_sjis_in_place(out.data(), out.size());
    return out;
}

// The ASCII characters a DOS name may hold, as a table: every byte of every name of a
// tree walk is looked up.
struct AsciiNameChars {
    bool valid[128] = {};
    constexpr AsciiNameChars() {
        for (int c = 0; c < 128; ++c)
            valid[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) valid[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr AsciiNameChars ASCII_NAME_CHARS;

bool valid_ascii_name_char(unsigned char c) { return c < 128 && ASCII_NAME_CHARS.valid[c]; }

// Length in bytes of the valid name character at s[i] of size bytes, 0 when it is none.
size_t name_char_length(const char* s, size_t size, size_t i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) return valid_ascii_name_char(b) ? 1 : 0;
    if (b >= 0xA1 && b <= 0xDF) return 1;  // half-width katakana
    if (is_sjis_lead(b) && i + 1 < size) {
        uint8_t t = static_cast<uint8_t>(s[i + 1]);
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) return 2;
    }
    return 0;
}

bool valid_field(const char* s, size_t size, size_t max) {
    if (size == 0 || size > max) return false;
    for (size_t i = 0; i < size;) {
        size_t n = name_char_length(s, size, i);
        if (n == 0 || i + n > size) return false;
        i += n;
    }
    return true;
}

// A valid 8.3 name in Shift-JIS: 1-8 bytes of name, optionally "." and 1-3 bytes.
bool valid_83(const char* s, size_t size) {
    const char* dot = static_cast<const char*>(std::memchr(s, '.', size));
    if (!dot) return valid_field(s, size, 8);
    size_t base = static_cast<size_t>(dot - s);
    return valid_field(s, base, 8) && valid_field(dot + 1, size - base - 1, 3);
}

// The valid characters of s, upper-cased, at most max bytes, never half a character;
// out holds max + 1 bytes. Returns the length.
size_t valid_chars(const char* s, size_t size, size_t max, char* out) {
    size_t length = 0;
    for (size_t i = 0; i < size;) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        // ASCII, the usual case, upper-cased as it is taken.
        if (b < 0x80) {
            ++i;
            if (!valid_ascii_name_char(b)) continue;
            if (length + 1 > max) break;
            out[length++] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
            continue;
        }
        size_t n = name_char_length(s, size, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (length + n > max) break;
        out[length++] = s[i++];
        if (n == 2) out[length++] = s[i++];
    }
    out[length] = 0;
    return length;
}

// The length of the longest start of a run of valid characters that has at most max
// bytes without splitting one.
size_t cut_chars(const char* s, size_t size, size_t max) {
    size_t i = 0;
    while (i < size) {
        size_t n = is_sjis_lead(static_cast<uint8_t>(s[i])) ? 2 : 1;
        if (i + n > max) break;
        i += n;
    }
    return i;
}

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

std::atomic<unsigned long long> entry_stats{0};

int entry_stat(int dir_fd, const char* dir_path, const char* name, struct stat* st) {
    entry_stats.fetch_add(1, std::memory_order_relaxed);
    if (dir_fd >= 0) return fstatat(dir_fd, name, st, 0);
    std::string full = std::string(dir_path) + (std::strcmp(dir_path, "/") == 0 ? "" : "/") + name;
    return stat(full.c_str(), st);
}

EntryStat entry_stat_figures(const struct stat& st) {
    return {st.st_mode, st.st_uid, st.st_gid, static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec};
}

// A DOS name, or the "BASE.EXT" an alias is numbered under, as a key of 12 bytes (no
// such text is longer), zero-padded.
struct NameKey {
    char bytes[12];
};

NameKey name_key(const char* text, size_t size) {
    NameKey k{};
    std::memcpy(k.bytes, text, size);
    return k;
}

// Open addressing over NameKeys with a number for each, at most three quarters full.
// The slots are kept from one directory to the next; only the part a directory uses is
// cleared. A slot whose key begins with NUL is free (no key is empty).
struct NameSlot {
    NameKey key;
    uint32_t value;
};

struct NameTable {
    std::vector<NameSlot> slots;
    size_t mask = 0;
};

void name_table_start(NameTable* t, size_t count) {
    size_t want = 16;
    while (want * 3 < count * 4) want *= 2;
    if (t->slots.size() < want) t->slots.resize(want);
    std::memset(static_cast<void*>(t->slots.data()), 0, want * sizeof(NameSlot));
    t->mask = want - 1;
}

// The slot of a key; *added tells whether it was new (its value is then 0).
NameSlot* name_table_slot(NameTable* t, const NameKey& k, bool* added) {
    uint64_t a, b = 0;
    std::memcpy(&a, k.bytes, 8);
    std::memcpy(&b, k.bytes + 8, 4);
    uint64_t h = (a ^ (b * 0xC2B2AE3D27D4EB4FULL)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    for (size_t i = static_cast<size_t>(h) & t->mask;; i = (i + 1) & t->mask) {
        NameSlot& s = t->slots[i];
        if (s.key.bytes[0] == '\0') {
            s.key = k;
            s.value = 0;
            *added = true;
            return &s;
        }
        if (std::memcmp(s.key.bytes, k.bytes, sizeof k.bytes) == 0) {
            *added = false;
            return &s;
        }
    }
}

// Work space of the naming, kept from one directory to the next so that naming a
// directory allocates nothing per entry; one for each thread that reads directories.
struct NamingScratch {
    NameTable taken;        // DOS names given so far
    NameTable next_number;  // per "BASE.EXT": the alias number to try next
    struct Order {
        uint64_t key;    // padded_order_prefix of the name
        uint32_t entry;
    };
    std::vector<Order> order;
    struct Waiting {
        uint32_t entry;
        uint32_t at;       // in converted when the name needed converting
        uint32_t size;
        bool converted;
    };
    std::vector<Waiting> need_alias;
    std::string converted;  // Shift-JIS forms of non-ASCII names, one after another
    std::string one;
    // The directory being read, before its table takes the entries over.
    std::vector<HostEntry> entries;
};
thread_local NamingScratch naming;
// A directory of more entries than this gives the naming's room back once named: each
// thread that reads keeps only the room of ordinary directories.
constexpr size_t NAMING_KEPT_ENTRIES = 512;

// The DOS name of one entry that needs an alias, numbered after those already taken.
bool make_alias(const char* s, size_t size, char out[13]) {
    size_t start = 0;
    while (start < size && s[start] == '.') ++start;
    const char* last_dot = static_cast<const char*>(memrchr(s, '.', size));
    char base[7], ext[4];
    size_t base_size, ext_size = 0;
    ext[0] = 0;
    if (last_dot && static_cast<size_t>(last_dot - s) >= start) {
        size_t dot = static_cast<size_t>(last_dot - s);
        base_size = valid_chars(s + start, dot - start, 6, base);
        ext_size = valid_chars(s + dot + 1, size - dot - 1, 3, ext);
    } else {
        base_size = valid_chars(s + start, size - start, 6, base);
    }
    char key[12];
    std::memcpy(key, base, base_size);
    key[base_size] = '.';
    std::memcpy(key + base_size + 1, ext, ext_size);
    bool added;
    uint32_t& n = name_table_slot(&naming.next_number, name_key(key, base_size + 1 + ext_size), &added)->value;
    if (n == 0) n = 1;
    for (; n <= 9999999; ++n) {
        char number[8];
        size_t digits = 0;
        for (unsigned v = n; v > 0; v /= 10) ++digits;
        for (unsigned v = n, k = static_cast<unsigned>(digits); k > 0; v /= 10) number[--k] = static_cast<char>('0' + v % 10);
        char alias[13];
        size_t length = cut_chars(base, base_size, 8 - 1 - digits);
        std::memcpy(alias, base, length);
        alias[length++] = '~';
        std::memcpy(alias + length, number, digits);
        length += digits;
        if (ext_size) {
            alias[length++] = '.';
            std::memcpy(alias + length, ext, ext_size);
            length += ext_size;
        }
        alias[length] = 0;
        name_table_slot(&naming.taken, name_key(alias, length), &added);
        if (added) {
            std::memcpy(out, alias, length + 1);
            ++n;
            return true;
        }
    }
    return false;  // only with ten million look-alike names
}

// The first 8 bytes of a text of size bytes, with at least 8 bytes readable, as a
// number that orders as the text does, so that a sort compares whole texts only where
// these are alike.
uint64_t padded_order_prefix(const char* text, size_t size) {
    uint64_t v;
    std::memcpy(&v, text, 8);
    v = __builtin_bswap64(v);
    if (size == 0) return 0;
    return size >= 8 ? v : v & ~0ULL << 8 * (8 - size);
}

// Names the entries read (in naming.entries) and puts them into the table sorted.
void assign_dos_names(DirTable* table) {
    std::vector<HostEntry>& entries = naming.entries;
    // Host order decides who keeps a name two entries share and how aliases count.
    std::vector<NamingScratch::Order>& order = naming.order;
    order.resize(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = {padded_order_prefix(entries[i].host, entries[i].host_size), i};
    std::sort(order.begin(), order.end(), [&](const NamingScratch::Order& a, const NamingScratch::Order& b) {
        if (a.key != b.key) return a.key < b.key;
        return std::strcmp(entries[a.entry].host, entries[b.entry].host) < 0;
    });
    name_table_start(&naming.taken, entries.size());
    naming.need_alias.clear();
    naming.need_alias.reserve(entries.size());
    naming.converted.clear();
    for (const NamingScratch::Order& o : order) {
        uint32_t i = o.entry;
        HostEntry& e = entries[i];
        const char* sj = e.host;
        size_t size = e.host_size;
        bool converts = true;
        bool converted = false;
        uint32_t at = 0;
        // Pure ASCII names are their own Shift-JIS form.
        if (!is_ascii(sj, size)) {
            converts = convert_name(to_sjis_conv, "CP932", "UTF-8", sj, size, &naming.one);
            at = static_cast<uint32_t>(naming.converted.size());
            naming.converted += naming.one;
            sj = naming.one.data();
            size = naming.one.size();
            converted = true;
        }
        if (converts && valid_83(sj, size)) {
            char name[13];
            std::memcpy(name, sj, size);
            name[size] = 0;
            upper_sjis_in_place(name, size);
            bool added;
            name_table_slot(&naming.taken, name_key(name, size), &added);
            if (added) {
                std::memcpy(e.dos, name, size + 1);
                continue;
            }
        }
        naming.need_alias.push_back({i, at, static_cast<uint32_t>(size), converted});
    }
    // The host order has been used: a large one is not kept beside the aliases' table.
    if (order.size() > NAMING_KEPT_ENTRIES) std::vector<NamingScratch::Order>().swap(order);
    name_table_start(&naming.next_number, naming.need_alias.size());
    for (const NamingScratch::Waiting& w : naming.need_alias) {
        HostEntry& e = entries[w.entry];
        const char* sj = w.converted ? naming.converted.data() + w.at : e.host;
        if (!make_alias(sj, w.size, e.dos)) e.dos[0] = 0;
    }
    // The entries are put in order where they are, and the table takes them over (the
    // scratch gets the table's old room): a large directory is not held twice. DOS
    // names are NUL-padded, so comparing 12 bytes orders them as texts. The names are
    // unique, so this order is the same however the entries came.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const HostEntry& e) { return !e.dos[0]; }),
                  entries.end());
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return std::memcmp(a.dos, b.dos, 12) < 0; });
    table->entries.swap(entries);
}

// Reads and names the host directory open as fd into table, whose room is reused; the
// descriptor stays open.
void fill_table(int fd, DirTable* table) {
    // Read straight with getdents64: a directory stream would check the descriptor
    // with a stat and fcntl calls of its own, for every directory of a tree walk.
    alignas(8) static thread_local char buffer[32768];
    table->stats.clear();
    table->dir_inos.clear();
    std::vector<HostEntry>& entries = naming.entries;
    entries.clear();
    size_t blocks = 0;
    while (true) {
        ssize_t got = getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        if (blocks == table->names.size()) table->names.emplace_back();
        std::string& names = table->names[blocks++];
        names.clear();
        // The names of a read take fewer bytes than the records holding them; the
        // padding lets a name's first 8 bytes be read as one word.
        names.reserve(static_cast<size_t>(got) + 8);
        for (ssize_t at = 0; at < got;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            HostEntry entry{};
            entry.hidden = name[0] == '.';
            if (e->d_type == DT_DIR) {
                entry.kind = KIND_DIR;
                entry.stat_index = static_cast<uint32_t>(table->dir_inos.size());
                table->dir_inos.push_back(e->d_ino);
            } else if (e->d_type == DT_REG) {
                entry.kind = KIND_FILE;
            } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                // Links are followed: a link to a directory is listed as one; a dangling
                // link, like sockets, fifos and devices, is not shown.
                struct stat st;
                if (entry_stat(fd, "", name, &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) entry.kind = KIND_DIR;
                else if (S_ISREG(st.st_mode)) entry.kind = KIND_FILE;
                else continue;
                entry.has_stat = e->d_type == DT_LNK ? STAT_LINK : STAT_UNKNOWN_KIND;
                entry.stat_index = static_cast<uint32_t>(table->stats.size());
                table->stats.push_back(entry_stat_figures(st));
            } else {
                continue;
            }
            entry.host_size = static_cast<uint32_t>(std::strlen(name));
            entry.host = names.data() + names.size();
            names.append(name, entry.host_size + 1);
            entries.push_back(entry);
        }
        names.append(8, '\0');
    }
    table->names.resize(blocks);
    assign_dos_names(table);
    if (entries.size() > NAMING_KEPT_ENTRIES) naming = NamingScratch{};
}

// Reads a host directory; nullptr when it cannot be opened.
std::shared_ptr<DirTable> read_table(const std::string& host_dir) {
    int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat dir_st;
    if (fstat(fd, &dir_st) != 0) {
        close(fd);
        return nullptr;
    }
    auto table = std::make_shared<DirTable>();
    table->dev = dir_st.st_dev;
    table->ino = dir_st.st_ino;
    table->mtime = dir_st.st_mtim;
    // A directory changed within the last seconds may change again within the same
    // tick of its time stamp; only an older one may be trusted by its time stamp.
    table->reusable = time(nullptr) - dir_st.st_mtim.tv_sec > 2;
    fill_table(fd, table.get());
    close(fd);
    return table;
}

// Recently used tables, for translating paths without reading every directory on the
// way again; a table counts only while its directory is unchanged.
struct CachedTable {
    std::string host_dir;
    std::shared_ptr<DirTable> table;
};
std::list<CachedTable> table_cache;
constexpr size_t TABLE_CACHE_SIZE = 32;

void remember_table(const std::string& host_dir, const std::shared_ptr<DirTable>& table) {
    auto it = table_cache.begin();
    while (it != table_cache.end() && it->host_dir != host_dir) ++it;
    if (!table->reusable) {
        if (it != table_cache.end()) table_cache.erase(it);
        return;
    }
    // The directory's own place, or the oldest when the cache is full, is reused.
    if (it == table_cache.end() && table_cache.size() >= TABLE_CACHE_SIZE) it = std::prev(table_cache.end());
    if (it == table_cache.end()) {
        table_cache.push_front({host_dir, table});
        return;
    }
    table_cache.splice(table_cache.begin(), table_cache, it);
    table_cache.front().host_dir = host_dir;
    table_cache.front().table = table;
}

std::shared_ptr<DirTable> table_of(const std::string& host_dir) {
    for (auto it = table_cache.begin(); it != table_cache.end(); ++it) {
        if (it->host_dir != host_dir) continue;
        struct stat st;
        const DirTable& t = *it->table;
        if (stat(host_dir.c_str(), &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino &&
            st.st_mtim.tv_sec == t.mtime.tv_sec && st.st_mtim.tv_nsec == t.mtime.tv_nsec) {
            table_cache.splice(table_cache.begin(), table_cache, it);
            return table_cache.front().table;
        }
        table_cache.erase(it);
        break;
    }
    auto table = read_table(host_dir);
    if (table) remember_table(host_dir, table);
    return table;
}

const HostEntry* find_dos_name(const DirTable& table, const std::string& upper_name) {
    auto it = std::lower_bound(table.entries.begin(), table.entries.end(), upper_name,
                               [](const HostEntry& e, const std::string& n) { return std::strcmp(e.dos, n.c_str()) < 0; });
    if (it != table.entries.end() && upper_name == it->dos) return &*it;
    return nullptr;
}

const HostEntry* find_host_name(const DirTable& table, const std::string& host) {
    for (const HostEntry& e : table.entries)
        if (e.host == host) return &e;
    return nullptr;
}

// ---------------------------------------------------------------------------------
// Drives and paths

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
DosState dos;

void append_host_comp(std::string* path, const std::string& name) {
    if (path->empty() || path->back() != '/') *path += '/';
    *path += name;
}

std::string host_join(const std::string& root, const std::vector<PathComp>& comps, size_t count) {
    std::string path = root;
    for (size_t i = 0; i < count; ++i) append_host_comp(&path, comps[i].host);
    return path;
}

void ensure_init() {
    if (!dos.ready) dos_init();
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

struct Resolved {
    int drive = 0;
    std::vector<PathComp> comps;
    std::string host;  // the host path of comps
    // The last component was found in its directory's table as a directory itself,
    // not a link: it is one as long as that table is current.
    bool last_is_real_dir = false;
};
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
            // A name that does not convert whole names nothing on the host.
            if (!sjis_name_to_host(std::string(given), &c.host)) return false;
            if (table) {
                if (const HostEntry* same = find_host_name(*table, c.host)) c.dos = same->dos;
            }
        }
        length += 1 + c.host.size();
        if (length >= PATH_MAX) return false;  // no host call takes such a path
        append_host_comp(&out->host, c.host);
    }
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

bool parse_free(const std::string& text, long long* bytes) {
    if (text.empty() || text.size() > 18) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *bytes = value;
    return true;
}

void drive_entry_error(const std::string& entry, const char* why) {
    host_console_flush();
    std::string line = "K8_DRIVES: ignoring \"" + entry + "\": " + why + "\n";
    if (write(2, line.data(), line.size()) < 0) return;
}

void read_drive_entry(const std::string& entry) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos) {
        drive_entry_error(entry, "no \"=\" (expected LETTER=DIRECTORY)");
        return;
    }
    std::string letter = entry.substr(0, eq);
    if (letter.size() != 1 || !((letter[0] >= 'A' && letter[0] <= 'Z') || (letter[0] >= 'a' && letter[0] <= 'z'))) {
        drive_entry_error(entry, "the drive must be one letter A to Z");
        return;
    }
    std::string dir = entry.substr(eq + 1);
    long long free_bytes = -1;
    size_t option = dir.rfind(",free=");
    if (option != std::string::npos) {
        if (!parse_free(dir.substr(option + 6), &free_bytes)) {
            drive_entry_error(entry, "free= needs a number of bytes");
            return;
        }
        dir.resize(option);
    }
    char real[PATH_MAX];
    if (dir.empty() || !realpath(dir.c_str(), real) || !is_host_dir(real)) {
        drive_entry_error(entry, "no such directory");
        return;
    }
    Drive& drive = dos.drives[(letter[0] & ~0x20) - 'A'];
    drive.mapped = true;
    drive.root = real;
    drive.cwd.clear();
    drive.cwd_host = drive.root;
    drive.free_bytes = free_bytes;
}

// 1 when this user may write a file of these figures (mode bits as the kernel reads
// them for this user).
bool user_can_write(uint32_t mode, uint32_t uid, uint32_t gid) {
    if (dos.euid == 0) return true;
    if (uid == dos.euid) return mode & S_IWUSR;
    if (std::find(dos.groups.begin(), dos.groups.end(), static_cast<gid_t>(gid)) != dos.groups.end())
        return mode & S_IWGRP;
    return mode & S_IWOTH;
}

void pack_time(int64_t mtime, uint16_t* time_out, uint16_t* date_out) {
    time_t t = static_cast<time_t>(mtime);
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *time_out = 0;
        *date_out = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the earliest DOS date
        return;
    }
    if (tm.tm_year > 80 + 127) {
        *time_out = static_cast<uint16_t>(23 << 11 | 59 << 5 | 29);
        *date_out = static_cast<uint16_t>(127 << 9 | 12 << 5 | 31);
        return;
    }
    *time_out = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | (tm.tm_sec > 59 ? 59 : tm.tm_sec) / 2);
    *date_out = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// ---------------------------------------------------------------------------------
// Wildcards: name and extension as the 11 bytes of a directory entry.

void fcb_form(const char* name, bool pattern, char out[11]) {
    std::memset(out, ' ', 11);
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
        std::memcpy(out, name, std::strlen(name));
        return;
    }
    size_t i = 0;
    for (int field = 0; field < 2; ++field) {
        char* dst = field == 0 ? out : out + 8;
        size_t width = field == 0 ? 8 : 3;
        for (size_t k = 0; name[i] && name[i] != '.'; ++i, ++k) {
            if (k >= width) continue;  // longer than its field: cut
            if (pattern && name[i] == '*') {
                std::memset(dst + k, '?', width - k);
                k = width;
                continue;
            }
            dst[k] = name[i];
        }
        if (name[i] == '.') ++i;
    }
}

bool fcb_matches(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

bool mask_admits(uint8_t attr, uint8_t mask) {
    constexpr uint8_t SPECIAL = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
    return (attr & SPECIAL & ~mask) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Directory search

struct DosFindState {
    std::shared_ptr<DirTable> table;
    std::string host_dir;
    std::string parent_dir;
    bool with_dots;
    bool names_only;
    uint8_t mask;
    char pattern[11];
    bool matches_all;  // the pattern is all "?" (as "*.*"): no name needs comparing
    size_t position;  // 0 ".", 1 "..", then 2 + the index of the table
};

namespace {

bool fill_dot_record(DosFindState* s, const char* name, const std::string& host, DosFindRecord* r) {
    *r = DosFindRecord{};
    r->attr = DOS_ATTR_DIRECTORY;
    std::strcpy(r->name, name);
    if (!s->names_only) {
        struct stat st;
        ++entry_stats;
        if (stat(host.c_str(), &st) == 0) pack_time(st.st_mtim.tv_sec, &r->time, &r->date);
    }
    return true;
}

// The record of a table entry; false when the entry has gone meanwhile.
bool fill_entry_record(DosFindState* s, const HostEntry& e, DosFindRecord* r) {
    *r = DosFindRecord{};
    std::strcpy(r->name, e.dos);
    r->attr = e.kind == KIND_DIR ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
    if (e.hidden) r->attr |= DOS_ATTR_HIDDEN;
    if (s->names_only) return true;
    EntryStat full;
    if (e.has_stat) {
        full = s->table->stats[e.stat_index];
    } else {
        struct stat st;
        if (entry_stat(-1, s->host_dir.c_str(), e.host, &st) != 0) return false;
        full = entry_stat_figures(st);
    }
    pack_time(full.mtime, &r->time, &r->date);
    if (e.kind == KIND_FILE) {
        r->size = full.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(full.size);
        if (!user_can_write(full.mode, full.uid, full.gid)) r->attr |= DOS_ATTR_READONLY;
    }
    return true;
}

int find_advance(DosFind* find) {
    DosFindState* s = find->state;
    if (!s) return -1;
    while (true) {
        size_t pos = s->position++;
        if (pos < 2) {
            if (!s->with_dots) continue;
            const char* name = pos == 0 ? "." : "..";
            char fcb[11];
            fcb_form(name, false, fcb);
            if (!fcb_matches(s->pattern, fcb) || !mask_admits(DOS_ATTR_DIRECTORY, s->mask)) continue;
            fill_dot_record(s, name, pos == 0 ? s->host_dir : s->parent_dir, &find->record);
            return 0;
        }
        size_t index = pos - 2;
        if (index >= s->table->entries.size()) break;
        const HostEntry& e = s->table->entries[index];
        uint8_t attr = (e.kind == KIND_DIR ? DOS_ATTR_DIRECTORY : 0) | (e.hidden ? DOS_ATTR_HIDDEN : 0);
        if (!mask_admits(attr, s->mask)) continue;
        if (!s->matches_all) {
            char fcb[11];
            fcb_form(e.dos, false, fcb);
            if (!fcb_matches(s->pattern, fcb)) continue;
        }
        if (fill_entry_record(s, e, &find->record)) return 0;
    }
    dos_find_close(find);
    return -1;
}

// Splits a search pattern into its directory part and its last component.
void split_pattern(const char* pattern, std::string* dir, std::string* name) {
    size_t last = std::string::npos;
    size_t i = 0;
    if (pattern[0] && pattern[1] == ':') {
        last = 1;
        i = 2;
    }
    for (; pattern[i]; ++i) {
        uint8_t b = static_cast<uint8_t>(pattern[i]);
        if (is_sjis_lead(b) && pattern[i + 1]) {
            ++i;
        } else if (b == '\\' || b == '/') {
            last = i;
        }
    }
    std::string text = pattern;
    if (last == std::string::npos) {
        dir->clear();
        *name = text;
    } else {
        *dir = text.substr(0, last + 1);
        *name = text.substr(last + 1);
    }
}

// Opens a search. 0 with the first match, 1 when nothing matches, -1 when the directory
// cannot be read.
int find_start(const char* pattern, uint8_t attr_mask, DosFind* find, bool names_only) {
    find->state = nullptr;
    find->record = DosFindRecord{};
    std::string dir, name;
    split_pattern(pattern, &dir, &name);
    if (name.empty()) return -1;
    // A pattern without a directory lists the current one, whose components are known.
    int drive_number;
    if (dir.empty()) {
        ensure_init();
        drive_number = dos.current;
        if (!dos.drives[drive_number].mapped) return -1;
    } else if (!resolve(dir.c_str(), &resolved)) {
        return -1;
    } else {
        drive_number = resolved.drive;
    }
    const Drive& drive = dos.drives[drive_number];
    const std::vector<PathComp>& comps = dir.empty() ? drive.cwd : resolved.comps;
    const std::string& host_dir = dir.empty() ? drive.cwd_host : resolved.host;
    // Listing always reads the directory afresh: a file made a moment ago must show.
    std::shared_ptr<DirTable> table = read_table(host_dir);
    if (!table) return -1;
    remember_table(host_dir, table);
    auto* s = new DosFindState;
    s->table = table;
    s->with_dots = !comps.empty();
    // Only full records stat the directory, its parent and its entries.
    if (!names_only) {
        s->host_dir = host_dir;
        if (s->with_dots) s->parent_dir = host_join(drive.root, comps, comps.size() - 1);
    }
    s->names_only = names_only;
    s->mask = attr_mask;
    fcb_form(upper_sjis(name).c_str(), true, s->pattern);
    s->matches_all = std::memcmp(s->pattern, "???????????", 11) == 0;
    s->position = 0;
    find->state = s;
    return find_advance(find) == 0 ? 0 : 1;
}

}  // namespace

int dos_find_first(const char* pattern, uint8_t attr_mask, DosFind* find) {
    return find_start(pattern, attr_mask, find, false) == 0 ? 0 : -1;
}

int dos_find_first_names(const char* pattern, uint8_t attr_mask, DosFind* find) {
    return find_start(pattern, attr_mask, find, true) == 0 ? 0 : -1;
}

int dos_find_next(DosFind* find) { return find_advance(find); }

void dos_find_close(DosFind* find) {
    delete find->state;
    find->state = nullptr;
}

int dos_name_matches(const char* pattern, const char* name) {
    char p[11], n[11];
    fcb_form(upper_sjis(pattern).c_str(), true, p);
    fcb_form(upper_sjis(name).c_str(), false, n);
    return fcb_matches(p, n) ? 1 : 0;
}

unsigned long long dos_entry_stat_count() { return entry_stats.load(); }

// ---------------------------------------------------------------------------------
// Listings for the tree walk: read from a descriptor, kept out of the table cache.

struct DosListing {
    DirTable table;
};

DosListing* dos_listing_new() { return new DosListing; }

void dos_listing_free(DosListing* listing) { delete listing; }

void dos_listing_read(DosListing* listing, int dir_fd) { fill_table(dir_fd, &listing->table); }

void dos_listing_clear(DosListing* listing) {
    if (listing->table.entries.size() > NAMING_KEPT_ENTRIES) listing->table = DirTable{};
}

size_t dos_listing_size(const DosListing* listing) { return listing->table.entries.size(); }

void dos_listing_entry(const DosListing* listing, size_t index, DosListingEntry* out) {
    const HostEntry& e = listing->table.entries[index];
    out->host = e.host;
    out->dos = e.dos;
    out->is_dir = e.kind == KIND_DIR;
    out->hidden = e.hidden != 0;
    out->is_link = e.has_stat == STAT_LINK;
    out->kind_unknown = e.has_stat == STAT_UNKNOWN_KIND;
    out->mode = e.has_stat ? listing->table.stats[e.stat_index].mode : 0;
    out->ino = e.kind == KIND_DIR && !e.has_stat ? listing->table.dir_inos[e.stat_index] : 0;
}

// ---------------------------------------------------------------------------------
// Drives

void dos_init() {
    dos = DosState{};
    table_cache.clear();
    dos.ready = true;
    dos.euid = geteuid();
    int count = getgroups(0, nullptr);
    if (count > 0) {
        dos.groups.resize(static_cast<size_t>(count));
        count = getgroups(count, dos.groups.data());
        dos.groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    }
    dos.groups.push_back(getegid());
    const char* spec = getenv("K8_DRIVES");
    std::string text = spec && *spec ? spec : "C=/";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        if (!entry.empty()) read_drive_entry(entry);
        start = end + 1;
    }
    bool any = false;
    for (const Drive& d : dos.drives) any = any || d.mapped;
    if (!any) read_drive_entry("C=/");
    char here[PATH_MAX];
    std::string rest;
    int start_drive = getcwd(here, sizeof here) ? drive_of_host_path(here, &rest) : -1;
    if (start_drive >= 0) {
        dos.current = start_drive;
        Drive& drive = dos.drives[start_drive];
        drive.cwd = host_rest_to_comps(drive.root, rest);
        drive.cwd_host = host_join(drive.root, drive.cwd, drive.cwd.size());
    } else {
        for (int d = 0; d < 26; ++d) {
            if (dos.drives[d].mapped) {
                dos.current = d;
                break;
            }
        }
    }
}

int dos_get_drive() {
    ensure_init();
    return dos.current;
}

void dos_set_drive(int drive) {
    ensure_init();
    if (drive >= 0 && drive < 26 && dos.drives[drive].mapped) dos.current = drive;
}

int dos_drive_mapped(int drive) {
    ensure_init();
    return drive >= 0 && drive < 26 && dos.drives[drive].mapped ? 1 : 0;
}

int dos_get_cwd(int drive_1based, char* out, size_t out_size) {
    ensure_init();
    int drive = drive_1based == 0 ? dos.current : drive_1based - 1;
    if (drive < 0 || drive > 25 || !dos.drives[drive].mapped) return -1;
    std::string text = dos_cwd_text(dos.drives[drive]);
    if (text.size() + 1 > out_size) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

int dos_chdir(const char* path) {
    if (!path || !*path) return -1;
    if (!resolve(path, &resolved)) return -1;
    if (!resolved.last_is_real_dir && !is_host_dir(resolved.host)) return -1;
    // The old components go back to the scratch, whose strings the next call reuses.
    Drive& drive = dos.drives[resolved.drive];
    std::swap(drive.cwd, resolved.comps);
    std::swap(drive.cwd_host, resolved.host);
    return 0;
}

int dos_to_host_path(const char* dos_path, char* out, size_t out_size) {
    if (!dos_path) return -1;
    if (!resolve(dos_path, &resolved)) return -1;
    const std::string& host = resolved.host;
    if (host.size() + 1 > out_size) return -1;
    std::memcpy(out, host.c_str(), host.size() + 1);
    return 0;
}

// ---------------------------------------------------------------------------------
// Environment

namespace {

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

}  // namespace

const char* dos_getenv(const char* name) {
    ensure_init();
    if (!name) return nullptr;
    const char* value = getenv(name);
    // MS-DOS always has an interpreter; one set to nothing stays nothing.
    if (!value && std::strcmp(name, "COMSPEC") == 0) return "/bin/sh";
    if (!value || std::strcmp(name, "PATH") != 0 || std::strchr(value, ';')) return value;
    // Earlier results stay valid for callers that still hold them.
    static std::list<std::pair<std::string, std::string>> converted;
    if (!converted.empty() && converted.back().first == value) return converted.back().second.c_str();
    std::string dos_path;
    std::string host = value;
    size_t start = 0;
    while (start <= host.size()) {
        size_t end = host.find(':', start);
        if (end == std::string::npos) end = host.size();
        std::string dir = host.substr(start, end - start);
        start = end + 1;
        // Relative entries name no fixed directory and would mean something else from
        // every current directory: they are left out, as are directories on no drive.
        if (dir.empty() || dir[0] != '/') continue;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::string d = host_dir_to_dos(dir);
        if (d.empty()) continue;
        if (!dos_path.empty()) dos_path += ';';
        dos_path += d;
    }
    converted.emplace_back(host, dos_path);
    return converted.back().second.c_str();
}

// ---------------------------------------------------------------------------------
// Commands

int dos_run_command(const char* command) {
    ensure_init();
    const char* comspec = dos_getenv("COMSPEC");
    if (!comspec || !*comspec || !command) return -1;
    // DOS path words become quoted host paths, so host programs can open them.
    std::string line = dos_command_line_for_host(command);
    const char* slash = std::strrchr(comspec, '/');
    std::string arg0 = slash ? slash + 1 : comspec;
    // An empty command line starts the interpreter on its own, waiting for the user
    // until it is left; "-c" with nothing would return at once.
    const bool interactive = line.find_first_not_of(" \t") == std::string::npos;
    char* with_line[] = {arg0.data(), const_cast<char*>("-c"), line.data(), nullptr};
    char* alone[] = {arg0.data(), nullptr};
    HostRun run;
    run.path = comspec;
    run.argv = interactive ? alone : with_line;
    run.dir = dos.drives[dos.current].cwd_host.c_str();
    // The command's output stays readable until the shell draws its screen again.
    display_lend();
    return host_run(run);
}

// ---------------------------------------------------------------------------------
// Free space

namespace {

constexpr long long FREE_CAP = 0x7FFF8000LL;  // 65535 clusters x 64 sectors x 512 bytes

// Sectors as clusters: exact whenever some cluster size divides them into at most
// 65535 clusters (the smallest such size), else the smallest power of two that fits.
void sectors_to_clusters(long long sectors, uint16_t* per_cluster, uint16_t* clusters) {
    for (long long spc = 1; spc <= 65535; ++spc) {
        if (sectors % spc == 0 && sectors / spc <= 65535) {
            *per_cluster = static_cast<uint16_t>(spc);
            *clusters = static_cast<uint16_t>(sectors / spc);
            return;
        }
    }
    long long spc = 1;
    while (sectors / spc > 65535) spc *= 2;
    *per_cluster = static_cast<uint16_t>(spc);
    *clusters = static_cast<uint16_t>(sectors / spc);
}

}  // namespace

int dos_free_space(int drive_1based, DosFreeSpace* out) {
    ensure_init();
    int d = drive_1based == 0 ? dos.current : drive_1based - 1;
    if (d < 0 || d > 25 || !dos.drives[d].mapped || !out) return -1;
    const Drive& drive = dos.drives[d];
    long long free_bytes, total_bytes;
    if (drive.free_bytes >= 0) {
        free_bytes = drive.free_bytes;
        total_bytes = drive.free_bytes;
    } else {
        struct statvfs vfs;
        if (statvfs(drive.root.c_str(), &vfs) != 0) return -1;
        unsigned long long unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail);
        unsigned long long blocks = static_cast<unsigned long long>(vfs.f_blocks);
        // Compared before multiplying, so that a huge file system cannot overflow.
        free_bytes = avail > static_cast<unsigned long long>(FREE_CAP) / unit ? FREE_CAP : static_cast<long long>(avail * unit);
        total_bytes = blocks > static_cast<unsigned long long>(FREE_CAP) / unit ? FREE_CAP : static_cast<long long>(blocks * unit);
    }
    free_bytes = std::min(free_bytes, FREE_CAP);
    total_bytes = std::max(std::min(total_bytes, FREE_CAP), free_bytes);
    out->bytes_per_sector = 512;
    sectors_to_clusters(free_bytes / 512, &out->sectors_per_cluster, &out->free_clusters);
    // Both counts are in clusters of the free figure's size.
    long long total = total_bytes / 512 / out->sectors_per_cluster;
    out->total_clusters = static_cast<uint16_t>(std::min(total, 65535LL));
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
