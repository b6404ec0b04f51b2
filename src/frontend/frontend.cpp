/*
 * Picks one of three drivers at start-up from the environment and then passes the display calls on
 * to it. The choice sits in file-level variables that frontend_init sets, so that function has to
 * run first: without it a wait for input with no time limit ends the process. A call that the
 * chosen driver has no counterpart for does nothing, or gives -1 in the case of the clock.
 */
#include "frontend/frontend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "frontend/screen_dump.h"
#include "frontend/terminal.h"
#include "frontend/window_client.h"

namespace {

// Until frontend_init runs (unit tests drive the machine on their own) there is no
// front end: nothing arrives from the host.
bool started = false;
DisplayKind kind = DISPLAY_HEADLESS;
bool beep_silenced = false;

}  // namespace

void frontend_init() {
    // An empty value counts as unset. Any other value must match one of the three names exactly,
    // so "TTY" ends the process with code 2.
    const char* display = std::getenv("K8_DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        // A scripted run is asked for by name: one that merely lost its terminal
        // must not run on unseen, writing dumps where it stands.
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            std::fprintf(stderr, "%s: needs a terminal: standard input and output are not one (to run without a screen, set K8_DISPLAY=headless)\n",
                         program_invocation_short_name);
            std::exit(2);
        }
        kind = DISPLAY_TTY;
    } else if (std::strcmp(display, "tty") == 0) {
        kind = DISPLAY_TTY;
    } else if (std::strcmp(display, "headless") == 0) {
        kind = DISPLAY_HEADLESS;
    } else if (std::strcmp(display, "window") == 0) {
        kind = DISPLAY_WINDOW;
    } else {
        std::fprintf(stderr, "%s: K8_DISPLAY: unknown display \"%s\" (tty, headless or window)\n",
                     program_invocation_short_name, display);
        std::exit(2);
    }
    const char* beep = std::getenv("K8_BEEP");
    // Just the exact text "0" silences the beep and the click; an empty value or "00" leaves them
    // on.
    beep_silenced = beep != nullptr && std::strcmp(beep, "0") == 0;
    if (kind == DISPLAY_WINDOW) {
        if (window_client_init() != 0) std::exit(2);
    } else if (kind == DISPLAY_TTY) {
        if (terminal_init() != 0) std::exit(2);
    } else {
        headless_init();
    }
    // Set last, so that while a driver is still starting the functions below act as if there were
    // no front end.
    started = true;
}

DisplayKind frontend_kind() { return kind; }

void frontend_wait_input(int timeout_ms) {
    if (!started) {
        // A wait with a limit returns at once, as if no key had come. A negative timeout has no
        // limit and nothing here could end it, so the process exits with 98 instead of hanging.
        if (timeout_ms >= 0) return;
        std::fprintf(stderr, "%s: waiting for a key, but no front end is running\n",
                     program_invocation_short_name);
        std::exit(98);
    }
    switch (kind) {
    case DISPLAY_TTY:
        terminal_wait_input(timeout_ms);
        break;
    case DISPLAY_HEADLESS:
        headless_wait_input(timeout_ms);
        break;
    case DISPLAY_WINDOW:
        window_client_wait_input(timeout_ms);
        break;
    }
}

void frontend_display_open() {
    if (started && kind == DISPLAY_TTY) terminal_display_open();
    if (started && kind == DISPLAY_WINDOW) window_client_display_open();
}

void frontend_display_close() {
    if (started && kind == DISPLAY_TTY) terminal_display_close();
    if (started && kind == DISPLAY_WINDOW) window_client_display_close();
}

void frontend_suspend() {
    if (started && kind == DISPLAY_TTY) terminal_suspend();
    if (started && kind == DISPLAY_WINDOW) window_client_suspend();
}

void frontend_resume() {
    if (started && kind == DISPLAY_TTY) terminal_resume();
    if (started && kind == DISPLAY_WINDOW) window_client_resume();
}

void frontend_beep() {
    if (started && kind == DISPLAY_TTY && !beep_silenced) terminal_beep();
    if (started && kind == DISPLAY_WINDOW && !beep_silenced) window_client_beep();
}

void frontend_click() {
    // A terminal has no tick: its bell is the buzzer's alone.
    if (started && kind == DISPLAY_WINDOW && !beep_silenced) window_client_click();
}

long long frontend_clock() {
    if (started && kind == DISPLAY_HEADLESS) return headless_clock();
    if (started && kind == DISPLAY_WINDOW) return window_client_clock();
    // -1 says that the front end keeps no clock of its own: the terminal, or nothing started yet.
    return -1;
}

void frontend_at_exit() {
    if (!started) return;
    if (kind == DISPLAY_HEADLESS) {
        headless_at_exit();
        return;
    }
    // The headless driver took its copy of this variable at init; for the other two it is read
    // here, and empty means no dump.
    const char* prefix = std::getenv("K8_SCREEN_DUMP");
    if (prefix && prefix[0]) write_screen_dump_at_exit(prefix);
}
