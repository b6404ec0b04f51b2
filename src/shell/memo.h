// Memo windows: framed boxes over the main screen showing the first lines of a text
// file (a note, a to-do list). The shell only reads memo files; nothing is kept between
// drawings, each one reads the file again.
#pragma once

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
