// One host directory read and named as find first / find next show it, for the tree
// walk (dos_walk.cpp), which opens the directories itself and reads them on several
// threads. Each thread uses listings of its own; a listing's room is reused from one
// directory to the next.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosListing;

struct DosListingEntry {
    const char* host;  // the host name, NUL-ended
    const char* dos;   // the DOS name (upper-cased Shift-JIS), NUL-ended
    bool is_dir;       // a directory, or a link to one
    bool hidden;       // the host name begins with "."
    bool is_link;      // a symbolic link
    bool kind_unknown; // the host directory did not tell the kind: it may be a link
    uint32_t mode;     // st_mode of the link's target (is_link, kind_unknown), else 0
    uint64_t ino;      // of a directory that is no link: the inode number its host
                       // directory gives it (a mount point's is the one it covers); else 0
};

DosListing* dos_listing_new();
void dos_listing_free(DosListing* listing);
// A thread that has read listings and ends lets go of what it kept for naming.
void dos_listing_thread_end();
// Reads and names the directory open as dir_fd (the descriptor stays open). The entries
// are in the order find next gives them: ascending DOS names; "." and ".." are not
// among them. whole_reads: the directory's file system fills every read as far as the
// room allows (ext4, xfs, tmpfs), so a read that left room was the last one.
void dos_listing_read(DosListing* listing, int dir_fd, bool whole_reads);
// Gives back the room of a large directory once its entries have been used.
void dos_listing_clear(DosListing* listing);
size_t dos_listing_size(const DosListing* listing);
void dos_listing_entry(const DosListing* listing, size_t index, DosListingEntry* out);
