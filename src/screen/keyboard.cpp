/*
 * Reads key words from the keyboard BIOS and swaps the DOS definitions of eight keys for one-byte
 * codes. The old definitions live in one shared array, so keys_restore is valid only after
 * keys_redefine has filled it.
 */
#include "screen/keyboard.h"

uint16_t keys_redefined = 0;

namespace {

uint8_t saved_definitions[KEY_DEF_COUNT][KEY_DEF_SIZE];

// One code byte, five zero bytes, for keys 21-28 in order.
constexpr uint8_t LIBRARY_CODES[KEY_DEF_COUNT] = {CODE_ROLL_UP, CODE_ROLL_DOWN, CODE_INS,
                                                  CODE_DEL,     CODE_UP,        CODE_LEFT,
                                                  CODE_RIGHT,   CODE_DOWN};

}  // namespace

ScanCode key_read_scan() { return static_cast<ScanCode>(bios_key_wait() >> 8); }

ScanCode key_read(uint16_t* key) {
    const uint16_t word = bios_key_wait();
    if (key) *key = word;
    return static_cast<ScanCode>(word >> 8);
}

int key_peek(uint16_t* key) {
    uint16_t word = 0;
    if (!bios_key_sense(&word)) return 0;
    if (key) *key = word;
    return 1;
}

int key_shift_state() { return bios_shift_state(); }

void keys_redefine() {
    // The old definitions are read before the new ones go in. A second call while the codes are in
    // force would save those codes over the user's own definitions.
    for (int i = 0; i < KEY_DEF_COUNT; ++i) dos_key_def_read(KEY_DEF_FIRST + i, saved_definitions[i]);
    for (int i = 0; i < KEY_DEF_COUNT; ++i) {
        const uint8_t definition[KEY_DEF_SIZE] = {LIBRARY_CODES[i], 0, 0, 0, 0, 0};
        dos_key_def_write(KEY_DEF_FIRST + i, definition);
    }
    keys_redefined = 1;
}

void keys_restore() {
    for (int i = 0; i < KEY_DEF_COUNT; ++i) dos_key_def_write(KEY_DEF_FIRST + i, saved_definitions[i]);
    keys_redefined = 0;
}
