// The batch dialect of the caller k8: what K8MENU and ROKAN write into their batch
// files and what users put into their menus.
#pragma once

#include <string>

enum BatchVerb {
    BATCH_NOTHING,   // empty line
    BATCH_LABEL,     // :label
    BATCH_DRIVE,     // X:
    BATCH_CD,        // CD [path]
    BATCH_SET,       // SET NAME=value
    BATCH_IF,        // IF [NOT] ERRORLEVEL n command
    BATCH_GOTO,      // GOTO label
    BATCH_ECHO,      // ECHO [text|OFF|ON]
    BATCH_REM,       // REM ...
    BATCH_DEL,       // DEL path
    BATCH_K8,        // K8: start the menu again
    BATCH_RUN,       // anything else: a .BAT or a host command
    BATCH_UNKNOWN,   // a form the runner cannot carry out (an IF it does not know)
};

struct BatchLine {
    BatchVerb verb;
    bool quiet;        // "@" before the command: not echoed
    bool to_nul;       // ">NUL": standard output discarded
    bool negate;       // IF NOT
    int level;         // IF ERRORLEVEL n
    std::string word;  // the command word, label, drive letter or variable name
    std::string rest;  // the arguments, the value of SET, the command of IF
};

// %NAME% becomes the variable's value (empty when unset), %% a single %.
std::string expand_variables(const std::string& line);

// One line, already expanded, without its line end.
BatchLine parse_batch_line(const std::string& line);

struct BatchRun {
    int errorlevel;
    bool echo;
};

// BATCH_REFUSED: a batch file with one of the fixed names this system writes
// (K8TEMP.BAT, $$RKAN$$.BAT) was owned or writable by another user; the run stopped
// there with a message on standard error.
enum BatchOutcome { BATCH_ENDED, BATCH_START_MENU, BATCH_REFUSED };

// Runs the batch file at a DOS path. A .BAT started from it takes over (as DOS does
// without CALL); K8 ends the run with BATCH_START_MENU.
BatchOutcome run_batch_file(const std::string& dos_path, BatchRun* run);
