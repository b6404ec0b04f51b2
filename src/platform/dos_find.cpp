// Directory search: find first / find next over a directory table, with the records
// (attributes, time and date, size) DOS gives, and the wildcard matching of 8.3 names.
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/charset.h"
#include "platform/host_session.h"

using namespace dos_internal;

namespace {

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

// A fixed work name kept by the session, asked for without wildcards: its one record,
// from the session's entry. 0 found, 1 not there, -1 not such a name.
int find_in_session(const char* pattern, const std::string& name, DosFind* find) {
    if (name.find_first_of("*?") != std::string::npos || !host_session_keeps(upper_sjis(name))) return -1;
    if (!resolve(pattern, &resolved) || !resolved.in_session) return -1;
    struct stat st;
    ++entry_stats;
    if (stat(resolved.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    DosFindRecord& r = find->record;
    r.attr = DOS_ATTR_ARCHIVE;
    pack_time(st.st_mtim.tv_sec, &r.time, &r.date);
    r.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    std::strcpy(r.name, resolved.comps.back().dos.c_str());
    return 0;
}

// Opens a search. 0 with the first match, 1 when nothing matches, -1 when the directory
// cannot be read.
int find_start(const char* pattern, uint8_t attr_mask, DosFind* find, bool names_only) {
    find->state = nullptr;
    find->record = DosFindRecord{};
    std::string dir, name;
    split_pattern(pattern, &dir, &name);
    if (name.empty()) return -1;
    if (int found = find_in_session(pattern, name, find); found >= 0) return found;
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
