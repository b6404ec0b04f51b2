/*
 * Entry point of the finder program: it answers the host-style options first, then sets up the DOS
 * layer, converts the arguments to Shift-JIS and hands them to run_finder, whose result becomes
 * the exit status.
 */
#include <new>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_options.h"
#include "platform/host_process.h"
#include "platform/machine.h"

// ROKAN has no screen of its own: its messages go through the console device to the
// host's standard output.

namespace {

// Printed for --help only; -H and -? go through parse_finder_options to show_usage and end with
// the failing exit code.
const char* const HELP =
    "usage: rokan [-R] [-CAP] [-S] [-C] [-H] [-Dxx] [-M1|-M2] [-K8] [-Wdir] command [args]\n"
    "Searches the directory tree of the current drive, from the current directory down,\n"
    "for command.COM, .EXE or .BAT (or a host program of that name) and writes\n"
    "$$RKAN$$.BAT, which runs the first match (exit 77); with -CAP every match is listed\n"
    "in $$RKAN$$.CAP (exit 55). Exit 1: nothing found, or a parameter error.\n"
    "Options are read from RKAN_ENV first, then from the command line:\n"
    "  -R      search from the root directory\n"
    "  -CAP    list every match in $$RKAN$$.CAP\n"
    "  -S      do not print the directories searched\n"
    "  -C      stay in the directory of the command found\n"
    "  -Dxx    search these drives, each from its root\n"
    "  -M1     a directory's subtree before its siblings (the default)\n"
    "  -M2     shallow directories first\n"
    "  -K8     follow command lines written with K8\n"
    "  -Wdir   the DOS directory of the work files (default: beside the first match)\n"
    "  -H, -?  the program's own usage text\n"
    "  --help  this text\n"
    "  --version  the version\n"
    "Drives: K8_DRIVES (default C=/). The manual: man rokan.\n";

}  // namespace

int main(int argc, char** argv) try {
    // Zero is a finished answer too, so the test is for >= 0 and only a negative code lets the run
    // go on.
    if (int code = host_answer_help_or_version(argc, argv, "rokan", HELP); code >= 0) return code;
    dos_init();
    // A command typed in a UTF-8 terminal is looked for by its Shift-JIS DOS name.
    SjisArguments args;
    host_arguments_to_sjis(argc, argv, &args);
    // args holds the pointer array that run_finder reads, so it has to live until the call
    // returns.
    int code = run_finder(argc, args.argv.data());
    console_flush();
    return code;
} catch (const std::bad_alloc&) {
    // Also reached when a string in the search cannot be allocated; args is already destroyed by
    // then.
    host_exit_out_of_memory();
}
