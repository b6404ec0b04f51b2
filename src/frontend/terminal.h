// The terminal front end (K8_DISPLAY=tty): draws the virtual screen into the user's
// terminal and decodes its keys into PC-9801 key words.
#pragma once

// Reads COLORTERM and TERM; 0, or -1 with a message on standard error when standard
// input and output are not a usable terminal.
int terminal_init();
void terminal_wait_input(int timeout_ms);
void terminal_display_open();
void terminal_display_close();
void terminal_suspend();
void terminal_resume();
void terminal_beep();
