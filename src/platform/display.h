// What the platform asks of the front end that shows the machine (headless driver,
// terminal or window). The front ends implement these; a program that shows no screen
// links the platform's own no_display.cpp instead, which does nothing a screen needs.
// The programs never know which one is there.
#pragma once

// The program waits for input: show the current frame, then wait up to timeout_ms
// for host input and push what arrives into the machine (key buffer, shift byte).
// timeout_ms < 0 waits until a key is buffered. Never blocks in the headless driver.
void frontend_wait_input(int timeout_ms);

// The shell's screen comes up / goes away (alternate screen, raw mode).
void frontend_display_open();
void frontend_display_close();

// A command of the host takes the screen (the terminal's normal screen and modes);
// resume: the shell draws again and its screen comes back.
void frontend_suspend();
void frontend_resume();

// One beep (buzzer switched on).
void frontend_beep();
// One key click: the keyboard's tick, no beep (a terminal's bell would be one).
void frontend_click();

// The virtual clock's time in seconds since the epoch, or -1 to use the host's.
long long frontend_clock();
