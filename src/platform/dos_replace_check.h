// Whether a file written beside its target (dos_replace_begin) will be able to take
// the target's place, asked before the writing starts so that a program can report a
// file it cannot create at once rather than when it is done.
#pragma once

// 0 when a file may be put in place of path (none there yet, or one that may be
// replaced), -1 when the rename would fail: a directory stands there, or the file is
// another user's in a sticky directory.
int dos_replace_possible(const char* path);
