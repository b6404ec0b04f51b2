// The file selector: a framed text window with a path line and pattern at the top, the
// matching files and then the subdirectories in columns of names, an information line
// for the entry under the bar and scroll marks at the bottom. The user picks a file,
// walks into subdirectories or up through the parent entry, or types a new path.
#pragma once

#include <cstdint>

#include "screen/popup_window.h"

constexpr int MAX_FILE_ENTRIES = 512;
constexpr int SELECTOR_PATH_MAX = 63;       // bytes of path and pattern
constexpr int SELECTOR_PATH_EDIT = 60;      // bytes the path line edits
constexpr int SELECTOR_PATTERN_MAX = 14;    // bytes of the last path component
constexpr int SELECTOR_DIRECTORY_SIZE = 64; // the caller's directory text
constexpr int NAME_CELL_WIDTH = 13;         // 12 for the name, 1 blank

// Results of pick_from_list besides a directory index.
constexpr int PICK_DONE = -1;    // mark limit reached, or TAB
constexpr int PICK_ESCAPE = -2;

// One directory entry as the directory search gives it. A subdirectory's name gets a
// backslash appended, so the name holds 12 characters, the backslash and the zero.
struct FileEntry {
    uint8_t attr;
    uint16_t time;   // hour << 11 | minute << 5 | second / 2
    uint16_t date;   // (year - 1980) << 9 | month << 5 | day
    uint32_t size;
    char name[14];
};

struct SelectorState {
    int is_open;
    int left, right;
    int columns;
    int top, bottom;        // frame rows; names on top + 1 to bottom - 1
    int path_row;           // top with 4 columns or more, else top - 1
    int page_last;          // visible name cells - 1
    char path[SELECTOR_PATH_MAX + 1];
    char directory[SELECTOR_PATH_MAX + 1];     // keeps its final separator
    char pattern[SELECTOR_PATTERN_MAX + 1];
    FileEntry* entries;     // MAX_FILE_ENTRIES, while open
    int last_index;         // -1 when the listing is empty
    int files_last;         // entries after it are directories
    uint8_t* marks;         // one per entry, while open
    int mark_count;
    int first_visible;
    int cursor_cell;        // 0 to page_last, row by row; kept between uses
    TextWindow window;
};

extern SelectorState selector_state;

// Lets the user choose. chosen receives the marked entries in index order (room for
// the count returned), directory_text (SELECTOR_DIRECTORY_SIZE bytes) the directory
// they were found in. Returns the number chosen (1 here), 0 when the selector could
// not open, -1 when the user cancelled. The DOS key definitions are as before on
// every way out.
int select_file(FileEntry* chosen, const char* start_path, char* directory_text, int left,
                int columns, int top, int bottom);

// 0, or 1 (window), 2 (entries), 3 (marks) with what it had acquired released again.
// Does nothing when already open. A start path longer than SELECTOR_PATH_MAX is cut.
int open_selector(const char* start_path, int left, int columns, int top, int bottom);
void close_selector();
// Lists directory + pattern: plain files first, then subdirectories. Returns last_index.
int read_directory();
// directory and pattern from path, split at the last backslash or colon.
void split_path();
// Returns a directory entry index to enter, PICK_DONE or PICK_ESCAPE.
int pick_from_list(int mark_limit);
// Edits the path line; returns the byte that ended the edit (1Bh for ESC).
int edit_selector_path();

void draw_file_page(int first);
void draw_file_row(int row, int first);
void draw_scroll_marks();
void show_file_info(int entry);
