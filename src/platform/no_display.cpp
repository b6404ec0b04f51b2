// The display of a program that shows no screen (rokan, sorago, k8): no front end runs,
// nothing arrives from the host, and the host's clock is the clock. Linked in place of
// the front ends, so that such a program carries none of their libraries.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/display.h"

void frontend_wait_input(int timeout_ms) {
    if (timeout_ms >= 0) return;
    std::fprintf(stderr, "%s: waiting for a key, but no front end is running\n", program_invocation_short_name);
    std::exit(98);
}

void frontend_display_open() {}
void frontend_display_close() {}
void frontend_suspend() {}
void frontend_resume() {}
void frontend_beep() {}
void frontend_click() {}
long long frontend_clock() { return -1; }
