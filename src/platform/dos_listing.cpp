// Directory tables: the entries of one host directory that DOS shows, read with
// getdents64, given their DOS names (numbered aliases for the names DOS cannot hold)
// and sorted by DOS name; the cache of recent tables that path translation looks names
// up in; and the listings the tree walk reads (dos_listing.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <list>
#include <memory>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_listing.h"

namespace dos_internal {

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
// descriptor stays open. whole_reads: a read that left room for another entry was the
// last, which spares the read that would say so (one call of two in a tree walk).
void fill_table(int fd, DirTable* table, bool whole_reads) {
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
        // An entry takes at most 280 bytes (a 255-byte name and the record's fields).
        if (whole_reads && static_cast<size_t>(got) + 512 <= sizeof buffer) break;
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
    fill_table(fd, table.get(), false);
    close(fd);
    return table;
}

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

}  // namespace dos_internal

using namespace dos_internal;

unsigned long long dos_entry_stat_count() { return entry_stats.load(); }

// ---------------------------------------------------------------------------------
// Listings for the tree walk: read from a descriptor, kept out of the table cache.

struct DosListing {
    DirTable table;
};

DosListing* dos_listing_new() { return new DosListing; }

void dos_listing_free(DosListing* listing) { delete listing; }

void dos_listing_thread_end() { release_name_converters(); }

void dos_listing_read(DosListing* listing, int dir_fd, bool whole_reads) {
    fill_table(dir_fd, &listing->table, whole_reads);
}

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
