// Host files and the keyboard for k8's batch runner: batch files read whole from one
// open descriptor, the files that DOS redirection writes, and the key PAUSE waits for.
#pragma once

#include <string>

enum HostReadOutcome {
    HOST_READ_DONE,
    HOST_READ_MISSING,  // no such file, or one that cannot be read
    HOST_READ_REFUSED,  // a private file that failed its check (why says which)
};

// Reads a file whole. With private_file it is a file this system writes under a fixed
// name in a work directory that other users may share (K8TEMP.BAT, $$RKAN$$.BAT): it is
// opened once without following a link, and that open file must be a regular file of
// this user, writable by nobody else and with one link; its folder must not be
// writable by other users unless it has the sticky bit. The bytes come from the same
// descriptor that was checked, so a file swapped in meanwhile is never read. Without
// private_file a link is followed (a drive is a view of the host folder). why gets the
// reason for anything but HOST_READ_DONE.
HostReadOutcome host_read_whole_file(const std::string& host_path, bool private_file, std::string* bytes,
                                     std::string* why);

// A file that a redirection (">FILE", ">>FILE") writes: created with the usual mode
// (0666 less the umask), emptied, or with append written at its end. The descriptor,
// or -1.
int host_open_redirect(const std::string& host_path, bool append);
// 0, or -1 when not every byte was written.
int host_write_fd(int fd, const std::string& bytes);
void host_close_fd(int fd);

// PAUSE: waits for one key. On a terminal the key is read without waiting for RETURN
// and without echo, and the rest of a key's sequence (arrow keys send several bytes) is
// taken with it; otherwise one byte of standard input is read (none at its end).
void host_wait_for_key();
// Whether standard input is a terminal (a person there to press a key).
bool host_input_is_terminal();
