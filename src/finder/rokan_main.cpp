#include "finder/finder.h"
#include "platform/dos.h"
#include "platform/machine.h"

// ROKAN has no screen of its own: its messages go through the console device to the
// host's standard output.
int main(int argc, char** argv) {
    dos_init();
    int code = run_finder(argc, argv);
    console_flush();
    return code;
}
