#include "freespace/launcher.h"
#include "platform/dos.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    dos_init();
    int code = run_launcher(argc, argv);
    console_flush();
    return code;
}
