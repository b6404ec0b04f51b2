// Random bytes written into the virtual screen, absolutely and through a text window
// placed by the first bytes of the input; the cursors must stay on the screen and in
// the window.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "screen/text_screen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x01\x01\x50\x19\x00\x00" "ABC\r\n\t\x07\x08\x0b\x0c"s,
        "\x0a\x05\x14\x08\x01\x27" "\x8A\xBF\x8E\x9A\xB1\xB2\x8A"s + std::string(200, 'x'),
        "\x4f\x18\x50\x19\x00\x00" "\x81\x81\x81\x81\x81"s,
        "\x00\x00\x00\x00\x01\x00" "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"s,
        "\x28\x0c\x05\x02\x00\x07" "\xE0\x40\xFC\xFC\x09\x09\x09\x09\x09\x09\x09\x09\x09\x09\x09"s,
    });
    machine_reset();
    screen_start();
    return 0;
}

static void check_cursors() {
    const ScreenState& s = screen_state;
    if (s.cursor_col >= SCREEN_COLUMNS || s.cursor_row >= s.rows) std::abort();
    const TextWindowState& w = s.window;
    if (w.cursor_col < w.left || w.cursor_col > w.right || w.cursor_row < w.top || w.cursor_row > w.bottom)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // Corners may be anywhere from -10 to 117: the calls clip.
    const int x1 = data[0] % 128 - 10, y1 = data[1] % 128 - 10;
    const int x2 = data[2] % 128 - 10, y2 = data[3] % 128 - 10;
    const int flags = data[4];
    set_text_mode(flags & 1);
    set_colour(static_cast<TextColour>(data[5] | (flags & 0xF0) << 8));
    const std::string text = fuzz::text_of(data + 6, size - 6);
    screen_state.lead_byte = 0;
    screen_state.window_lead_byte = 0;
    locate(x1, y1);
    put_string(text.c_str());
    check_cursors();
    set_window(x1, y1, x2, y2);
    if (flags & 2) clear_window();
    window_locate(x2 - x1, y2 - y1);
    window_put_string(text.c_str());
    check_cursors();
    if (flags & 4) {
        window_printf("%s%d", text.c_str(), x1);
        printf_at(x2, y2, "%s", text.c_str());
        check_cursors();
    }
    return 0;
}
