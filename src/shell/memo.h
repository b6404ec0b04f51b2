// Memo windows: framed boxes over the main screen showing the first lines of a text
// file (a note, a to-do list). The shell only reads memo files; nothing is kept between
// drawings, each one reads the file again.
#pragma once

#include <cstddef>

struct DosFile;

// A memo file is read whole up to this size to tell its encoding; a longer one (a log
// named as a memo) is judged by its beginning, which is all a window can show.
constexpr size_t MEMO_FILE_MAX_BYTES = 1u << 20;

// Opens a memo file for reading by the name the menu data file gives: from the current
// directory, or else, for a relative name, beside the menu data file (a menu kept in
// the user's configuration folder keeps its memo files there). nullptr when neither opens.
DosFile* open_memo_file(const char* file_name);

// Memo index 0 to 4: the box, then as many lines of the file as it has rows. 1 when the
// file was shown, 0 when it cannot be opened (the empty box stays).
int draw_memo_window(int index);
// The memo windows of the main screen: indexes 0 to memo_count - 1 in order.
void draw_memo_windows();
// A memo window on its key; with pause_mode 1 it waits for a key afterwards.
void show_memo(int index);
// " HIT KEY! " at the top right until a key is hit.
void wait_hit_key();

// Every tab byte becomes one blank.
void tabs_to_spaces(char* text);
// Ends the text at width bytes, or at width - 1 when the last byte inside the width is
// the first half of a double-byte character; a shorter text stays as it is.
void cut_to_width(char* text, int width);
