/*
 * Turns key events into 16-bit key words, the scan code in the high byte and the character in the
 * low one. key_of_number and key_of_final build events from the parts of an escape sequence, and
 * key_event_words appends their words, handing characters to char_words. An event that has no key
 * appends nothing, so callers need no check of their own. No state is kept between calls; the
 * shift byte is worked out separately by key_shift_bits.
 */
#include "frontend/terminal_key_words.h"

#include <string>

#include "frontend/keyboard_layout.h"
#include "platform/charset.h"
#include "platform/machine.h"

uint8_t key_shift_bits(int mods) {
    uint8_t b = 0;
    if (mods & MOD_SHIFT) b |= SHIFT_BIT_SHIFT;
    if (mods & MOD_CTRL) b |= SHIFT_BIT_CTRL;
    if (mods & MOD_ALT) b |= SHIFT_BIT_GRPH;
    return b;
}

namespace {

uint16_t key_word(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

void char_words(uint32_t cp, int mods, std::vector<uint16_t>* out) {
    if (cp < 0x80) {
        uint8_t c = static_cast<uint8_t>(cp);
        // Below 0x40 (digits, most punctuation) CTRL changes nothing here and the character goes
        // out as typed.
        if ((mods & MOD_CTRL) && c >= 0x40) {
            // Ctrl with a letter or @ [ \ ] ^ _ gives the control character.
            uint8_t ctrl = static_cast<uint8_t>(c & 0x1F);
            // The scan code is looked up by the small letter, while the control character is the
            // same for both cases: 'A' and 'a' both give 0x01.
            if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 0x20);
            // Ctrl+H gives the same word as the Backspace key, not the scan code of H.
            if (ctrl == 0x08) {
                out->push_back(key_word(SCAN_BS, 0x08));
                return;
            }
            uint8_t scan = keyboard_scan_code(c);
            out->push_back(key_word(scan == NO_SCAN_CODE ? 0 : scan, ctrl));
            return;
        }
        if (c < 0x20 || c == 0x7F) return;
        uint8_t scan = keyboard_scan_code(c);
        // A character without a key of its own still goes out, with scan code 0.
        out->push_back(key_word(scan == NO_SCAN_CODE ? 0 : scan, c));
        return;
    }
    // The replacement character, surrogates and numbers past the Unicode range have no valid text
    // form to convert.
    if (cp == 0xFFFD || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    // One byte more than the longest form, all zero, so the string is terminated whatever its
    // length. U+3042 takes the three-byte branch and becomes E3 81 82.
    char utf8[5] = {};
    if (cp < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | cp >> 6);
        utf8[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | cp >> 12);
        utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        utf8[0] = static_cast<char>(0xF0 | cp >> 18);
        utf8[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    std::string sj = utf8_to_sjis(utf8);
    // A character the table turns into ASCII (a full-width form, say) is not typed
    // as something else: only real Shift-JIS characters go through.
    if (sj.empty() || static_cast<uint8_t>(sj[0]) < 0x80) return;
    // One word for each byte, in order: a two-byte character such as 82 A0 gives two words in a
    // row, which belong together.
    for (char b : sj) out->push_back(key_word(SCAN_TEXT_BYTE, static_cast<uint8_t>(b)));
}

}  // namespace

// Modifiers change the words of characters and function keys only; for the other keys they show in
// the shift byte alone.
void key_event_words(const KeyEvent& e, std::vector<uint16_t>* out) {
    switch (e.name) {
    case KEY_NONE: return;
    case KEY_CHAR: char_words(e.codepoint, e.mods, out); return;
    case KEY_ESC: out->push_back(key_word(SCAN_ESC, 0x1B)); return;
    case KEY_ENTER: out->push_back(key_word(SCAN_RETURN, 0x0D)); return;
    case KEY_BS: out->push_back(key_word(SCAN_BS, 0x08)); return;
    case KEY_TAB: out->push_back(key_word(SCAN_TAB, 0x09)); return;
    case KEY_INS: out->push_back(key_word(SCAN_INS, 0)); return;
    case KEY_DEL: out->push_back(key_word(SCAN_DEL, 0)); return;
    case KEY_UP: out->push_back(key_word(SCAN_UP, 0)); return;
    case KEY_LEFT: out->push_back(key_word(SCAN_LEFT, 0)); return;
    case KEY_RIGHT: out->push_back(key_word(SCAN_RIGHT, 0)); return;
    case KEY_DOWN: out->push_back(key_word(SCAN_DOWN, 0)); return;
    case KEY_HOME: out->push_back(key_word(SCAN_HOME, 0)); return;
    case KEY_HELP: out->push_back(key_word(SCAN_HELP, 0)); return;
    case KEY_ROLL_UP: out->push_back(key_word(SCAN_ROLL_UP, 0)); return;
    case KEY_ROLL_DOWN: out->push_back(key_word(SCAN_ROLL_DOWN, 0)); return;
    case KEY_FUNCTION:
        // F12 stands in for HELP, and F11 falls through both tests without a word.
        if (e.number == 12) {
            out->push_back(key_word(SCAN_HELP, 0));
        } else if (e.number >= 1 && e.number <= 10) {
            // CTRL wins when SHIFT is held too. The scan codes of each set of ten are taken as
            // consecutive, so F3 is the base plus 2.
            uint8_t base = (e.mods & MOD_CTRL) ? SCAN_CTRL_F1 : (e.mods & MOD_SHIFT) ? SCAN_SHIFT_F1 : SCAN_F1;
            out->push_back(key_word(static_cast<uint8_t>(base + e.number - 1), 0));
        }
        return;
    }
}

// The numbering has gaps at 16, 22, 27 and 30, which is why the amount subtracted grows from group
// to group. SHIFT that comes from the number itself is added to e.mods, where the caller can tell
// it from the mods it passed in.
KeyEvent key_of_number(long code, int mods, bool shift_adds_ten) {
    KeyEvent e{KEY_NONE, 0, 0, mods};
    switch (code) {
    case 2: e.name = KEY_INS; break;
    case 3: e.name = KEY_DEL; break;
    case 5: e.name = KEY_ROLL_DOWN; break;
    case 6: e.name = KEY_ROLL_UP; break;
    // Terminals differ in the numbers for Home and End, so both pairs are taken: 1 and 7, 4 and 8.
    case 1: case 7: e.name = KEY_HOME; break;
    case 4: case 8: e.name = KEY_HELP; break;
    case 11: case 12: case 13: case 14: case 15: e.number = static_cast<int>(code - 10); break;
    case 17: case 18: case 19: case 20: case 21: e.number = static_cast<int>(code - 11); break;
    case 23: case 24:
        // Code 23 is SHIFT with F1 when shift_adds_ten is set, and F11 otherwise.
        if (shift_adds_ten) {
            e.number = static_cast<int>(code - 22);
            e.mods |= MOD_SHIFT;
        } else {
            e.number = static_cast<int>(code - 12);
        }
        break;
    case 25: case 26: e.number = static_cast<int>(code - 22); e.mods |= MOD_SHIFT; break;
    case 28: case 29: e.number = static_cast<int>(code - 23); e.mods |= MOD_SHIFT; break;
    // 31 gives 7 and 34 gives 10, each with SHIFT.
    case 31: case 32: case 33: case 34: e.number = static_cast<int>(code - 24); e.mods |= MOD_SHIFT; break;
    default: break;
    }
    // Only the function key cases set a number, so it alone decides the name here.
    if (e.number != 0) e.name = KEY_FUNCTION;
    return e;
}

// A letter that is not listed leaves KEY_NONE, which gives no words. End arrives as 'F' and
// becomes HELP, as codes 4 and 8 do above.
KeyEvent key_of_final(char final, int mods) {
    KeyEvent e{KEY_NONE, 0, 0, mods};
    switch (final) {
    case 'A': e.name = KEY_UP; break;
    case 'B': e.name = KEY_DOWN; break;
    case 'C': e.name = KEY_RIGHT; break;
    case 'D': e.name = KEY_LEFT; break;
    case 'H': e.name = KEY_HOME; break;
    case 'F': e.name = KEY_HELP; break;
    case 'P': case 'Q': case 'R': case 'S':
        e.name = KEY_FUNCTION;
        // The four letters are consecutive: 'R' gives 3.
        e.number = final - 'P' + 1;
        break;
    default: break;
    }
    return e;
}
