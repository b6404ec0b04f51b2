#include "caller/caller.h"

#include <cstring>
#include <vector>

#include "caller/batch_runner.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_process.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "shell/settings.h"

namespace {

constexpr int MENU_EXIT_QUIT = 1;
constexpr int MENU_EXIT_RUN_BATCH = 99;

const char* USAGE =
    "usage: k8 [k8menu options]\n"
    "Runs the menu shell k8menu; when an entry is chosen it runs the batch file the\n"
    "menu wrote (K8TEMP.BAT in the menu's work directory) and starts the menu again.\n"
    "Options other than these are passed to k8menu (-TON -TOFF -QON -QOFF -Ffile -Cfile).\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Exit code: 0 when the menu was quit, else the menu's own code.\n";

std::string find_menu_program() {
    std::string beside = host_self_dir() + "/k8menu";
    if (host_file_exists(beside)) return beside;
    return host_find_program("k8menu");
}

}  // namespace

int run_caller(int argc, char** argv) {
    std::vector<char*> menu_argv;
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            console_puts(USAGE);
            console_flush();
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            console_puts(CALLER_VERSION);
            console_puts("\n");
            console_flush();
            return 0;
        }
    }
    dos_init();
    if (!host_getenv("COMSPEC")) host_setenv("COMSPEC", "/bin/sh");

    std::string menu = find_menu_program();
    if (menu.empty()) {
        host_error("k8: cannot find the program k8menu beside k8 or on PATH");
        return 2;
    }
    menu_argv.push_back(const_cast<char*>(menu.c_str()));
    for (int i = 1; i < argc; ++i) {
        menu_argv.push_back(argv[i]);
        joined += host_text_to_sjis(argv[i]);  // as k8menu reads its arguments
        joined += " ";
    }
    menu_argv.push_back(nullptr);

    BatchRun run{0, true};
    for (;;) {
        int status = host_run_program(menu.c_str(), menu_argv.data());
        if (status != MENU_EXIT_RUN_BATCH) return status == MENU_EXIT_QUIT ? 0 : status;

        std::string batch = caller_batch_path(joined);
        char host[4096];
        if (dos_to_host_path(batch.c_str(), host, sizeof host) != 0) {
            host_error("k8: the batch file " + batch + " is on no drive");
            return 2;
        }
        run.echo = true;
        BatchOutcome outcome = run_batch_file(batch, &run);
        if (outcome == BATCH_REFUSED) return 2;
        if (outcome != BATCH_START_MENU) return 0;
    }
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
