// k8menu: the menu shell. Started by the caller k8; ends with 1 (nothing to run) or
// 99 (run the batch file it has written).
#include <cstdlib>
#include <new>
#include <string>

#include "frontend/frontend.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_options.h"
#include "platform/host_process.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "shell/startup.h"
#include "ui/colour_model.h"
#include "ui/settings.h"

namespace {

const char* const HELP =
    "usage: k8menu [-TON|-TOFF] [-QON|-QOFF] [-Ffile] [-Cfile]\n"
    "The full-screen menu shell. A chosen entry is written to the batch file K8TEMP.BAT\n"
    "and the program ends with exit code 99; start it through k8, which runs that file\n"
    "and starts the menu again. Exit 1: the menu was quit or could not start.\n"
    "Options (read from VUVIR first, then from the command line):\n"
    "  -TON       the alternate marker letters and the menu data file tmenu.dat\n"
    "  -TOFF      the normal marker letters\n"
    "  -QON       quit without the confirmation\n"
    "  -QOFF      quit with the confirmation\n"
    "  -Ffile     the menu data file (default K8MENU.DAT: here, on PATH, then in\n"
    "             $XDG_CONFIG_HOME/k8menu)\n"
    "  -Cfile     the colour file (default K8MENU.COL, in the work directory)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "The manuals: man k8menu, man k8menu.dat.\n";

}  // namespace

int main(int argc, char** argv) try {
    if (int code = host_answer_help_or_version(argc, argv, "k8menu", HELP); code >= 0) return code;
    dos_init();
    frontend_init();
    std::atexit(frontend_at_exit);
    reset_shell_settings();

    init_screen();
    parse_options(dos_getenv("VUVIR"));
    // The arguments joined, each followed by one blank, in the shell's Shift-JIS: one
    // typed in UTF-8 is converted, one already in Shift-JIS (from a batch file) is kept.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += host_text_to_sjis(argv[i]);
        line += ' ';
    }
    parse_options(line.c_str());
    load_menu_data();
    apply_settings();
    load_colour_file(shell_settings.colour_file, 0);
    // The batch file of the previous run has been executed; a missing one is no error.
    dos_delete(shell_settings.batch_path);
    // What a run killed between writing and renaming left beside its files.
    dos_remove_leftovers(shell_settings.batch_path);
    remove_colour_file_leftovers();
    run_shell();
} catch (const std::bad_alloc&) {
    // The terminal is given back first, so that the line stands on the user's screen.
    try {
        display_close();
    } catch (const std::bad_alloc&) {
        // Left to the exit handlers, which give back the terminal's modes.
    }
    host_exit_out_of_memory();
}
