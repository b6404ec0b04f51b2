// One-line editor over a field of the text screen, keeping Shift-JIS double-byte
// characters whole. Reads through DOS with keys 21-28 redefined for the call.
#pragma once

#include "screen/text_screen.h"

// Edits buf (NUL-ended, room for max + 2 bytes) shown from col, row; byte i in column
// col + i. *pos: in, the 1-based start position; out, cursor + 1 when the field was
// filled (editing then ends by itself), unchanged otherwise. A colour of 0 means the
// current colour. Returns the byte that ended the editing: a control byte (RETURN,
// ESC, TAB, up 05h, down 18h, ROLL UP 12h, ROLL DOWN 03h, ...) or the last byte typed.
int line_input(char* buf, int max, int col, int row, int* pos, TextColour colour,
               TextColour erase_colour);

// Inserts src (without its NUL) in front of dst, moving dst right; the caller
// guarantees the room. Returns dst.
char* insert_string(char* dst, const char* src);
