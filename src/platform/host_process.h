// Host processes and files: the one way every program of this system starts a host
// process, and the files and environment of the caller k8, which runs the menu program
// and the batch files it writes on the host itself.
#pragma once

#include <string>

// A host process to run and wait for. While it runs, this program ignores SIGINT and
// SIGQUIT (as system(3) does), so that CTRL+C and CTRL+\ stop the child, which gets
// the default handling of them; a child that a signal ended leaves the terminal's
// modes and foreground group as they were before it started. A signal that ends this
// program while the child runs (SIGTERM, SIGHUP, ...) is passed on to the child (to its
// process group when it has one of its own), which has stop_grace_ms to end before it
// is killed; then the terminal is given back and this program ends as the signal says.
// SIGTSTP is left to the child: when the child stops (CTRL+Z, kill -TSTP), this program
// stops after it and continues it when continued itself, so that the shell's job
// control sees the whole job stopped and `fg` brings it back.
struct HostRun {
    const char* path = nullptr;         // the program file
    char* const* argv = nullptr;        // argv[0] first, ended by nullptr
    const char* dir = nullptr;          // host directory it runs in; nullptr: ours
    bool discard_output = false;        // its standard output goes to /dev/null
    const std::string* input = nullptr; // fed to its standard input through a pipe; nullptr: ours
    int stop_grace_ms = 2000;           // see above
};

// Returns the exit status, 128 + the signal when a signal ended it, 127 (with a line on
// standard error) when the program or its directory cannot be entered, -1 when no
// process can be made.
int host_run(const HostRun& run);

// Runs a program with its arguments (argv[0] is the program's path) and waits for it,
// through host_run; the status as host_run gives it.
int host_run_program(const char* path, char* const argv[]);

// Runs a program in place of this process (argv[0] is its path); returns only when
// it cannot be run, with errno set.
int host_exec(const char* path, char* const argv[]);

// Runs a command line with /bin/sh -c in the host's current directory; with
// discard_output its standard output goes to /dev/null. Exit status as above.
int host_run_shell(const std::string& command_line, bool discard_output);

// The path of an executable on PATH whose file name equals name, ignoring the case of
// ASCII letters (an exact match first). Empty when there is none.
std::string host_find_program(const std::string& name);

// The folder of the running executable, or "" when it cannot be told.
std::string host_self_dir();

int host_chdir(const std::string& host_dir);  // 0, or -1
// An empty or null value removes the variable, as SET NAME= does.
int host_setenv(const char* name, const char* value);  // 0, or -1
const char* host_getenv(const char* name);

int host_file_exists(const std::string& host_path);  // 1 for a regular file (or a link to one)

// Shows text (already in the terminal's codeset) with the user's pager ($PAGER, else
// less or more on a terminal); written straight to standard output otherwise.
void host_show_with_pager(const std::string& text);

// Text for the user on standard error.
void host_error(const std::string& text);

// The end of a program that an allocation failed: "NAME: out of memory" on standard
// error, made without allocating, and exit code 1 (the exit handlers run, so a
// terminal left in the program's modes is given back). The program's screen is to be
// closed before, so that the line is not written onto it.
[[noreturn]] void host_exit_out_of_memory();
