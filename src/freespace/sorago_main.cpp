#include <new>

#include "freespace/launcher.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_options.h"
#include "platform/host_process.h"
#include "platform/machine.h"

// SORAGO has no screen: its report goes through the console device to standard output.

namespace {

const char* const HELP =
    "usage: sorago [-Dx] [-Fkilobytes] [-R] [-S] [-M] [command ...]\n"
    "Reports the free space of a drive and runs the command (through COMSPEC) when the\n"
    "free space is at or below the threshold, or with -R at or above it.\n"
    "Exit 5: the condition held; 0: it did not; 3: the usage text or a parameter error.\n"
    "  -Dx          the drive x, A to Z (default: the current drive)\n"
    "  -Fkilobytes  the threshold in kilobytes (decimal, 0x hexadecimal, 0 octal)\n"
    "  -R           the condition is free space at or above the threshold\n"
    "  -S           silent: no report\n"
    "  -M           mono: no colour (also when NO_COLOR is set)\n"
    "  -h, -H, -?   the program's own usage text\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "Drives: K8_DRIVES (default C=/). The manual: man sorago.\n";

}  // namespace

int main(int argc, char** argv) try {
    if (int code = host_answer_help_or_version(argc, argv, "sorago", HELP); code >= 0) return code;
    dos_init();
    // The program works in Shift-JIS (the label it prints, the command it hands on).
    SjisArguments args;
    host_arguments_to_sjis(argc, argv, &args);
    // NO_COLOR (set and not empty, as the convention has it) is the mono option.
    static char mono[] = "-M";
    const char* no_colour = dos_getenv("NO_COLOR");
    if (no_colour && *no_colour && argc >= 1) {
        args.argv.insert(args.argv.begin() + 1, mono);
        ++argc;
    }
    int code = run_launcher(argc, args.argv.data());
    console_flush();
    return code;
} catch (const std::bad_alloc&) {
    host_exit_out_of_memory();
}
