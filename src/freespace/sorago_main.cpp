#include <new>

#include "freespace/launcher.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_process.h"
#include "platform/machine.h"

// SORAGO has no screen: its report goes through the console device to standard output.
int main(int argc, char** argv) try {
    dos_init();
    // The program works in Shift-JIS (the label it prints, the command it hands on).
    SjisArguments args;
    host_arguments_to_sjis(argc, argv, &args);
    int code = run_launcher(argc, args.argv.data());
    console_flush();
    return code;
} catch (const std::bad_alloc&) {
    host_exit_out_of_memory();
}
