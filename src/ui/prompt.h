// The prompt box: a wide window across the middle of the screen with a message bar and
// an input bar, and the single-line editor behind it.
#pragma once

#include <cstddef>

#include "screen/keyboard.h"
#include "screen/text_screen.h"

constexpr int PROMPT_MAX_INPUT = 76;  // bytes of input the prompt box takes

// Edits buffer (which holds the initial input, at most PROMPT_MAX_INPUT bytes, and has
// room for PROMPT_MAX_INPUT + 1) under the message. Returns the scan code of the key
// that ended the input; only on RETURN (1Ch) does the buffer receive the edited text.
ScanCode prompt_box(const char* message, char* buffer);

// One line of at most max_length bytes at column, row. output (room for max_length + 1)
// receives the edited text when a carriage return ends the line, the initial text when
// ESC does. Returns the scan code of the ending key.
ScanCode edit_line(const char* initial, char* output, int max_length, int column, int row);

// The text window becomes rows 9-15, cleared in the text colour, on its frame.
void open_prompt_frame(TextColour colour);
