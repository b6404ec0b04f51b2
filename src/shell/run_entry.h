// Running entries: the shell never runs a menu entry itself. It writes the commands
// into the temporary batch file at batch_path and ends with EXIT_RUN_BATCH; the caller
// runs that file, whose last line starts the shell again. Only the tool commands run
// while the shell waits.
#pragma once

#include <cstddef>

// Kinds of entry for run_entry.
constexpr int ENTRY_SUB_ITEM = 0;       // index into sub_items
constexpr int ENTRY_FUNCTION_KEY = 1;   // index into function_keys, 0 to 19

// Longest command line a parameter may produce.
constexpr int MAX_SUBSTITUTED_LINE = 256;

// Writes the entry's command lines (asking for the parameter of each line holding "#;")
// and the return lines, then ends the program. Returns only when nothing was run.
void run_entry(int index, int kind);
// The editor of the Q line (e with alternate markers); with open_menu_file the menu data
// file is named after it, and a MIFES editor is told the line number. Without such a
// line, or with an empty one, the user's editor ($VISUAL, else $EDITOR, else vi) on the
// DOS path of the file the menu was read from. Ends the program; returns only when
// nothing was run.
void launch_editor(int line_number, int open_menu_file);
// The file tool of the R line (f with alternate markers). Returns only when nothing was run.
void launch_file_tool();
// Runs the command through the command interpreter on the plain console, then draws the
// main screen again. Always returns.
void run_tool_command(const char* command);
// Asks for a command and writes the finder batch. Returns only when nothing was run.
void launch_finder();

// Replaces the first placeholder in line (a buffer of size bytes) by text, unless the
// result would be longer than MAX_SUBSTITUTED_LINE bytes or not fit the buffer: then
// the line stays as it was. Returns 1 when replaced, 0 otherwise.
int substitute_parameter(char* line, size_t size, const char* placeholder, const char* text);
