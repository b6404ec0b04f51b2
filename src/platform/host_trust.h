// Trusted files: the one rule that decides whether a batch file (or the finder's list)
// may be read and acted on. A file is trusted when it is a regular file with one link,
// owned by this user or by root (when root runs, by root only), that no other user can
// write, and when no other user can replace it: every folder from the root down to its
// own is owned by this user or root and not writable by other users, unless it has the
// sticky bit. The rule is judged on the open file and on the folders as they are opened,
// so a name swapped meanwhile is never what is read.
#pragma once

#include <string>

enum HostTrust {
    HOST_TRUSTED,    // *fd is the open file, read-only, to be closed by the caller
    HOST_MISSING,    // no such file (why says so)
    HOST_UNTRUSTED,  // why: one line, the reason ("it is owned by another user")
};

// Opens host_path for reading when it is trusted. The folders on the way are followed
// as the path names them, then judged as the real folders they are; the file itself is
// opened without following a link at its name.
HostTrust host_open_trusted(const std::string& host_path, int* fd, std::string* why);

// The same for a file that is only judged: "" when it is trusted, else the reason (a
// missing file's reason too).
std::string host_untrusted_reason(const std::string& host_path);

// The folder rule alone, for a folder this system makes its own files in: "" when the
// folder and every folder above it are trusted, else the reason.
std::string host_untrusted_folder_reason(const std::string& host_dir);

// The finder's list and other files this user's own programs wrote for them: trusted,
// and owned by this user ("" when so, else the reason).
std::string host_unowned_reason(const std::string& host_path);

// Test hook: the user database searched for users whose primary group is a file's
// group (nullptr: the system's).
void host_trust_set_passwd_file(const char* path);
