// Whatever a terminal sends, read by the whole key decoder, libtermkey included, in
// reads of the sizes the input's first byte gives and with the wait for the rest of a
// sequence running out where it says: the decoder never crashes, every key word it
// gives is one a key can have, and after the wait nothing stays held.
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/terminal_keys.h"
#include "fuzz_support.h"

namespace {

// Scan codes a key word from the terminal can carry: the keyboard's keys (the table of
// the decoder has no key beyond f10 with CTRL) and the one of typed text.
bool plausible(uint16_t word) {
    const uint8_t scan = static_cast<uint8_t>(word >> 8);
    return scan <= 0x9B || scan == SCAN_TEXT_BYTE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x03" "\x1b[A\x1b[1;5P\x1bOP\x1b[15;2~"s,
        "\x01" "\x1b[ H\x9b H\x1b[1 q"s,
        "\x07" "\x1b[?31u\x1b[?62;c\x1b[97;5u\x1b[57441;2:3u"s,
        "\x02" "\xe3\x81\x82\xef\xbd\xb6\x1bx\x1b\x1b[B"s,
        "\x05" "\x1b[<0;1;1M\x1b]0;t\x07\x1bP1$r\x1b\\"s,
        "\x04" "\x1b[23$\x1b[11^\x1b[34@\x1bO5P\x1bO1;6S\x1b[a\x1bOd\x1b[2;1$y"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Low bits: the size of each read; bit 7: the wait runs out after each read.
    const size_t chunk = (data[0] & 0x0F) + 1;
    const bool flush_each = data[0] & 0x80;
    // A decoder of its own for each input, so that a finding is the input alone.
    KeyDecoder decoder;
    if (key_decoder_open(&decoder, "xterm-256color") != 0) std::abort();
    std::vector<uint16_t> out;
    for (size_t i = 1; i < size; i += chunk) {
        const size_t n = i + chunk <= size ? chunk : size - i;
        key_decoder_feed(&decoder, reinterpret_cast<const char*>(data + i), n, &out);
        if (flush_each && key_decoder_waiting(&decoder)) key_decoder_flush(&decoder, &out);
    }
    if (key_decoder_waiting(&decoder)) key_decoder_flush(&decoder, &out);
    if (key_decoder_waiting(&decoder)) std::abort();
    key_decoder_close(&decoder);
    for (uint16_t w : out)
        if (!plausible(w)) std::abort();
    return 0;
}
