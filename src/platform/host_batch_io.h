// Host files and the keyboard for k8's batch runner: batch files read whole from one
// open descriptor, the files that DOS redirection writes, and the key PAUSE waits for.
#pragma once

#include <string>

enum HostReadOutcome {
    HOST_READ_DONE,
    HOST_READ_MISSING,  // no such file, or one that cannot be read
    HOST_READ_REFUSED,  // a file that is not trusted (why says why)
};

// Reads a file whole. With trusted it is a batch file (or the finder's list) and must
// pass the trust rule of host_trust.h, judged on the one descriptor the bytes then come
// from, so a file swapped in meanwhile is never read. Without it a link is followed (a
// drive is a view of the host folder). why gets the reason for anything but
// HOST_READ_DONE.
HostReadOutcome host_read_whole_file(const std::string& host_path, bool trusted, std::string* bytes,
                                     std::string* why);

// The file name in the host folder that equals name, the same name first, else one
// that differs only in the case of ASCII letters: a regular file (a link to one
// counts), executable when asked for. "" when there is none.
std::string host_file_in_folder(const std::string& host_dir, const std::string& name, bool executable);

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
