// The colour file as a user might leave it, read by name.
#include <string>

#include "platform/charset.h"
#include "ui/colour_model.h"
#include "ui/settings.h"
#include "fuzz_support.h"

namespace {

std::string root;

std::string seed_colours() {
    std::string text = "7\r\n6\r\n7\r\n";
    for (int i = 0; i < 16; ++i)
        text += std::to_string(i % 16) + "," + std::to_string((i * 3) % 16) + "," + std::to_string((i * 7) % 16) + "\r\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    root = fuzz::start_screens_on_scratch_drive();
    fuzz::write_seeds({
        seed_colours(),
        "7\n6\n",
        "-1\n65535\n99999999999\n-32768,32767,16\n1,2\n,,\n 3 , 4 , 5 \n",
        std::string(sjis("標準文字色\r\n")) + "\x1a" + seed_colours(),
        std::string(400, '9') + "\n",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::write_file(root + "/FUZZ.COL", data, size);
    reset_shell_settings();
    set_default_colours();
    // A file that cannot be read shows a message that waits for a key.
    key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    load_colour_file("D:\\FUZZ.COL", 1);
    fuzz::clear_key_buffer();
    apply_palette();
    // Whatever the file held, every item is a value the editor can show and change.
    const ColourSettings& c = colour_settings;
    for (int v : {int(c.normal_text_colour), int(c.cursor_text_colour), int(c.memo_text_colour)})
        if (v < 0 || v > 15) __builtin_trap();
    for (const PaletteEntry& e : c.palette)
        for (int v : {int(e.red), int(e.green), int(e.blue)})
            if (v < 0 || v > 15) __builtin_trap();
    return 0;
}
