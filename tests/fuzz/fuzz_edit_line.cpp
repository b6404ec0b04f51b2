// The prompt box's line editor under random key words. The first bytes choose the
// field and the initial text; the rest are key words, followed by two RETURNs so that
// the edit always ends (the first may be taken as the second byte of a double-byte
// character).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "screen/text_screen.h"
#include "ui/prompt.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    using namespace std::string_literals;
    const std::string bs = "\x08\x0e"s, del = "\x00\x39"s, left = "\x00\x3b"s, right = "\x00\x3c"s;
    fuzz::write_seeds({
        "\x4c\x02\x0c\x05" "DIR /W" + left + left + "x\x2a" + bs + del + "\x8a\x00\xbf\x00",
        "\x05\x02\x0c\x04" "\x8A\xBF\x8E\x9A" + left + "\x8e\x00\x9a\x00\x8e\x00\x9a\x00" + right,
        "\x4c\x01\x01\x00" + std::string(200, 'q'),
        "\x01\x02\x0c\x01" "A" "\x1b\x00",
        "\x00\x02\x0c\x00" "\xb1\x00\xe0\x00",
    });
    machine_reset();
    screen_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int max_length = data[0] % (PROMPT_MAX_INPUT + 1);
    const int column = data[1] % 4 + 1;  // the prompt box's columns: the field fits the row
    const int row = data[2] % 25 + 1;
    const int initial_len = std::min<int>(data[3] % (max_length + 1), static_cast<int>(size) - 4);
    const std::string initial(reinterpret_cast<const char*>(data + 4), static_cast<size_t>(initial_len));
    // Exactly max_length + 1 bytes, the room the editor is promised.
    std::vector<char> output(static_cast<size_t>(max_length) + 1, '\x55');

    fuzz::clear_key_buffer();
    for (uint16_t k : fuzz::key_words(data + 4 + initial_len, size - 4 - initial_len, KEY_BUFFER_SIZE - 3))
        key_buffer_push(k);
    key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    edit_line(initial.c_str(), output.data(), max_length, column, row);
    fuzz::clear_key_buffer();

    if (strnlen(output.data(), output.size()) == output.size()) std::abort();  // not NUL-ended
    return 0;
}
