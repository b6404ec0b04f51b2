// What the tree walk (dos_walk.cpp) asks of the host besides the directories themselves:
// the kind of a directory's file system, the mount points below the walk's start, and
// the set of directories (device and inode) a run has entered. Nothing outside
// src/platform/dos_walk*.cpp includes this.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace dos_walk_host {

struct FsKind {
    bool pseudo;  // proc, sysfs, devtmpfs and the like: not walked into
    // The inode number a directory lists a subdirectory by is the one it has: the
    // subdirectory needs no stat of its own (not so on btrfs, whose subvolumes are
    // devices of their own, nor on overlays). These file systems also fill every read
    // of a directory as far as its room allows.
    bool listed_inos_hold;
};

// The file system of the open directory fd, on device dev.
FsKind fs_kind(int fd, dev_t dev);

// Adds to points the mount points below start_host (a host directory), as paths below
// it. False when the mount table or the start's real path could not be read: then
// nothing is known of the mounts.
bool read_mount_points(const std::string& start_host, std::unordered_set<std::string>* points);

// The directories a run has entered: open addressing, at most three quarters full.
struct Identity {
    uint64_t dev, ino;
};

struct IdentitySet {
    std::vector<Identity> slots;
    size_t used = 0;
};

// False when the identity was there already.
bool identity_insert(IdentitySet* set, Identity id);

}  // namespace dos_walk_host
