// The tree walk of the command finder over one drive: directories handed out one at a
// time in the finder's order, each with its listing as find first / find next give it
// for "*.*" and the directory attribute (plain files and subdirectories; "." and ".."
// first below the drive's root; hidden and system entries not). Worker threads open,
// read and name the directories that come next while the caller takes them, so the
// order and every listing are the same whatever the number of threads
// (K8_WALK_THREADS: how many read ahead; 0 reads on the caller's thread alone).
//
// A run enters each host directory (device and inode) at most once, whatever leads to
// it; the walk does not descend into a directory that is a symbolic link (the listing
// still shows the link as a directory), nor into a directory on a pseudo file system
// (proc, sysfs, devtmpfs, devpts, cgroup, debugfs and the like) below its start.
#pragma once

#include <cstddef>
#include <cstdint>

enum DosWalkOrder : uint8_t {
    // Depth first: the subdirectories of a directory are taken last listed first, and a
    // whole subtree is finished before its next sibling.
    DOS_WALK_SUBTREE_FIRST,
    // Breadth first in listing order: every directory of one depth before the next.
    DOS_WALK_SHALLOW_FIRST,
};

struct DosWalkEntry {
    char name[13];         // DOS name, Shift-JIS
    uint8_t attr;          // DOS_ATTR_DIRECTORY or DOS_ATTR_ARCHIVE
    uint8_t host_command;  // 1: a regular file named as the walk's host command, any
                           // letter case, that the user may execute
};

struct DosWalkDir {
    const char* path;  // DOS path: "C:\", "C:\USR\BIN"
    const DosWalkEntry* entries;
    size_t count;
};

struct DosWalk;

// A new run: the directories entered by earlier walks may be entered again.
void dos_walk_new_run();
// Starts a walk at start, a DOS directory path, which begins every path handed out.
// A listed subdirectory is walked when its path has fewer than path_size bytes.
// host_command: a name (Shift-JIS, no extension) whose host executables the entries
// mark, or nullptr. nullptr when no memory is left.
DosWalk* dos_walk_begin(const char* start, DosWalkOrder order, size_t path_size, const char* host_command);
// The next directory entered: 1 with *dir (valid until the next call), 0 when the walk
// is over, -1 when no memory was left for its subdirectories (the walk cannot go on).
// A directory that cannot be read is handed out with no entries.
int dos_walk_next(DosWalk* walk, DosWalkDir* dir);
// Makes the directory handed out last the current directory of its drive.
void dos_walk_enter(DosWalk* walk);
// Ends the walk, also before its end: dos_walk_enter, then everything is freed.
void dos_walk_end(DosWalk* walk);
