// Key input: scan codes from the keyboard BIOS, the shift keys, and the one-byte codes
// the library gives the cursor and editing keys for DOS character input.
#pragma once

#include <cstdint>

#include "platform/machine.h"

using ScanCode = uint8_t;

// Scan codes of the keys the program's key tables use (the rest of the named ones,
// SCAN_ESC, SCAN_RETURN, SCAN_UP, SCAN_F1, ..., come with the machine).
constexpr ScanCode SCAN_1 = 0x01, SCAN_2 = 0x02, SCAN_3 = 0x03, SCAN_4 = 0x04, SCAN_5 = 0x05,
                   SCAN_E = 0x12, SCAN_R = 0x13, SCAN_Y = 0x15, SCAN_I = 0x17, SCAN_P = 0x19,
                   SCAN_S = 0x1E, SCAN_F = 0x20, SCAN_G = 0x21, SCAN_H = 0x22, SCAN_L = 0x25,
                   SCAN_C = 0x2B, SCAN_B = 0x2D;
constexpr ScanCode SCAN_F2 = 0x63, SCAN_F3 = 0x64, SCAN_F4 = 0x65, SCAN_F5 = 0x66,
                   SCAN_F6 = 0x67, SCAN_F7 = 0x68, SCAN_F8 = 0x69, SCAN_F9 = 0x6A,
                   SCAN_F10 = 0x6B;
constexpr ScanCode SCAN_SHIFT_F10 = 0x8B, SCAN_CTRL_F10 = 0x9B;
// f.n is SCAN_F1 + n - 1; with SHIFT SCAN_SHIFT_F1 + n - 1, with CTRL SCAN_CTRL_F1 + n - 1.

// Codes of keys 21-28 while keys_redefined is 1, as DOS character input delivers them.
constexpr uint8_t CODE_ROLL_UP = 0x12, CODE_ROLL_DOWN = 0x03, CODE_INS = 0x16,
                  CODE_DEL = 0x07, CODE_UP = 0x05, CODE_LEFT = 0x13, CODE_RIGHT = 0x04,
                  CODE_DOWN = 0x18;

// Key word: low byte character code, high byte scan code.
ScanCode key_read_scan();        // waits; the character code is dropped
ScanCode key_read(uint16_t* key);  // waits; stores the key word
int key_peek(uint16_t* key);     // 1 and the waiting key word (left waiting), 0 if none
int key_shift_state();           // bit 0 SHIFT, 1 CAPS, 2 KANA, 3 GRPH, 4 CTRL

// 1 while the library's codes are in force for keys 21-28. Only the outermost user
// redefines (when it finds 0) and restores on every way out.
extern uint16_t keys_redefined;
void keys_redefine();  // saves keys 21-28, installs the codes above
void keys_restore();   // writes the saved definitions back
