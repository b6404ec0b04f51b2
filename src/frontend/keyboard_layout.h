// The characters of the PC-9801 keyboard (JIS layout) and the scan codes of the keys
// that carry them: one table for the key scripts and the terminal's key decoder.
#pragma once

#include <cstdint>

constexpr uint8_t NO_SCAN_CODE = 0xFF;

// The scan code of the key that gives the printable ASCII character c (20h-7Eh), by
// itself or with SHIFT; NO_SCAN_CODE for a character that no key gives.
uint8_t keyboard_scan_code(uint8_t c);
