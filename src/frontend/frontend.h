// What the platform asks of the front end that is running (headless driver,
// terminal or window). The front end reads the machine's state and feeds it input; the programs
// never know which one it is.
#pragma once

enum DisplayKind { DISPLAY_HEADLESS, DISPLAY_TTY, DISPLAY_WINDOW };

// Chooses the front end from K8_DISPLAY (tty when standard input and output are
// terminals, else headless) and reads its settings (K8_KEYS, K8_CLOCK, ...). Exits
// with code 2 and a one-line message on bad settings.
void frontend_init();
DisplayKind frontend_kind();

// The program waits for input: show the current frame, then wait up to timeout_ms
// for host input and push what arrives into the machine (key buffer, shift byte).
// timeout_ms < 0 waits until a key is buffered. Never blocks in the headless driver.
void frontend_wait_input(int timeout_ms);

// The shell's screen comes up / goes away (alternate screen, raw mode).
void frontend_display_open();
void frontend_display_close();

// Around a command run through COMSPEC.
void frontend_suspend();
void frontend_resume();

// One beep (buzzer switched on).
void frontend_beep();

// The virtual clock's time in seconds since the epoch, or -1 to use the host's.
long long frontend_clock();

// Called at normal process end (K8_SCREEN_DUMP).
void frontend_at_exit();
