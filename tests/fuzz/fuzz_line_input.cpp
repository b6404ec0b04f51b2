// The general line editor under random key words. The first bytes choose the field
// (width, column, row, start position, initial text); the rest are key words, followed
// by two RETURNs so that the edit always ends (the first may be taken as the second
// byte of a double-byte character).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "screen/keyboard.h"
#include "screen/line_input.h"
#include "screen/text_screen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    using namespace std::string_literals;
    const std::string right = "\x00\x3c"s, left = "\x00\x3b"s, ins = "\x00\x38"s, del = "\x00\x39"s;
    fuzz::write_seeds({
        "\x10\x05\x05\x01\x03" "AB\x8A\xBF" "x\x1e" + ins + "\x8a\x00\xbf\x00" + left + del + "\x08\x0e",
        "\x04\x4c\x18\x09\x04" "\x8A\xBF\x8E\x9A" "a\x1e" "b\x30" "\x8a\x00\xbf\x00" "\x8a\x00",
        "\x4e\x01\x01\x01\x00" + ins + std::string(160, 'z'),
        "\x02\x01\x01\x02\x02" "A\x81" + right + right + "\x19\x15" "\xb1\x00" "\x1b\x00",
    });
    machine_reset();
    screen_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int col = data[1] % 80 + 1;
    const int row = data[2] % 25 + 1;
    const int max = data[0] % (81 - col) + 1;  // the field lies on its row
    const int text_len = std::min<int>(data[4] % (max + 1), static_cast<int>(size) - 5);
    // Exactly max + 2 bytes, the room the editor is promised.
    std::vector<char> buf(static_cast<size_t>(max) + 2, '\0');
    std::memcpy(buf.data(), data + 5, static_cast<size_t>(text_len));
    buf[static_cast<size_t>(text_len)] = '\0';
    const size_t initial_len = std::strlen(buf.data());
    int pos = data[3] % (static_cast<int>(initial_len) + 2) + 1;

    fuzz::clear_key_buffer();
    for (uint16_t k : fuzz::key_words(data + 5 + text_len, size - 5 - text_len, KEY_BUFFER_SIZE - 3))
        key_buffer_push(k);
    key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    line_input(buf.data(), max, col, row, &pos, static_cast<TextColour>(data[3] & 0x27), 0);
    fuzz::clear_key_buffer();

    // A double-byte character typed into the last position is stored whole: max + 1
    // bytes at most.
    if (std::strlen(buf.data()) > static_cast<size_t>(max) + 1) std::abort();
    if (pos < 1 || pos > max + 2) std::abort();
    if (keys_redefined != 0) std::abort();  // the DOS key definitions are back
    return 0;
}
