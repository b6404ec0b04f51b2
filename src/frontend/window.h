// The window front end (K8_DISPLAY=window): the 640 x 400 display in an SDL2 window,
// scaled by a whole factor, with the keys of real key-down and key-up events and the
// buzzer through the sound device. Only the programs that show a screen link it.
//
// Settings: K8_SCALE (the starting scale, a whole number 1 to 8, default 2), K8_BEEP=0
// (no sound), K8_CLOCK (the clock stands at that time, as for a screenshot), K8_SNAP_DIR
// (where the PRINT SCREEN key saves the window's picture, default ".").
//
// A command the program runs writes to the terminal the program was started from (as
// the batch files k8 runs do); the window stays, its title saying so. Between two runs
// of k8menu (k8 running a batch file) there is no window; the next one opens where the
// last one was, at its size (kept in $XDG_RUNTIME_DIR/k8menu-window).
#pragma once

// Reads the settings and opens the window system; 0, or -1 with a one-line message on
// standard error (no window system, a bad setting).
int window_init();
void window_wait_input(int timeout_ms);
void window_display_open();
void window_display_close();
void window_suspend();
void window_resume();
void window_beep();
void window_click();
// The clock K8_CLOCK sets, in seconds since the epoch, or -1 for the host's.
long long window_clock();
// Frames composed and presented so far (a waiting program presents none).
unsigned long window_frames();
