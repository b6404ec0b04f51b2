// Where the output and error messages of a batch built-in go for one line: the
// console, nowhere (NUL) or the files of its redirections.
#pragma once

#include <string>

#include "caller/batch_runner.h"

// A message of the runner's own (Shift-JIS), one line on the console.
void say(const std::string& sjis_text);

struct Sink {
    bool discard = false;
    int fd = -1;  // a file of a redirection; -1 for the console
};

struct LineOutput {
    Sink out, err;
};

// Opens the files of a line's redirections. A redirection with no name, or a file that
// cannot be made, is reported as COMMAND.COM reports it, and false says the line is not
// to run.
bool open_line_output(const BatchLine& line, LineOutput* output);
void close_line_output(LineOutput* output);
// Text with "\n" line ends: to a file as DOS writes it (CR LF, Shift-JIS), to the
// console converted for the terminal.
void put_text(const Sink& sink, const std::string& text);
// Bytes as they are (TYPE): a file gets them unchanged, the console converts them.
void put_bytes(const Sink& sink, const std::string& bytes);
