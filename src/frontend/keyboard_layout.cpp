/*
 * Finds the key that gives a character by a linear search of one constant table, so that the key
 * script can join scan code and character into a key word.
 */
#include "frontend/keyboard_layout.h"

#include "platform/machine.h"

namespace {

struct KeyCap {
    char plain, shifted;  // 0: the key gives no character in that state
    uint8_t scan;
};

// No character stands in two rows, so the order of the rows does not affect the result.
constexpr KeyCap KEYBOARD[] = {
    {'1', '!', 0x01},  {'2', '"', 0x02},  {'3', '#', 0x03},  {'4', '$', 0x04},  {'5', '%', 0x05},
    {'6', '&', 0x06},  {'7', '\'', 0x07}, {'8', '(', 0x08},  {'9', ')', 0x09},  {'0', 0, 0x0A},
    {'-', '=', 0x0B},  {'^', '~', 0x0C},  {'\\', '|', 0x0D}, {'q', 'Q', 0x10},  {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14},  {'y', 'Y', 0x15},  {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19},  {'@', '`', 0x1A},  {'[', '{', 0x1B},
    {'a', 'A', 0x1D},  {'s', 'S', 0x1E},  {'d', 'D', 0x1F},  {'f', 'F', 0x20},  {'g', 'G', 0x21},
    {'h', 'H', 0x22},  {'j', 'J', 0x23},  {'k', 'K', 0x24},  {'l', 'L', 0x25},  {';', '+', 0x26},
    {':', '*', 0x27},  {']', '}', 0x28},  {'z', 'Z', 0x29},  {'x', 'X', 0x2A},  {'c', 'C', 0x2B},
    {'v', 'V', 0x2C},  {'b', 'B', 0x2D},  {'n', 'N', 0x2E},  {'m', 'M', 0x2F},  {',', '<', 0x30},
    {'.', '>', 0x31},  {'/', '?', 0x32},  {'_', 0, 0x33},    {' ', 0, SCAN_SPACE},
};

}  // namespace

uint8_t keyboard_scan_code(uint8_t c) {
    // Zero marks an empty state in the table: without this test, code 0 would match the shifted
    // side of the '0' key and return 0x0A.
    if (c == 0) return NO_SCAN_CODE;
    // Either state finds the key: 'a' and 'A' both give 0x1D, and the caller keeps the character
    // itself to tell them apart.
    for (const KeyCap& cap : KEYBOARD)
        if (static_cast<uint8_t>(cap.plain) == c || static_cast<uint8_t>(cap.shifted) == c) return cap.scan;
    return NO_SCAN_CODE;
}
