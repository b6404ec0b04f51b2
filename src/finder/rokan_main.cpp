#include <new>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_process.h"
#include "platform/machine.h"

// ROKAN has no screen of its own: its messages go through the console device to the
// host's standard output.
int main(int argc, char** argv) try {
    dos_init();
    // A command typed in a UTF-8 terminal is looked for by its Shift-JIS DOS name.
    SjisArguments args;
    host_arguments_to_sjis(argc, argv, &args);
    int code = run_finder(argc, args.argv.data());
    console_flush();
    return code;
} catch (const std::bad_alloc&) {
    host_exit_out_of_memory();
}
