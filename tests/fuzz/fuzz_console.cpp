// Bytes a program writes to standard output, through the console device and its escape
// sequences, while the shell's screen is up (text lands in VRAM) and, for part of the
// input, while it is not (text goes to the host): the console cursor stays inside the
// screen and the scroll range, and the console bytes keep values the sequences can set.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x40" "\x1b[>1h\x1b[>5l\x1b[>3h\x1b[2J\x1b[0m\x07 text\r\n"s,
        "\x10" "\x1b[12;40H\x1b[K\x1b[1;33m\x1b[>1l\x1b[>3l\x1b[s\x1b[u\x1b[5A\x1b[99B\x1b[0J"s,
        "\x80" "\x1b=&&\x1b[999;999H\x1b[*\x1b)0\x1b[?25l"s + std::string(2100, '\n'),
        "\x20" "\x82\xa0\x82\xa2\x81\x1b[m\x88\x9f\x1b[>5h"s + std::string(200, '\x81'),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    machine_reset();
    // The first byte: how far into the input the screen is up (the rest goes to the host).
    const size_t split = size > 1 ? 1 + (data[0] * (size - 1)) / 255 : 1;
    display_open();
    const char* text = reinterpret_cast<const char*>(data);
    const size_t step = 7;  // sequences cut across writes too
    for (size_t i = 1; i < split; i += step) console_write(text + i, split - i < step ? split - i : step);
    const Machine& m = machine();
    const int rows = m.con_line_mode ? 25 : 20;  // the normal-resolution machine
    if (m.con_cursor_col >= VRAM_COLUMNS || m.con_cursor_row >= rows || m.con_scroll_last >= rows) std::abort();
    if (m.con_fkey_line > 1 || m.con_line_mode > 1 || m.con_cursor_hidden > 1) std::abort();
    display_close();
    console_write(text + split, size - split);
    console_flush();
    return 0;
}
