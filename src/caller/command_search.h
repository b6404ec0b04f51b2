// Command search, as COMMAND.COM searches: a command word without an extension is
// WORD.COM, WORD.EXE, then WORD.BAT in the current folder, then in each folder of PATH,
// where a host program named WORD (any letter case) comes after them. A word with a
// folder in it (C:\BIN\FOO, SUB\B) is looked for there alone, the word itself last (a
// host program under its DOS name, C:\USR\BIN\SH). Names in the current folder are
// DOS names, so a session's own work files (a finder's $$RKAN$$.BAT) are what is found.
#pragma once

#include <string>

enum FoundKind {
    FOUND_NONE,     // nothing: the line goes to the shell as written
    FOUND_BATCH,    // a .BAT: the runner reads it, judging its trust
    FOUND_PROGRAM,  // a host program to run
    FOUND_REFUSED,  // a program in the current folder that is not trusted
};

struct FoundCommand {
    FoundKind kind = FOUND_NONE;
    std::string host;  // the file found, a host path
    std::string why;   // FOUND_REFUSED: the reason, one line
};

// word: the command word of a batch line, Shift-JIS, after %NAME% expansion.
FoundCommand find_command(const std::string& word);
