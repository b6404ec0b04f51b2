// --help and --version, which each program answers as the host's programs do. They are
// compared as whole arguments before the program's own option parsing, which finds its
// options as substrings of the argument text and would read "--version" as others.
#pragma once

// Looks at the leading arguments that begin with '-' (what follows is a command and its
// own arguments). For --help prints help, for --version "program VERSION", each to
// standard output, and returns 0, the exit code; returns -1 when neither was given.
int host_answer_help_or_version(int argc, char** argv, const char* program, const char* help);

// "program VERSION" of this build.
const char* host_version_line(const char* program);
