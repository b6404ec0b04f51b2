#include "frontend/window_session.h"

// In a build with the leak checker: the D-Bus connection SDL's X11 driver opens is
// kept by libdbus for the life of the process, which the checker counts as a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) { return window_session_run(argc, argv); }
