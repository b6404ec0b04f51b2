// The menu data file in memory: the MenuLine table read once at start-up, the settings
// lines interpreted into shell_settings, and the top-menu, sub-menu and function-key
// tables derived from it. Every later search is a walk over the table.
#pragma once

#include "platform/dos.h"
#include "platform/text_encoding.h"
#include "ui/fields.h"
#include "ui/settings.h"

extern MenuLine menu_lines[MAX_MENU_LINES];
extern int last_menu_line;  // index of the last stored line, -1 when none

extern MenuItem top_items[MAX_TOP_ITEMS];
extern MenuItem sub_items[MAX_SUB_ITEMS];

// Reads shell_settings.menu_file (as named, then along PATH, then in the user's
// configuration folder) into the table and says how it went, without a word to the
// user (the caller k8 reads the settings this way).
enum MenuReadResult { MENU_READ_OK, MENU_READ_NO_FILE, MENU_READ_NO_MEMORY, MENU_READ_TABLE_FULL };
MenuReadResult read_menu_lines();
// The DOS path the last read_menu_lines opened (as named, on PATH, or in the user's
// configuration folder, host_user_config_dir); "" when it found none.
const char* menu_file_location();
// What the last read_menu_lines found: the file's encoding and the lines (of the file,
// counted by line ends) that held characters with no Shift-JIS form, now 〓.
extern TextConversion menu_file_conversion;
// The absolute DOS path ("C:\\DIR\\K8MENU.DAT") of the file the last read_menu_lines read,
// "" when none was found.
extern char menu_file_dos_path[DOS_MAX_PATH];
// read_menu_lines for the shell's start-up. A file that cannot be
// opened ends the program with EXIT_QUIT, the message written after the screen has been
// handed back; so does a line that finds no memory. A full table shows a message and
// the shell goes on with what it has.
void load_menu_data();
// Frees the table (for tests and repeated loads); last_menu_line becomes -1.
void free_menu_data();

// Settings letters A, C, D, F, G to P, S to X, Z into shell_settings, then batch_path.
void apply_settings();
// The E line (z with alternate markers): idle_minutes and idle_enabled.
void read_idle_minutes();
// function_keys entries 0-19 from the k lines.
void build_function_keys();
// Top-menu table at the given width; index of the last item, -1 when none.
int build_top_menu(int width);
// Sub-menu of one top item at the given width; index of the last item, -1 when none.
int build_sub_menu(int top_index, int width);
// Index of the first line with that marker, -1 when none.
int find_marked_line(char marker);

// Text routines over NUL-ended Shift-JIS texts, changed in place.
void cut_comment(char* text);           // ends the text at its first ";;"
void strip_line_end(char* text);        // ends it at its last "\n" (not looking at byte 0)
void trim_trailing_blanks(char* text);  // drops "\n", blanks and tabs at the end, down to index 1
