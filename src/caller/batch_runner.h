// The batch dialect of the caller k8: what K8MENU and ROKAN write into their batch
// files and what users put into their menus.
#pragma once

#include <string>
#include <vector>

enum BatchVerb {
    BATCH_NOTHING,   // empty line
    BATCH_LABEL,     // :label
    BATCH_DRIVE,     // X:
    BATCH_CD,        // CD [path]
    BATCH_SET,       // SET NAME=value
    BATCH_IF,        // IF [NOT] ERRORLEVEL n command
    BATCH_GOTO,      // GOTO label
    BATCH_ECHO,      // ECHO [text|OFF|ON], ECHO.[text]
    BATCH_REM,       // REM ...
    BATCH_DEL,       // DEL path
    BATCH_PAUSE,     // PAUSE
    BATCH_CLS,       // CLS
    BATCH_TYPE,      // TYPE file
    BATCH_CALL,      // CALL command: a batch file runs and control comes back
    BATCH_K8,        // K8: start the menu again
    BATCH_RUN,       // anything else: a .BAT or a host command
    BATCH_UNKNOWN,   // a form the runner cannot carry out (an IF it does not know)
};

// A redirection of a built-in's output: ">NAME", ">>NAME", "2>NAME", "2>>NAME".
struct BatchRedirection {
    int stream;          // 1 the output, 2 the error messages
    bool append;         // ">>"
    std::string target;  // a DOS file name, or NUL
};

struct BatchLine {
    BatchVerb verb;
    bool quiet;        // "@" before the command: not echoed
    bool negate;       // IF NOT
    bool dotted;       // ECHO.: the text is printed as it is, even empty, ON or OFF
    bool bad_redirection;  // a redirection with no name after it
    int level;         // IF ERRORLEVEL n
    std::string word;  // the command word, label, drive letter or variable name
    // The arguments, the value of SET, the command of IF or CALL, the text of ECHO. A
    // host command keeps its redirections here for the shell; a built-in's are taken
    // out into redirections.
    std::string rest;
    std::vector<BatchRedirection> redirections;
};

// A line after %NAME% expansion, with the bytes that came from variables' values marked:
// they are data to the host shell (dos_command_line_for_host).
struct ExpandedLine {
    std::string text;
    std::vector<bool> data;  // one mark for each byte of text
};

// As COMMAND.COM expands a batch line: %NAME% becomes the variable's value (empty when
// unset; a host value in UTF-8 in its Shift-JIS form), %% a single %, and a % that
// starts no name (one alone, or the last of the line) is dropped.
ExpandedLine expand_line(const std::string& line);
// The text of expand_line.
std::string expand_variables(const std::string& line);

// One line, already expanded, without its line end.
BatchLine parse_batch_line(const std::string& line);

struct BatchRun {
    int errorlevel;
    bool echo;
    // A failure was printed since the last PAUSE (a command that ended non-zero, the
    // finder finding nothing, "Bad command or file name"): its text is still unread.
    bool failed = false;
};

// BATCH_REFUSED: the batch file itself was not trusted (platform/host_trust.h: another
// user's, writable by others, a link, in a folder others can replace it in); nothing of
// it ran, and a line on standard error said why. A batch file it starts that is not
// trusted is refused the same way, and the run goes on as for a missing command.
enum BatchOutcome { BATCH_ENDED, BATCH_START_MENU, BATCH_REFUSED };

// Runs the batch file at a DOS path. A .BAT started from it takes over (as DOS does
// without CALL), one started with CALL comes back; K8 ends the run with
// BATCH_START_MENU. The file is read once, whole, before its first line runs; a NUL
// byte ends its line, and the rest of that line is dropped.
BatchOutcome run_batch_file(const std::string& dos_path, BatchRun* run);
