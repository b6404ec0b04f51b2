// ROKAN, the command finder: looks for a command file (.COM, .EXE, .BAT) in the
// directory tree of one or more drives and writes either a batch file that runs the
// first match or a list of every match for the viewer CAP. The exit code tells the
// calling batch file which of the two to use.
#pragma once

#include <cstdint>

constexpr int FINDER_EXIT_RUN = 77;   // $$RKAN$$.BAT written: run it
constexpr int FINDER_EXIT_LIST = 55;  // list mode over: show $$RKAN$$.CAP
constexpr int FINDER_EXIT_FAIL = 1;   // parameter error, usage, no match, work file not written

constexpr uint16_t SHALLOW_FIRST = 1;  // -M2: breadth first in listing order
constexpr uint16_t SUBTREE_FIRST = 2;  // -M1 and the default: depth first, last listed first

// Buffer sizes, each with its NUL. Longer input is refused with a parameter error
// rather than cut: a cut path or argument would run or write something else.
constexpr int FINDER_DRIVE_LIST_SIZE = 27;   // 26 letters
constexpr int FINDER_OUTPUT_DIR_SIZE = 76;   // 75 characters, the final "\" included
constexpr int FINDER_HOME_DIR_SIZE = 128;
constexpr int FINDER_ARGS_SIZE = 132;        // 131 characters
constexpr int FINDER_COMMAND_SIZE = 130;     // 125 characters, so that ".COM" still fits
constexpr int FINDER_OPTION_TEXT_SIZE = 120; // 119 characters
constexpr int FINDER_DIR_PATH_SIZE = 80;     // 79 characters
constexpr int FINDER_WORK_NAME_SIZE = 88;    // output_dir + "$$RKAN$$.BAT"

struct FinderSettings {
    uint16_t from_root;
    uint16_t drive_mode;
    char drive_list[FINDER_DRIVE_LIST_SIZE];  // the first letter is the drive being searched
    char output_dir[FINDER_OUTPUT_DIR_SIZE];  // empty, or ends with "\"
    // -W with an empty value: the work files go into the home directory (named by
    // their bare names once it is current), where the calling batch looks for them.
    uint16_t work_in_home;
    uint16_t list_mode;
    uint16_t search_order;
    uint16_t quiet;
    uint16_t stay_in_found_dir;
    uint16_t rerun_shell;
    uint16_t list_started;
    uint16_t home_drive;                      // 0 = A
    char home_dir[FINDER_HOME_DIR_SIZE];      // "A:\UTIL\DOC", "A:\"
    uint16_t has_extension;
    char command_args[FINDER_ARGS_SIZE];      // each argument followed by one blank
};

// The one record of the run.
extern FinderSettings finder_settings;

// The operations that end the program return the exit code instead, so that every way
// out frees what the search took; 0 means "go on".

// The whole program; returns its exit code.
int run_finder(int argc, char** argv);
// Upper-cases text in place and sets the fields its options name; returns 0, or the
// exit code when it ended the run (usage, a value too long).
int parse_finder_options(char* text);
int show_usage();
// Puts back the home drive and its directory; returns FINDER_EXIT_FAIL.
int finder_fail();
void put_back_home();
void current_drive_name(char out[3]);
void drop_first_drive();

// The directory search of one drive and the work files.
int start_pending_list(const char* start_name);
int search_drive(const char* command);
int write_match(const char* name);
// Puts the finished list in place of $$RKAN$$.CAP; 0, or the exit code of a failure.
int finish_list();
// For the finder batch (-K8), which shows $$RKAN$$.CAP after every list run: a run that
// found nothing removes the list an earlier run left, so that no old list is shown.
void drop_old_list();
// Abandons an unfinished list and ends the walk (a run that ended during a scan).
void free_pending_list();

// Shift-JIS aware: a second byte 5Ch is not a backslash.
bool ends_with_backslash(const char* text);
