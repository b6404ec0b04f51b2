// Screen dumps of the virtual machine: what the display shows, as files that tests and
// users can read. A dump `prefix` is prefix.txt (the text rows in UTF-8, trailing blanks
// cut, secret cells blank), prefix.attr (80 attribute bytes a row, two hex digits each,
// blank-separated), prefix.gfx (400 lines of 640 hex digits, the palette number of each
// pixel), prefix.pal (16 lines, the palette code as three hex digits), prefix.info
// (key=value lines: cursor_col and cursor_row 1-based, cursor_shown, fkey_line,
// line_mode, shift, all decimal) and prefix.png. Hex digits are upper case.
#pragma once

#include <string>

// The text of the display's rows, one line each ending in "\n", as prefix.txt holds it.
std::string screen_dump_text();

// Writes every file of the dump; 0, or -1 with errno set and failed_path naming the
// file that could not be written.
int write_screen_dump(const std::string& prefix, std::string* failed_path);

// Writes the dump or ends the process with exit code 2 and a one-line message.
void write_screen_dump_or_exit(const std::string& prefix);
// The same while the process is ending already (from an exit handler).
void write_screen_dump_at_exit(const std::string& prefix);
