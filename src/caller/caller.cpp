#include "caller/caller.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "caller/batch_runner.h"
#include "caller/menu_check.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_batch_io.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/host_session.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "ui/settings.h"

namespace {

// Turned into 0 by run_caller, because k8's own exit code 1 means a missing data file or findings
// of --check.
constexpr int MENU_EXIT_QUIT = 1;
constexpr int MENU_EXIT_RUN_BATCH = 99;

const char* USAGE_LINE = "usage: k8 [--check] [k8menu options]   (k8 --help for more)";

const char* USAGE =
    "usage: k8 [--check] [k8menu options]\n"
    "Runs the menu shell k8menu; when an entry is chosen it runs the batch file the\n"
    "menu wrote (K8TEMP.BAT in the menu's work directory) and starts the menu again.\n"
    "Options other than these are passed to k8menu (-TON -TOFF -QON -QOFF -Ffile -Cfile).\n"
    "  --check    read the menu data file as k8menu does and report its problems\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "The menu data file (K8MENU.DAT, tmenu.dat with -TON, or the -F name) is looked for\n"
    "in the current directory, then in each directory of PATH, then in\n"
    "$XDG_CONFIG_HOME/k8menu (default ~/.config/k8menu).\n"
    "Exit code: 0 when the menu was quit, 1 when the menu data file cannot be found or\n"
    "--check found problems, 2 for a wrong option, 129 when the window of\n"
    "K8_DISPLAY=window was closed, else the menu's own code.\n"
    "The manuals: man k8, man k8menu, man k8menu.dat.\n";

std::string find_menu_program() {
    std::string beside = host_self_dir() + "/k8menu";
    if (host_file_exists(beside)) return beside;
    return host_find_program("k8menu");
}

// The programs built and installed beside k8 (k8menu, rokan, sorago) come first for
// every command k8 and its menu run.
void put_own_dir_first_on_path() {
    std::string self = host_self_dir();
    if (self.empty()) return;
    const char* path = host_getenv("PATH");
    std::string old = path ? path : "";
    // The colon in the comparison stops a longer name from matching: with /opt/k8 as the own
    // directory, a PATH starting with /opt/k8x: still gets it added. When it is already first,
    // PATH stays as it is and does not grow with nested runs.
    if (old == self || old.rfind(self + ":", 0) == 0) return;
    // An empty PATH gets no trailing colon, since an empty element would mean the current
    // directory.
    std::string value = old.empty() ? self : self + ":" + old;
    host_setenv("PATH", value.c_str());
}

// K8_DISPLAY=window: the session runs in the window of k8menu-window, which runs k8
// again on its own terminal (K8_WINDOW set). False when no window is asked for; true
// (after a message) when it is and cannot be started.
bool start_window_session(char** argv) {
    const char* display = host_getenv("K8_DISPLAY");
    const char* window = host_getenv("K8_WINDOW");
    if (display == nullptr || strcmp(display, "window") != 0 || (window != nullptr && window[0] != '\0')) return false;
    std::string program = host_self_dir() + "/k8menu-window";
    if (!host_file_exists(program)) program = host_find_program("k8menu-window");
    std::string self = host_self_dir() + "/k8";
    std::vector<char*> args{program.data(), self.data()};
    for (int i = 1; argv[i] != nullptr; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    if (!program.empty()) host_exec(program.c_str(), args.data());
    host_error("k8: K8_DISPLAY=window: cannot start k8menu-window: " + std::string(strerror(errno)));
    return true;
}

// The run's own folder for the work files with fixed names (host_session.h); without
// one nothing runs.
bool start_session() {
    std::string why;
    if (host_session_start(&why)) return true;
    host_error("k8: cannot make a private folder for the session: " + why);
    return false;
}

void say(const char* text) {
    console_puts(text);
    console_flush();
}

// A batch run that printed a failure and did not pause after it would have its text
// replaced at once by the menu: on a terminal it stays until a key. Scripted runs
// (headless, no terminal) go straight on.
void keep_failure_output(const BatchRun& run) {
    const char* display = host_getenv("K8_DISPLAY");
    if (!run.failed || (display && strcmp(display, "headless") == 0) || !host_input_is_terminal() ||
        !host_console_is_terminal())
        return;
    say("k8: a command failed (see above); press a key to return to the menu");
    host_wait_for_key();
    say("\n");
}

}  // namespace

int run_caller(int argc, char** argv) {
    std::vector<char*> menu_argv;
    std::string joined;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            say(USAGE);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            say(CALLER_VERSION);
            say("\n");
            return 0;
        }
        if (strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (strncmp(argv[i], "--", 2) == 0) {
            host_error(std::string("k8: unknown option ") + argv[i]);
            host_error(USAGE_LINE);
            return 2;
        }
    }
    if (!check && start_window_session(argv)) return 2;
    put_own_dir_first_on_path();
    dos_init();
    if (!host_getenv("COMSPEC")) host_setenv("COMSPEC", "/bin/sh");

    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check") == 0) continue;
        menu_argv.push_back(argv[i]);
        joined += host_text_to_sjis(argv[i]);  // as k8menu reads its arguments
        joined += " ";
    }
    if (check) return run_menu_check(joined);

    std::string menu = find_menu_program();
    if (menu.empty()) {
        host_error("k8: cannot find the program k8menu beside k8 or on PATH");
        return 2;
    }
    if (!start_session()) return 2;
    menu_argv.insert(menu_argv.begin(), const_cast<char*>(menu.c_str()));
    menu_argv.push_back(nullptr);

    BatchRun run{0, true};
    for (;;) {
        // k8menu's own message for a missing file names neither the file nor where it
        // was looked for, and its exit code is that of a normal quit.
        if (!menu_data_file_found(joined)) {
            host_error(menu_not_found_message());
            return 1;
        }
        HostRun menu_run;
        menu_run.path = menu.c_str();
        menu_run.argv = menu_argv.data();
        // Ended by a signal, the menu first gives the command it runs its own while.
        menu_run.stop_grace_ms = 3000;
        int status = host_run(menu_run);
        if (status != MENU_EXIT_RUN_BATCH) return status == MENU_EXIT_QUIT ? 0 : status;

        std::string batch = caller_batch_path(joined);
        char host[4096];
        if (dos_to_host_path(batch.c_str(), host, sizeof host) != 0) {
            host_error("k8: the batch file " + batch + " is on no drive");
            return 2;
        }
        run.echo = true;
        run.failed = false;
        BatchOutcome outcome = run_batch_file(batch, &run);
        if (outcome == BATCH_REFUSED) return 2;
        if (outcome != BATCH_START_MENU) return 0;
        keep_failure_output(run);
    }
}

bool menu_data_file_found(const std::string& joined_options) {
    reset_shell_settings();
    parse_options(dos_getenv("VUVIR"));
    parse_options(joined_options.c_str());
    // A file that was only partly read, because the table was full or memory ran out, still counts
    // as found.
    bool found = read_menu_lines() != MENU_READ_NO_FILE;
    free_menu_data();
    return found;
}

std::string caller_batch_path(const std::string& joined_options) {
    reset_shell_settings();
    parse_options(dos_getenv("VUVIR"));
    parse_options(joined_options.c_str());
    // A menu that ran and wrote the batch file had its data file; should it be gone
    // now, work_dir is unknown and the batch file is looked for where it is by default.
    if (read_menu_lines() != MENU_READ_NO_FILE) apply_settings();
    std::string path = shell_settings.batch_path;
    free_menu_data();
    return path;
}
