/*
 * Lets the user pick a file from a directory listing, walking through directories or typing a
 * path. The window, path, entry table and marks live in the one selector_state, so a single
 * selector can be open at a time. select_file drives it: it opens the window, has read_directory
 * fill the table, then alternates between pick_from_list and edit_selector_path until an entry is
 * marked or the path line is left with ESC. The path is a directory followed by a search pattern;
 * change_directory only edits that text, so read_directory must follow it before the list is
 * drawn.
 */
#include "filesel/file_selector.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/line_input.h"
#include "screen/text_screen.h"

SelectorState selector_state = {};

namespace {

constexpr TextColour COLOUR_LIST = 7;
constexpr TextColour COLOUR_FRAME = 0x25;  // frame, "PATH=", info line, scroll marks
constexpr TextColour COLOUR_PATH = 0x27;
constexpr TextColour COLOUR_BAR = 0x26;    // the bar; also a marked entry off the bar
constexpr TextColour COLOUR_BAR_MARKED = 0x21;
constexpr int NAME_WIDTH = 12;
constexpr uint8_t KEY_RETURN = 0x0D, KEY_TAB = 0x09, KEY_ESC = 0x1B;
constexpr uint8_t KEY_CTRL_W = 0x17, KEY_CTRL_Z = 0x1A;

SelectorState& s = selector_state;

// Index of the last separator before end: a backslash, or a colon too when colons
// count. Trail bytes of double-byte characters (5Ch is one) are not separators.
int last_separator(const char* text, int end, bool colons) {
    // Stays -1 when there is no separator, so the result plus 1 is the start of the last component
    // either way: 5 in "A:\X\*.*", 0 in "*.*".
    int found = -1;
    for (int i = 0; i < end; ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (is_sjis_lead(b) && i + 1 < end) {
            ++i;
            continue;
        }
        if (b == '\\' || (colons && b == ':')) found = i;
    }
    return found;
}

int first_colon(const char* text) {
    const int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (is_sjis_lead(b) && i + 1 < n) {
            ++i;
            continue;
        }
        if (b == ':') return i;
    }
    return -1;
}

// Copies at most limit bytes of text, never splitting a double-byte character.
void copy_cut(char* out, const char* text, int limit) {
    // out needs limit + 1 bytes. With limit 3, two double-byte characters yield only the first, as
    // the second would end at byte 4.
    int n = 0;
    while (text[n] != '\0' && n < limit) {
        const bool lead = is_sjis_lead(static_cast<uint8_t>(text[n])) && text[n + 1] != '\0';
        if (lead && n + 2 > limit) break;
        n += lead ? 2 : 1;
    }
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
}

// The ASCII letters folded to upper case, nothing else.
bool same_path(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

void ring_bell() { put_char(0x07); }

void draw_path_line() {
    printf_at_colour(s.left + 6, s.path_row, COLOUR_PATH, "%s", s.path);
    const int blanks = s.right - s.left - 13 - static_cast<int>(std::strlen(s.path));
    if (blanks > 0) {
        set_colour(COLOUR_FRAME);
        put_spaces(blanks);
    }
}

// Cells are numbered along the rows from 0: with 5 columns, cell 7 is in the second row (7 / 5 =
// 1) and the third column (7 % 5 = 2).
int cell_column(int cell) { return s.left + 2 + (cell % s.columns) * NAME_CELL_WIDTH; }
int cell_row(int cell) { return s.top + 1 + cell / s.columns; }

bool is_marked(int entry) { return s.marks[entry] != 0; }

// Keeps mark_count equal to the number of marks set; pick_from_list ends on it and select_file
// returns it.
void toggle_mark(int entry) {
    s.marks[entry] = !s.marks[entry];
    s.mark_count += s.marks[entry] ? 1 : -1;
}

void colour_cell(int cell, TextColour colour) {
    colour_rect(cell_column(cell), cell_row(cell), cell_column(cell) + NAME_WIDTH - 1, cell_row(cell), colour);
}

// page_last is the number of the last cell, not a count: with 65 cells it is 64, and from the top
// of the list this turns true once there is an entry 65.
bool more_below() { return s.first_visible + s.page_last < s.last_index; }

// first_visible starts at 0 and moves by whole rows or pages, so it stays a multiple of columns
// and a step back cannot pass 0. The rows on screen are shifted and only the uncovered one is
// drawn.
void scroll_up_row() {
    if (s.first_visible <= 0) return;
    s.first_visible -= s.columns;
    scroll_rect(s.left + 1, s.top + 1, s.right - 1, s.bottom - 1, 1);
    draw_file_row(s.top + 1, s.first_visible);
    draw_scroll_marks();
}

void scroll_down_row() {
    if (!more_below()) return;
    s.first_visible += s.columns;
    scroll_rect(s.left + 1, s.top + 1, s.right - 1, s.bottom - 1, -1);
    // With 5 columns, page_last 64 and first_visible just raised to 5, the uncovered row starts at
    // entry 5 + 64 - 5 + 1 = 65.
    draw_file_row(s.bottom - 1, s.first_visible + s.page_last - s.columns + 1);
    draw_scroll_marks();
}

// The parent entry moves the pattern up over the last directory; any other entry goes
// in front of the pattern. false, with path unchanged, when the result would not fit.
bool change_directory(const FileEntry& entry) {
    char* path = s.path;
    const int length = static_cast<int>(std::strlen(path));
    const int backslash = last_separator(path, length, false);
    const int separator = backslash >= 0 ? backslash : first_colon(path);
    if (entry.name[0] == '.') {
        if (separator < 0) {
            std::strcpy(path, "\\*.*");
        } else if (backslash < 0) {
            if (separator + 5 > SELECTOR_PATH_MAX) return false;
            std::strcpy(path + separator + 1, "\\*.*");
        } else {
            // For "A:\X\Y\*.*" backslash is 6 and previous 4; the tail "\*.*" moved to 4 gives
            // "A:\X\*.*". The tail passes through its own buffer because strcpy must not copy
            // between overlapping places.
            const int previous = last_separator(path, backslash, true);
            char tail[SELECTOR_PATH_MAX + 1];
            if (previous < 0) {
                std::strcpy(tail, path + backslash + 1);
                std::strcpy(path, tail);
            } else {
                std::strcpy(tail, path + backslash);
                // A backslash is overwritten, as the tail brings its own, but a colon is kept:
                // "A:X\*.*" becomes "A:\*.*".
                std::strcpy(path + previous + (path[previous] == ':' ? 1 : 0), tail);
            }
        }
        return true;
    }
    if (length + static_cast<int>(std::strlen(entry.name)) > SELECTOR_PATH_MAX) return false;
    // store_entry has already ended the name with a backslash, so "SUB\" put into "A:\*.*" gives
    // "A:\SUB\*.*". Without a separator, -1 + 1 puts it at the very front.
    insert_string(path + separator + 1, entry.name);
    return true;
}

// Stores what the search found at last_index + 1; false once the table is full.
bool store_entry(const DosFindRecord& record, bool directory) {
    // Raised before use, from the -1 that read_directory sets. The last slot is still filled when
    // false is returned.
    FileEntry& e = s.entries[++s.last_index];
    e.attr = record.attr;
    e.time = record.time;
    e.date = record.date;
    e.size = record.size;
    std::memcpy(e.name, record.name, sizeof record.name);
    if (directory) std::strcat(e.name, "\\");
    return s.last_index < MAX_FILE_ENTRIES - 1;
}

}  // namespace

// The directory keeps its separator: "A:\DOC\*.TXT" gives "A:\DOC\" and "*.TXT". Without a
// separator the directory is empty and the whole path is the pattern.
void split_path() {
    const int separator = last_separator(s.path, static_cast<int>(std::strlen(s.path)), true);
    std::memcpy(s.directory, s.path, static_cast<size_t>(separator + 1));
    s.directory[separator + 1] = '\0';
    copy_cut(s.pattern, s.path + separator + 1, SELECTOR_PATTERN_MAX);
}

// Files go in first and directories after them, so an entry above files_last is a directory;
// pick_from_list rests on this order. Both searches use the same pattern, so a directory is listed
// only if its name matches. Returns the last index, -1 for an empty list.
int read_directory() {
    split_path();
    char search[SELECTOR_PATH_MAX + SELECTOR_PATTERN_MAX + 1];
    std::strcpy(search, s.directory);
    std::strcat(search, s.pattern);
    s.last_index = -1;
    DosFind find;
    bool room = true;
    // A search error (no such drive or path) lists nothing.
    if (dos_find_first(search, DOS_ATTR_ARCHIVE, &find) == 0) {
        do room = store_entry(find.record, false);
        while (room && dos_find_next(&find) == 0);
        if (!room) dos_find_close(&find);
    }
    s.files_last = s.last_index;
    if (!room) return s.last_index;
    if (dos_find_first(search, DOS_ATTR_DIRECTORY, &find) == 0) {
        do {
            // A DOS search for directories also returns ordinary files, which the first search has
            // already stored; the attribute test keeps them out. ".." stays in the list as the way
            // up.
            if (find.record.attr == DOS_ATTR_DIRECTORY && std::strcmp(find.record.name, ".") != 0)
                room = store_entry(find.record, true);
        } while (room && dos_find_next(&find) == 0);
        if (!room) dos_find_close(&find);
    }
    return s.last_index;
}

// Returns 0 when the selector is open, even from before, in which case the arguments are ignored;
// 1, 2 or 3 when the window, the entry table or the marks could not be had. Each failure gives
// back what was taken before it, and is_open is set only after all have succeeded.
int open_selector(const char* start_path, int left, int columns, int top, int bottom) {
    if (s.is_open) return 0;
    s.columns = columns;
    s.left = left;
    s.right = left + columns * NAME_CELL_WIDTH + 1;
    if (s.right > SCREEN_COLUMNS) {
        s.columns = (79 - left) / NAME_CELL_WIDTH;
        s.right = left + s.columns * NAME_CELL_WIDTH + 1;
    }
    s.top = top;
    s.bottom = bottom;
    // Under 4 columns the path gets a row of its own above the file info, and the window then
    // starts one row higher than top.
    s.path_row = s.columns < 4 ? top - 1 : top;
    // The frame rows hold no names: top 3 and bottom 17 with 5 columns leave 13 rows, so 13 * 5 -
    // 1 = 64.
    s.page_last = (bottom - top - 1) * s.columns - 1;
    copy_cut(s.path, start_path, SELECTOR_PATH_MAX);
    if (window_open(&s.window, s.left, s.path_row, s.right, s.bottom, COLOUR_LIST, COLOUR_FRAME) != 0)
        return 1;
    s.entries = new (std::nothrow) FileEntry[MAX_FILE_ENTRIES]();
    if (!s.entries) {
        window_close(&s.window);
        return 2;
    }
    s.marks = new (std::nothrow) uint8_t[MAX_FILE_ENTRIES]();
    if (!s.marks) {
        delete[] s.entries;
        s.entries = nullptr;
        window_close(&s.window);
        return 3;
    }
    if (s.columns < 4) {
        set_colour(COLOUR_FRAME);
        locate(s.left + 1, s.top);
        put_spaces(s.right - s.left - 1);
    }
    printf_at_colour(s.left + 1, s.path_row, COLOUR_FRAME, "PATH=");
    draw_path_line();
    s.is_open = 1;
    s.mark_count = 0;
    return 0;
}

void close_selector() {
    delete[] s.marks;
    s.marks = nullptr;
    delete[] s.entries;
    s.entries = nullptr;
    window_close(&s.window);
    s.is_open = 0;
}

void draw_file_page(int first) {
    set_colour(COLOUR_LIST);
    clear_rect(s.left + 1, s.top + 1, s.right - 1, s.bottom - 1);
    // This is the last cell to fill, so an empty list gives -1 and nothing is drawn. Names are cut
    // to 12 bytes, so a directory with a full 8.3 name shows without its backslash.
    const int count = std::min(s.page_last, s.last_index - first);
    for (int i = 0; i <= count; ++i)
        printf_at(cell_column(i), cell_row(i), "%-12.12s", s.entries[first + i].name);
    if (s.last_index > s.page_last) draw_scroll_marks();
}

void draw_file_row(int row, int first) {
    set_colour(COLOUR_LIST);
    locate(s.left + 1, row);
    // The whole row is blanked first, because the last row of the list may be short.
    put_spaces(s.right - s.left - 1);
    for (int k = 0; k < s.columns && first + k <= s.last_index; ++k) {
        const int entry = first + k;
        printf_at_colour(s.left + 2 + k * NAME_CELL_WIDTH, row, is_marked(entry) ? COLOUR_BAR : COLOUR_LIST,
                         "%-12.12s", s.entries[entry].name);
    }
}

void draw_scroll_marks() {
    // Each arrow is two cells wide; blanking all four first removes an arrow that no longer
    // applies.
    printf_at_colour(s.right - 5, s.bottom, COLOUR_FRAME, "    ");
    if (s.first_visible > 0) printf_at_colour(s.right - 5, s.bottom, COLOUR_FRAME, "%s", sjis("↑"));
    if (more_below()) printf_at_colour(s.right - 3, s.bottom, COLOUR_FRAME, "%s", sjis("↓"));
}

void show_file_info(int entry) {
    const FileEntry& e = s.entries[entry];
    printf_at_colour(s.right - 33, s.top, COLOUR_FRAME, "Info:%8ld", static_cast<long>(e.size));
    printf_at_colour(s.right - 19, s.top, COLOUR_FRAME, "%04d/%02d/%02d", (e.date >> 9) + 1980,
                     (e.date >> 5) & 0x0F, e.date & 0x1F);
    // DOS packs the seconds halved into the low five bits: 0x6B2F holds 13, 25 and 15, shown as
    // 13:25:30.
    printf_at_colour(s.right - 8, s.top, COLOUR_FRAME, "%02d:%02d:%02d", e.time >> 11, (e.time >> 5) & 0x3F,
                     (e.time & 0x1F) * 2);
}

// Returns the number of a directory entry taken with RETURN, else PICK_DONE or PICK_ESCAPE. There
// must be an entry at first_visible: with none, the loop that pulls the bar back would not end,
// which is why select_file turns to the path line for an empty list.
int pick_from_list(int mark_limit) {
    set_cursor_mode(1);
    int key;
    for (;;) {
        const int visible_last = std::min(s.page_last, s.last_index - s.first_visible);
        // Going back by rows keeps the column: with 5 columns and 8 as the last visible cell, cell
        // 12 moves to 7. When that would pass the first row, the bar goes to cell 0.
        while (s.cursor_cell > visible_last) {
            s.cursor_cell -= s.columns;
            if (s.cursor_cell < 0) s.cursor_cell = 0;
        }
        const int entry = s.first_visible + s.cursor_cell;
        colour_cell(s.cursor_cell, is_marked(entry) ? COLOUR_BAR_MARKED : COLOUR_BAR);
        show_file_info(entry);
        key = dos_char_input() & 0xFF;
        if (key == KEY_RETURN) {
            // A directory is left to select_file to enter. On a file RETURN toggles the mark, and
            // the test at the end of the loop decides whether the limit is reached.
            if (entry > s.files_last) return entry;
            toggle_mark(entry);
        }
        if (key == KEY_TAB) {
            // TAB ends the list without regard to the limit, and marks a directory instead of
            // entering it.
            toggle_mark(entry);
            colour_cell(s.cursor_cell, COLOUR_BAR_MARKED);
            return PICK_DONE;
        }
        // The bar's colour comes off before the key acts, so scrolling does not carry it away with
        // the row.
        colour_cell(s.cursor_cell, is_marked(entry) ? COLOUR_BAR : COLOUR_LIST);
        switch (key) {
        case CODE_ROLL_DOWN:
            if (more_below()) {
                // more_below means the next page has at least one entry; a bar beyond its end is
                // pulled back on the next pass.
                s.first_visible += s.page_last + 1;
                draw_file_page(s.first_visible);
            }
            break;
        case CODE_ROLL_UP:
            if (s.first_visible > 0) {
                s.first_visible = std::max(0, s.first_visible - (s.page_last + 1));
                draw_file_page(s.first_visible);
            }
            break;
        case CODE_RIGHT:
            if (s.cursor_cell < visible_last) ++s.cursor_cell;
            break;
        case CODE_LEFT:
            if (s.cursor_cell > 0) --s.cursor_cell;
            break;
        case CODE_UP:
            if (s.cursor_cell >= s.columns) s.cursor_cell -= s.columns;
            else scroll_up_row();
            break;
        case CODE_DOWN:
            // The bar moves only onto a filled cell. Otherwise the list scrolls beneath it, if
            // there is more to show, and the bar keeps its cell.
            if (visible_last - s.columns >= s.cursor_cell) s.cursor_cell += s.columns;
            else scroll_down_row();
            break;
        case KEY_CTRL_W:
            scroll_up_row();
            break;
        case KEY_CTRL_Z:
            scroll_down_row();
            break;
        default:
            break;
        }
        if (s.mark_count == mark_limit || key == KEY_ESC) break;
    }
    set_cursor_mode(2);
    return key == KEY_ESC ? PICK_ESCAPE : PICK_DONE;
}

int edit_selector_path() {
    int pos = 1;
    for (;;) {
        const int key = line_input(s.path, SELECTOR_PATH_EDIT, s.left + 6, s.path_row, &pos, COLOUR_PATH,
                                   COLOUR_FRAME);
        if (key == KEY_ESC) return key;
        // A last component too long for the pattern is not taken: the user edits on.
        const int length = static_cast<int>(std::strlen(s.path));
        const int separator = last_separator(s.path, length, true);
        if (length - separator - 1 <= SELECTOR_PATTERN_MAX) {
            split_path();
            return key;
        }
        ring_bell();
        // pos counts from 1, so this is the first character of the component that was too long:
        // separator 2 gives 4.
        pos = separator + 2;
    }
}

// Returns the number of entries copied to chosen, 0 when the selector could not be opened and -1
// after ESC on the path line. ESC in the list only leads to the path line.
int select_file(FileEntry* chosen, const char* start_path, char* directory_text, int left, int columns,
                int top, int bottom) {
    // Keys a caller has already redefined stay so on return; every return goes through leave for
    // this.
    const bool redefined_here = keys_redefined == 0;
    if (redefined_here) keys_redefine();
    const auto leave = [&](int result) {
        if (redefined_here) keys_restore();
        return result;
    };
    if (!s.is_open && open_selector(start_path, left, columns, top, bottom) != 0) return leave(0);
    read_directory();
    s.first_visible = 0;
    draw_file_page(0);
    char remembered[SELECTOR_PATH_MAX + 1] = "";
    for (;;) {
        // The list, for as long as there is something to list.
        bool to_path_line = s.last_index < 0;
        while (!to_path_line) {
            std::memset(s.marks, 0, MAX_FILE_ENTRIES);
            s.mark_count = 0;
            const int picked = pick_from_list(1);
            if (picked >= 0) {
                if (!change_directory(s.entries[picked])) {
                    ring_bell();
                    continue;
                }
                draw_path_line();
                std::memset(s.marks, 0, MAX_FILE_ENTRIES);
                s.mark_count = 0;
                s.first_visible = 0;
                read_directory();
                draw_file_page(0);
                if (s.last_index < 0) {
                    remembered[0] = '\0';
                    to_path_line = true;
                }
            } else if (picked == PICK_ESCAPE) {
                std::strcpy(remembered, s.path);
                to_path_line = true;
            } else {
                int n = 0;
                // Copied out before close_selector frees the table.
                for (int i = 0; i <= s.last_index; ++i)
                    if (s.marks[i]) chosen[n++] = s.entries[i];
                const int count = s.mark_count;
                close_selector();
                copy_cut(directory_text, s.directory, SELECTOR_DIRECTORY_SIZE - 1);
                return leave(count);
            }
        }
        // The path line, until it names something to list.
        for (;;) {
            if (edit_selector_path() == KEY_ESC) {
                close_selector();
                return leave(-1);
            }
            read_directory();
            if (s.last_index >= 0) break;
        }
        // When the path comes back unchanged, the page still on the screen is kept with its
        // position. The second test catches a list that has since become too short for
        // first_visible.
        if (!same_path(s.path, remembered) || s.first_visible > s.last_index) {
            s.first_visible = 0;
            draw_file_page(0);
        }
    }
}
