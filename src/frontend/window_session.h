// k8menu-window: one window for a whole session of k8. It opens the window, starts
// the session's program (by default k8 beside it, K8_DISPLAY=window) on a pty, and
// serves the menu shells of the session over a Unix socket (K8_WINDOW in their
// environment): while a shell's screen is up the window shows its frames and sends
// it the keys; otherwise it shows the pty's console and types the keys into it,
// except that a shell waiting for a key outside its screen (the pause after a
// command) gets the next one.
//
// The session ends with its program's exit code. Closing the window (or losing the
// display) hangs up the pty, as a closed terminal does: the program and all it runs
// get SIGHUP, and k8menu-window ends with 129.
#pragma once

constexpr int WINDOW_CLOSED_EXIT = 129;

// argv[1...]: the program and its arguments (none: k8 beside this program).
int window_session_run(int argc, char** argv);
