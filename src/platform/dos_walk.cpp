// The finder's tree walk: directories opened by descriptor and host name (openat on the
// parent), read and named by worker threads ahead of the caller, who takes them in the
// walk's order. Every decision that shapes the output (which directory is entered,
// which comes next) is taken by the caller's thread in that order, so the threads only
// change who reads a directory, never what is handed out. What the host's file systems
// and mount table say, and the set of directories a run entered, are dos_walk_host.cpp's.
#include "platform/dos_walk.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_listing.h"
#include "platform/dos_walk_host.h"

namespace {

// Directories read ahead and not yet taken: enough to keep the workers busy, few enough
// that the listings held stay small. Workers that filled the window start again only
// when it is half empty, so that they do not wake for every directory taken.
constexpr size_t READ_AHEAD_WINDOW = 256;
constexpr size_t READ_AHEAD_RESUME = READ_AHEAD_WINDOW / 2;
// Descriptors kept open for children still to be opened; beyond that a child is opened
// by its path below the start.
constexpr int KEPT_DESCRIPTORS_MAX = 128;
// By default no more threads than this: more read hardly faster (the host's directory
// calls take most of the time), and each keeps some room of its own.
constexpr int WORKERS_DEFAULT_MAX = 2;
constexpr int WORKERS_MAX = 8;

enum NodeState : uint8_t { UNREAD, CLAIMED, READY, CANCELLED };

struct WalkNode {
    WalkNode* parent = nullptr;  // until this one is opened: its descriptor and device
    std::string rel;             // host path below the start; "" for the start
    size_t name_at = 0;          // where the host name begins in rel
    std::string path;            // DOS path
    // The place in the walk's order: per level the child's number, 4 bytes big-endian,
    // so that the order of keys is the order the walk takes the directories in.
    std::string key;
    NodeState state = UNREAD;
    bool in_todo = false;
    bool opened = false;    // needs its parent no more
    bool finished = false;  // taken, or never to be
    bool cancel_asked = false;
    bool no_memory = false;  // a child could not be made
    int refs = 0;           // children not opened yet
    int fd = -1;            // kept while children are opened through it
    uint64_t listed_ino = 0;   // what the parent's listing gives as its inode number
    bool mount_point = false;  // something is mounted here
    // What reading found.
    bool enter = false;
    bool listed_inos_hold = false;  // its file system lists a subdirectory by its own inode
    uint64_t dev = 0, ino = 0;
    std::vector<DosWalkEntry> entries;
    std::vector<WalkNode*> children;  // in listing order
};

dos_walk_host::IdentitySet entered;

}  // namespace

struct DosWalk {
    DosWalkOrder order;
    size_t path_size;
    std::string host_command;  // UTF-8; empty for none
    std::string start_host;
    // Mount points below the start, as paths below it; the file system of any other
    // directory is its parent's.
    bool mounts_known = false;
    std::unordered_set<std::string> mount_points;
    int root_fd = -1;  // the start, for children whose parent's descriptor is closed
    std::mutex lock;
    std::condition_variable work_cv, ready_cv;
    std::vector<WalkNode*> todo;  // for the workers: a heap, the walk's next first
    std::deque<WalkNode*> next;  // the walk's pending directories
    size_t ready = 0;            // read and not taken
    bool window_full = false;    // the workers wait for READ_AHEAD_RESUME
    int idle_workers = 0;
    int kept_fds = 0;
    std::vector<int> to_close;  // closed by the next thread that lets the lock go
    bool stop = false;
    std::vector<std::thread> workers;
    DosListing* listing = nullptr;  // the caller's
    std::vector<int> closing;       // the caller's
    WalkNode* current = nullptr;
    std::string last_path;
};

namespace {

WalkNode* take(std::deque<WalkNode*>* from, DosWalkOrder order) {
    WalkNode* n;
    if (order == DOS_WALK_SUBTREE_FIRST) {
        n = from->back();
        from->pop_back();
    } else {
        n = from->front();
        from->pop_front();
    }
    return n;
}

// True when a comes after b in the walk. Depth first takes a directory before what lies
// below it, and the last listed first: the numbers are stored inverted. Breadth first
// takes every directory of one depth before the next.
bool later(DosWalkOrder order, const WalkNode* a, const WalkNode* b) {
    if (order == DOS_WALK_SHALLOW_FIRST && a->key.size() != b->key.size()) return a->key.size() > b->key.size();
    return a->key > b->key;
}

void push_todo(DosWalk* walk, WalkNode* n) {
    n->in_todo = true;
    walk->todo.push_back(n);
    DosWalkOrder order = walk->order;
    std::push_heap(walk->todo.begin(), walk->todo.end(),
                   [order](const WalkNode* a, const WalkNode* b) { return later(order, a, b); });
}

WalkNode* pop_todo(DosWalk* walk) {
    DosWalkOrder order = walk->order;
    std::pop_heap(walk->todo.begin(), walk->todo.end(),
                  [order](const WalkNode* a, const WalkNode* b) { return later(order, a, b); });
    WalkNode* n = walk->todo.back();
    walk->todo.pop_back();
    n->in_todo = false;
    return n;
}

void append_number(std::string* key, uint32_t number) {
    for (int shift = 24; shift >= 0; shift -= 8) key->push_back(static_cast<char>(number >> shift & 0xFF));
}

// The functions below up to read_node are called with the walk's lock held.

void close_kept(DosWalk* walk, WalkNode* n) {
    if (n->fd < 0) return;
    walk->to_close.push_back(n->fd);
    n->fd = -1;
    --walk->kept_fds;
}

void maybe_free(DosWalk* walk, WalkNode* n);

void release_parent(DosWalk* walk, WalkNode* n) {
    if (n->opened) return;
    n->opened = true;
    WalkNode* p = n->parent;
    n->parent = nullptr;
    if (p && --p->refs == 0) {
        close_kept(walk, p);
        maybe_free(walk, p);
    }
}

void maybe_free(DosWalk* walk, WalkNode* n) {
    if (!n->finished || n->in_todo || n->refs > 0 || n->state == CLAIMED) return;
    close_kept(walk, n);
    release_parent(walk, n);
    delete n;
}

// A directory the walk will not enter after all, and everything read below it.
void cancel(DosWalk* walk, WalkNode* n) {
    switch (n->state) {
    case UNREAD:
        n->state = CANCELLED;
        n->finished = true;
        release_parent(walk, n);
        maybe_free(walk, n);
        break;
    case CLAIMED:
        n->cancel_asked = true;
        break;
    case READY:
        for (WalkNode* c : n->children) cancel(walk, c);
        n->children.clear();
        if (!n->finished) {
            n->finished = true;
            --walk->ready;
        }
        maybe_free(walk, n);
        break;
    case CANCELLED:
        break;
    }
}

bool same_ascii_name(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return a[i] == '\0' && i == b.size();
}

// Shift-JIS aware: the second byte of a double-byte character may be 5Ch.
bool ends_with_backslash(const std::string& text) {
    bool last = false;
    for (size_t i = 0; i < text.size(); ++i) {
        last = text[i] == '\\';
        if (is_sjis_lead(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) ++i;
    }
    return last;
}

bool is_drive_root(const std::string& path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

// Opens, reads and names one claimed directory, then hands the result over. Called with
// the lock held, which is let go meanwhile: one taking of the lock for each directory.
void read_node(DosWalk* walk, WalkNode* n, DosListing* listing, std::unique_lock<std::mutex>& lk,
               std::vector<int>* closing) {
    closing->swap(walk->to_close);
    lk.unlock();
    for (int fd : *closing) close(fd);
    closing->clear();
    WalkNode* p = n->parent;
    // The parent's descriptor stays open while this node is not opened.
    int base = p == nullptr ? AT_FDCWD : p->fd >= 0 ? p->fd : walk->root_fd;
    const char* name = p == nullptr ? walk->start_host.c_str() : p->fd >= 0 ? n->rel.c_str() + n->name_at : n->rel.c_str();
    // A link is never walked into, except the start itself.
    int no_follow = p == nullptr ? 0 : O_NOFOLLOW;
    int fd = openat(base, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
    bool readable = fd >= 0;
    // A directory that cannot be read is still entered (and shows nothing).
    if (!readable && errno == EACCES) fd = openat(base, name, O_PATH | O_DIRECTORY | O_CLOEXEC | no_follow);
    bool enter = false, listed_inos_hold = false;
    uint64_t dev = 0, ino = 0;
    struct stat st;
    if (fd >= 0 && p && p->listed_inos_hold && !n->mount_point && n->listed_ino != 0 && walk->mounts_known) {
        // On its parent's file system, as its parent lists it.
        enter = true;
        dev = p->dev;
        ino = n->listed_ino;
        listed_inos_hold = true;
    } else if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        dev = static_cast<uint64_t>(st.st_dev);
        ino = static_cast<uint64_t>(st.st_ino);
        if (p && dev == p->dev) {
            enter = true;
            listed_inos_hold = p->listed_inos_hold;
        } else {
            dos_walk_host::FsKind kind = dos_walk_host::fs_kind(fd, st.st_dev);
            enter = p == nullptr || !kind.pseudo;
            listed_inos_hold = kind.listed_inos_hold;
        }
    }
    std::vector<DosWalkEntry> entries;
    std::vector<WalkNode*> children;
    bool no_memory = false;
    if (enter && readable) {
        if (p == nullptr) walk->root_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        dos_listing_read(listing, fd, listed_inos_hold);
        size_t count = dos_listing_size(listing);
        entries.reserve(count + 2);
        if (!is_drive_root(n->path)) {
            entries.push_back({".", DOS_ATTR_DIRECTORY, 0});
            entries.push_back({"..", DOS_ATTR_DIRECTORY, 0});
        }
        const char* separator = ends_with_backslash(n->path) ? "" : "\\";
        for (size_t i = 0; i < count; ++i) {
            DosListingEntry e;
            dos_listing_entry(listing, i, &e);
            if (e.hidden) continue;
            DosWalkEntry w{};
            std::memcpy(w.name, e.dos, std::strlen(e.dos) + 1);
            w.attr = e.is_dir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
            if (!e.is_dir && !walk->host_command.empty() && same_ascii_name(e.host, walk->host_command) &&
                (e.is_link || e.kind_unknown ? S_ISREG(e.mode) : true) &&
                faccessat(fd, e.host, X_OK, AT_EACCESS) == 0)
                w.host_command = 1;
            entries.push_back(w);
            if (!e.is_dir || e.is_link) continue;
            // A name that does not fit is not walked: cut, it would name another one.
            if (n->path.size() + std::strlen(separator) + std::strlen(e.dos) >= walk->path_size) continue;
            WalkNode* c = new (std::nothrow) WalkNode;
            if (c == nullptr) {
                no_memory = true;
                break;
            }
            c->parent = n;
            c->listed_ino = e.ino;
            c->path = n->path + separator + e.dos;
            c->key = n->key;
            uint32_t number = static_cast<uint32_t>(children.size());
            append_number(&c->key, walk->order == DOS_WALK_SUBTREE_FIRST ? ~number : number);
            if (n->rel.empty()) {
                c->rel = e.host;
            } else {
                c->rel = n->rel + "/" + e.host;
                c->name_at = n->rel.size() + 1;
            }
            c->mount_point = !walk->mount_points.empty() && walk->mount_points.count(c->rel) > 0;
            children.push_back(c);
        }
        dos_listing_clear(listing);
    }

    if (children.empty() && fd >= 0) {
        close(fd);
        fd = -1;
    }
    lk.lock();
    release_parent(walk, n);
    if (n->cancel_asked) {
        for (WalkNode* c : children) delete c;
        if (fd >= 0) walk->to_close.push_back(fd);
        n->state = CANCELLED;
        n->finished = true;
        maybe_free(walk, n);
        return;
    }
    n->enter = enter;
    n->no_memory = no_memory;
    n->dev = dev;
    n->ino = ino;
    n->listed_inos_hold = listed_inos_hold;
    n->entries.swap(entries);
    n->children.swap(children);
    n->refs = static_cast<int>(n->children.size());
    if (!walk->workers.empty()) {
        for (WalkNode* c : n->children) push_todo(walk, c);
    }
    if (fd >= 0 && n->refs > 0 && walk->kept_fds < KEPT_DESCRIPTORS_MAX) {
        n->fd = fd;
        ++walk->kept_fds;
    } else if (fd >= 0) {
        walk->to_close.push_back(fd);
    }
    n->state = READY;
    ++walk->ready;
    walk->ready_cv.notify_one();
    // One idle worker woken for each directory there is to read, no more.
    int wake = walk->window_full ? 0 : std::min(walk->idle_workers, n->refs);
    for (; wake > 0; --wake) walk->work_cv.notify_one();
}

void work(DosWalk* walk) {
    DosListing* listing = dos_listing_new();
    std::vector<int> closing;
    std::unique_lock<std::mutex> lk(walk->lock);
    while (true) {
        if (walk->ready >= READ_AHEAD_WINDOW) walk->window_full = true;
        while (!walk->stop && (walk->todo.empty() || walk->window_full)) {
            ++walk->idle_workers;
            walk->work_cv.wait(lk);
            --walk->idle_workers;
        }
        if (walk->stop) break;
        WalkNode* n = pop_todo(walk);
        if (n->state != UNREAD) {
            maybe_free(walk, n);
            continue;
        }
        n->state = CLAIMED;
        read_node(walk, n, listing, lk, &closing);
    }
    lk.unlock();
    dos_listing_free(listing);
    dos_listing_thread_end();
}

int worker_count() {
    if (const char* text = std::getenv("K8_WALK_THREADS")) {
        char* end;
        long n = std::strtol(text, &end, 10);
        if (*text != '\0' && *end == '\0' && n >= 0) return n > WORKERS_MAX ? WORKERS_MAX : static_cast<int>(n);
    }
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 0;
    int count = CPU_COUNT(&cpus);
    // On one processor there is nothing to read ahead with.
    if (count < 2) return 0;
    return count > WORKERS_DEFAULT_MAX ? WORKERS_DEFAULT_MAX : count;
}

void finish_current(DosWalk* walk) {
    WalkNode* n = walk->current;
    if (!n) return;
    walk->current = nullptr;
    std::vector<DosWalkEntry>().swap(n->entries);
    n->children.clear();
    n->finished = true;
    maybe_free(walk, n);
}

}  // namespace

void dos_walk_new_run() { entered = dos_walk_host::IdentitySet{}; }

DosWalk* dos_walk_begin(const char* start, DosWalkOrder order, size_t path_size, const char* host_command) {
    // Large blocks (the naming of a directory of thousands of entries) go back to the
    // host when freed instead of staying in the heap of the thread that read it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    DosWalk* walk = new (std::nothrow) DosWalk;
    if (walk == nullptr) return nullptr;
    walk->order = order;
    walk->path_size = path_size;
    if (host_command && *host_command) walk->host_command = sjis_to_utf8(host_command);
    walk->listing = dos_listing_new();
    // A start on no drive, or one that names nothing on the host, is not entered.
    char host[PATH_MAX];
    if (dos_to_host_path(start, host, sizeof host) != 0) return walk;
    walk->start_host = host;
    walk->mounts_known = dos_walk_host::read_mount_points(walk->start_host, &walk->mount_points);
    WalkNode* n = new (std::nothrow) WalkNode;
    if (n == nullptr) {
        dos_walk_end(walk);
        return nullptr;
    }
    n->path = start;
    n->opened = true;
    walk->next.push_back(n);
    for (int i = worker_count(); i > 0; --i) {
        try {
            walk->workers.emplace_back(work, walk);
        } catch (const std::system_error&) {
            break;  // fewer threads read ahead, or none
        }
    }
    return walk;
}

int dos_walk_next(DosWalk* walk, DosWalkDir* dir) {
    std::unique_lock<std::mutex> lk(walk->lock);
    finish_current(walk);
    while (!walk->next.empty()) {
        WalkNode* n = take(&walk->next, walk->order);
        if (n->state == UNREAD) {
            n->state = CLAIMED;
            read_node(walk, n, walk->listing, lk, &walk->closing);
        }
        // While another thread reads it, this one reads what comes after rather than
        // sleep: waking up costs more than a directory takes.
        while (n->state == CLAIMED) {
            if (walk->todo.empty()) {
                walk->ready_cv.wait(lk);
                continue;
            }
            WalkNode* m = pop_todo(walk);
            if (m->state != UNREAD) {
                maybe_free(walk, m);
                continue;
            }
            m->state = CLAIMED;
            read_node(walk, m, walk->listing, lk, &walk->closing);
        }
        if (--walk->ready <= READ_AHEAD_RESUME && walk->window_full) {
            walk->window_full = false;
            walk->work_cv.notify_all();
        }
        if (n->no_memory) {
            // Freed with the walk.
            for (WalkNode* c : n->children) walk->next.push_back(c);
            walk->current = n;
            return -1;
        }
        if (!n->enter || !dos_walk_host::identity_insert(&entered, {n->dev, n->ino})) {
            for (WalkNode* c : n->children) cancel(walk, c);
            n->children.clear();
            n->finished = true;
            maybe_free(walk, n);
            continue;
        }
        for (WalkNode* c : n->children) walk->next.push_back(c);
        walk->current = n;
        walk->last_path = n->path;
        dir->path = n->path.c_str();
        dir->entries = n->entries.data();
        dir->count = n->entries.size();
        return 1;
    }
    return 0;
}

void dos_walk_enter(DosWalk* walk) {
    if (!walk->last_path.empty()) dos_chdir(walk->last_path.c_str());
}

void dos_walk_end(DosWalk* walk) {
    dos_walk_enter(walk);
    {
        std::lock_guard<std::mutex> lk(walk->lock);
        walk->stop = true;
    }
    walk->work_cv.notify_all();
    for (std::thread& t : walk->workers) t.join();
    walk->workers.clear();
    // Nothing is being read now: whatever is left is cancelled and freed.
    finish_current(walk);
    for (WalkNode* n : walk->next) cancel(walk, n);
    walk->next.clear();
    for (WalkNode* n : walk->todo) {
        n->in_todo = false;
        if (n->state == UNREAD) cancel(walk, n);
        else maybe_free(walk, n);
    }
    walk->todo.clear();
    for (int fd : walk->to_close) close(fd);
    if (walk->root_fd >= 0) close(walk->root_fd);
    dos_listing_free(walk->listing);
    delete walk;
}
