#include "frontend/window_session.h"
#include "platform/host_options.h"

// In a build with the leak checker: the D-Bus connection SDL's X11 driver opens is
// kept by libdbus for the life of the process, which the checker counts as a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

const char* const HELP =
    "usage: k8menu-window [command [argument ...]]\n"
    "The menu session in a window of its own: opens one window and runs the command\n"
    "(default: k8 from this program's folder, with K8_DISPLAY=window) on a terminal of\n"
    "the window's, where the menu draws the PC-9801 screen and its commands show as an\n"
    "80 x 25 console. Closing the window ends the session (exit 129).\n"
    "Options (before the command only):\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "The manuals: man k8menu-window, man k8.\n";

}  // namespace

int main(int argc, char** argv) {
    if (int code = host_answer_help_or_version(argc, argv, "k8menu-window", HELP); code >= 0) return code;
    return window_session_run(argc, argv);
}
