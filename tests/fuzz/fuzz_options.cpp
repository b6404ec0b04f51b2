// The menu shell's options, as VUVIR or the command line give them.
#include <string>

#include "ui/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    fuzz::write_seeds({
        "-TON -QOFF",
        "-FMENU.DAT -CMY.COL",
        "-f -c -t -q",
        "-F" + std::string(200, 'A'),
        "-C\x82\xA0\x82\xA2.COL -TOFF -QON",
        "-F\x81",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::text_of(data, size);
    reset_shell_settings();
    parse_options(text.c_str());
    return 0;
}
