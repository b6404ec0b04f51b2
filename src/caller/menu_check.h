// k8 --check: the menu data file read exactly as k8menu reads it (the same search, the
// same reading functions and limits), and everything in it that k8menu skips, cuts or
// clips, or that cannot run, one finding a line.
#pragma once

#include <string>
#include <vector>

struct MenuFinding {
    int line;          // the file's line number; 0 for what concerns no single line
    std::string text;  // English; names and texts from the file in Shift-JIS, as the file has them
};

struct MenuCheck {
    bool found;                         // the menu data file was found and opened
    std::string file;                   // the host path read, Shift-JIS (the name looked for when not found)
    std::vector<MenuFinding> findings;  // in line order
};

// Takes the options as k8menu does (VUVIR, then joined_options, the arguments in
// Shift-JIS each followed by a blank), reads the menu data file and checks it. The
// current drive and directories of the virtual DOS are as they were when it returns.
MenuCheck check_menu(const std::string& joined_options);

// check_menu, reported on the console, one "FILE:LINE: text" a finding; 0 when there is
// nothing to report, 1 otherwise (a menu data file that cannot be found included).
int run_menu_check(const std::string& joined_options);

// The message (UTF-8, for standard error) for a menu data file that is found nowhere:
// the name and every place looked in, as host paths where they exist.
std::string menu_not_found_message();
