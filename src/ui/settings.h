// The shell's one record of everything it was told at start-up: options from VUVIR and
// the command line, the settings lines of the menu data file and the start drive and
// directory. Also the records of the menu data file's model, which the record holds or
// refers to, and the shell's exit codes.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Exit codes for the caller batch K8.
constexpr int EXIT_QUIT = 1;        // nothing is to be run
constexpr int EXIT_RUN_BATCH = 99;  // the file at batch_path has been written: run it

// Text fields hold at most 127 bytes plus the terminating zero unless said otherwise.
constexpr int SETTINGS_TEXT_SIZE = 128;
constexpr int HEADER_TEXT_SIZE = 50;      // header_text: at most 49 bytes
constexpr int MENU_TEXT_SIZE = 50;        // item texts and labels: at most 49 bytes
constexpr int MAX_MENU_WIDTH = 49;        // topmenu_width / submenu_width lie in 1..49
constexpr int FUNCTION_KEY_LABEL_COLUMNS = 6;

constexpr int MAX_MENU_LINES = 3500;
constexpr int MAX_TOP_ITEMS = 40;
constexpr int MAX_SUB_ITEMS = 60;
constexpr int MAX_FUNCTION_KEY_ENTRIES = 20;  // f.1-f.10 and SHIFT+f.1-f.10, from the file
constexpr int FUNCTION_KEY_COUNT = 30;        // entries 20-29: CTRL+f.1-f.10, fixed labels
constexpr int MEMO_WINDOW_COUNT = 5;
constexpr int MEMO_MAX_WIDTH = 127;
constexpr int TOOL_COMMAND_COUNT = 6;         // CTRL+f.3 to CTRL+f.8 (letters S to X)

// One stored piece of the menu data file.
struct MenuLine {
    char* text;           // heap copy of the piece as read, line end included until the
                          // menu tables are built from it
    char marker;          // first byte of a marker line, ' ' for a command line
    int16_t line_number;  // 1-based count of every piece read, comments included
};

// One row of the top menu or of the current sub-menu.
struct MenuItem {
    char text[MENU_TEXT_SIZE];  // exactly the menu width, blank-padded or cut by bytes
    int16_t line_index;         // index of the item's own line in the MenuLine table
};

// One entry of the shell's function-key line.
struct FunctionKeyEntry {
    char label[MENU_TEXT_SIZE];  // six columns used; empty = six blanks on screen
    int16_t line_index;          // the entry's own k line; unused for entries 20-29
};

// One memo window; all zero with an empty name until an I to M line sets it.
struct MemoWindow {
    int16_t x, y;      // left column and top row of the frame
    int16_t rows;      // number of text rows
    int16_t width;     // text width in columns
    char file_name[SETTINGS_TEXT_SIZE];
};

struct ShellSettings {
    char menu_file[SETTINGS_TEXT_SIZE];
    char colour_file[SETTINGS_TEXT_SIZE];
    int16_t alternate_markers;
    int16_t quit_without_confirm;
    int16_t click_enabled;
    int16_t topmenu_x, topmenu_y, topmenu_rows, topmenu_width;
    char topmenu_title[SETTINGS_TEXT_SIZE];
    int16_t submenu_x, submenu_y, submenu_rows, submenu_width;
    char submenu_title[SETTINGS_TEXT_SIZE];
    int16_t joke_mode;
    int16_t pause_mode;
    char work_dir[SETTINGS_TEXT_SIZE];
    char header_text[HEADER_TEXT_SIZE];
    char idle_command[SETTINGS_TEXT_SIZE];
    int16_t idle_minutes;
    int16_t idle_enabled;
    MemoWindow memo[MEMO_WINDOW_COUNT];
    int16_t memo_count;  // 0 to 5
    char tool_command[TOOL_COMMAND_COUNT][SETTINGS_TEXT_SIZE];
    char finder_options[SETTINGS_TEXT_SIZE];
    char batch_path[SETTINGS_TEXT_SIZE];
    char start_drive[3];  // drive letter and colon
    // Begins with the backslash. Room for a host directory's DOS form, which can be
    // longer than a DOS directory ever was; cut short, the batch would return elsewhere.
    char start_dir[DOS_MAX_PATH + 1];
    FunctionKeyEntry function_keys[FUNCTION_KEY_COUNT];
};

extern ShellSettings shell_settings;

// Puts every field to its default (the state before init_screen).
void reset_shell_settings();

// Reads the options of one text in the form of the command line (absent: nothing).
// Options are plain substrings of the upper-cased text, so a value may set another
// option too ("-CMY-FILE.COL" also sets the menu data file).
void parse_options(const char* text);

// Copies text into a field of size bytes, cut to fit without splitting a double-byte
// character; never writes past the field.
void copy_text(char* field, int size, const char* text);
