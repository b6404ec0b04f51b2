// Choosing and starting the front end, for the programs that show a screen. The front
// ends implement the platform's display interface (platform/display.h); this adds what
// only such a program calls.
#pragma once

#include "platform/display.h"

enum DisplayKind { DISPLAY_HEADLESS, DISPLAY_TTY, DISPLAY_WINDOW };

// Chooses the front end from K8_DISPLAY (unset: tty, which needs standard input and
// output to be terminals; headless only when asked for) and reads its settings
// (K8_KEYS, K8_CLOCK, ...). Exits with code 2 and a one-line message on bad settings
// or when no terminal is there for an unset K8_DISPLAY.
void frontend_init();
DisplayKind frontend_kind();

// Called at normal process end (K8_SCREEN_DUMP).
void frontend_at_exit();
