// The keys of the terminal decoder (terminal_keys.h) as events, and the PC-9801 key
// words they give: what every form a terminal sends for a key comes down to.
#pragma once

#include <cstdint>
#include <vector>

// The keys of the PC-9801 keyboard that the table knows, apart from characters.
enum KeyName {
    KEY_NONE, KEY_CHAR, KEY_ESC, KEY_ENTER, KEY_BS, KEY_TAB, KEY_INS, KEY_DEL, KEY_UP,
    KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_HOME, KEY_HELP, KEY_ROLL_UP, KEY_ROLL_DOWN,
    KEY_FUNCTION
};

constexpr int MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4;

struct KeyEvent {
    KeyName name;
    uint32_t codepoint;  // KEY_CHAR: the character typed
    int number;          // KEY_FUNCTION: 1-12
    int mods;            // MOD_ bits
};

// SHIFT, CTRL and GRPH bits of the shift byte for MOD_ bits.
uint8_t key_shift_bits(int mods);

// Appends the key words of an event (none for KEY_NONE, F11 and a character without a
// key or Shift-JIS form).
void key_event_words(const KeyEvent& e, std::vector<uint16_t>* out);

// The key of a vt220-style number, ESC [ code ~ (with mods). F13-F20 (25-34) are SHIFT
// with F3-F10, as the keyboards that send them make them; with shift_adds_ten, F11 and
// F12 (23, 24) are SHIFT with F1 and F2 too. KEY_NONE for a number no key has.
KeyEvent key_of_number(long code, int mods, bool shift_adds_ten);

// The key of a final letter, ESC [ 1 ; mods X or ESC O X: arrows, Home, End, F1-F4.
KeyEvent key_of_final(char final, int mods);
