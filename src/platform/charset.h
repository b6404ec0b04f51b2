// Conversions between Shift-JIS (CP932), the programs' inner byte strings, and the
// host's UTF-8, all through iconv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The CP932 bytes of a UTF-8 literal of the source, converted once and kept for the
// life of the process (the result for the same pointer is the same buffer).
const char* sjis(const char* utf8_literal);

// Whole-string conversions; characters that do not convert become "?" (to_utf8) or
// are dropped (to_sjis).
std::string sjis_to_utf8(const std::string& sjis_text);
std::string utf8_to_sjis(const std::string& utf8_text);

// A program argument or other text from the host in Shift-JIS: text typed in a UTF-8
// terminal arrives in UTF-8, text from a batch file already in Shift-JIS. Valid UTF-8
// that has a Shift-JIS form takes it; anything else is kept as it is.
std::string host_text_to_sjis(const std::string& text);

// A program's arguments through host_text_to_sjis, with an argv-style array over them.
struct SjisArguments {
    std::vector<std::string> text;
    std::vector<char*> argv;  // argc pointers into text, then nullptr
};
void host_arguments_to_sjis(int argc, char** argv, SjisArguments* out);

// Shift-JIS lead byte: 81h-9Fh or E0h-FCh.
inline bool is_sjis_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// a-z to A-Z in place, leaving the second byte of a double-byte character alone: it
// can fall in the range of the small letters, and changing it names another character.
inline void sjis_upper_case(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        if (is_sjis_lead(b)) ++i;
        else if (b >= 'a' && b <= 'z') text[i] = static_cast<char>(b - 'a' + 'A');
    }
}

// Shift-JIS pair to JIS X 0208 (row byte << 8 | cell byte, each 21h-7Eh), and back.
uint16_t sjis_to_jis(uint8_t lead, uint8_t trail);
void jis_to_sjis(uint16_t jis, uint8_t* lead, uint8_t* trail);
