// Decoding of the user's terminal keys into PC-9801 key words (scan code << 8 |
// character code) and the modifier bits of the shift byte (0000:053A).
//
// Key table (terminal key -> PC-9801 key):
//   Esc -> ESC 001Bh          Enter, keypad Enter -> RETURN 1C0Dh
//   Backspace, Ctrl+H -> BS 0E08h        Tab -> TAB 0F09h     Space -> SPACE 3420h
//   Insert -> INS 3800h       Delete -> DEL 3900h
//   Up / Left / Right / Down -> 3A00h / 3B00h / 3C00h / 3D00h
//   Home -> HOME/CLR 3E00h    End, F12, Help -> HELP 3F00h
//   Page Down -> ROLL UP 3600h                Page Up -> ROLL DOWN 3700h
//   F1-F10 -> f-1..f-10 6200h-6B00h; with Shift 8200h-8B00h; with Ctrl 9200h-9B00h
//     (Ctrl with Shift: Ctrl), in every form terminals send them:
//     xterm, VTE, kitty, tmux: ESC O P-S and ESC [ 15 ~ ...; ESC [ 1 ; m P, ESC [ 15 ; m ~
//       (m = 1 + Shift 1, Alt 2, Ctrl 4), kitty's ESC [ 1 ; m : e P and CSI u forms
//     Konsole: ESC O m P-S
//     urxvt: ESC [ 11 ~ ... 21 ~; Shift: ESC [ 23 ~ ... 34 ~; Ctrl: ESC [ 11 ^ ... 21 ^;
//       Ctrl+Shift: ESC [ 23 ^ ... 34 ^; '$' Shift and '@' Ctrl+Shift with any number
//     Linux console: ESC [ [ A-E, ESC [ 17 ~ ...; Shift: ESC [ 23 ~ ... 34 ~ (Ctrl sends
//       the plain key)
//     ESC [ 25 ~ ... 34 ~ (F13-F20) are Shift+F3-F10 in every terminal; ESC [ 23 ~ and
//     24 ~ are F11 and F12, except with TERM rxvt* or linux* (also behind screen.),
//     where they are Shift+F1 and Shift+F2
//   urxvt's Shift and Ctrl arrows (ESC [ a-d, ESC O a-d) -> the arrows
//   letters, digits and symbols -> the key of the PC-9801 keyboard (JIS layout) that
//     carries the character, with the character as typed:
//     1-0 01h-0Ah (! " # $ % & ' ( ) shifted), - = 0Bh, ^ ~ 0Ch, \ | 0Dh,
//     Q-P 10h-19h, @ ` 1Ah, [ { 1Bh, A-L 1Dh-25h, ; + 26h, : * 27h, ] } 28h,
//     Z-M 29h-2Fh, , < 30h, . > 31h, / ? 32h, _ 33h
//   Ctrl+letter -> the letter's key with character 01h-1Ah
//   any other character (an input method's text) -> its Shift-JIS bytes, one key
//     word each with scan code SCAN_TEXT_BYTE (7Fh, which no key has, as the key
//     scripts give them); characters without a Shift-JIS form are dropped
// Alt is the GRPH key: it sets GRPH in the shift byte and the key goes through as is.
// F11 and keys not listed give nothing.
//
// Input that is not a key (invalid UTF-8, unknown or malformed escape sequences,
// sequences with intermediate bytes or a private marker, control strings up to their
// ST or BEL) is dropped; a stray 9Bh is read as CSI. libtermkey is handed only whole
// sequences of the forms a key has, since it crashes on some others. An Esc byte counts
// as the Esc key when nothing follows it within KEY_ESC_WAIT_MS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TermKey;

constexpr int KEY_ESC_WAIT_MS = 50;

// The flags of the kitty keyboard protocol we ask for: disambiguate (1), report
// event types (2), alternate keys (4), all keys as escape codes (8), associated
// text (16). With them the terminal reports SHIFT and CTRL pressed on their own.
constexpr int KITTY_FLAGS = 31;

struct KeyDecoder {
    TermKey* tk;
    std::string held;      // start of an escape sequence still waiting for its end
    bool tk_waiting;       // the library holds a partial sequence of its own
    bool kitty_supported;  // the terminal answered the protocol query
    bool device_answered;  // the terminal answered the device attributes request
    bool modifier_reports; // the latest shift byte came from a protocol report
    bool shift_adds_ten;   // SHIFT+F1 and SHIFT+F2 come as F11 and F12 (urxvt, linux)
    uint8_t shift;         // SHIFT, CTRL and GRPH bits of the latest key or report
    uint8_t caps;          // CAPS bit reported by the protocol
};

// term: the TERM value (its terminfo entry names the function keys). 0, or -1.
int key_decoder_open(KeyDecoder* d, const char* term);
void key_decoder_close(KeyDecoder* d);

// Decodes bytes read from the terminal; key words are appended to out.
void key_decoder_feed(KeyDecoder* d, const char* bytes, size_t count, std::vector<uint16_t>* out);

// True while an incomplete sequence waits for its rest (the caller waits at most
// KEY_ESC_WAIT_MS more, then calls key_decoder_flush).
bool key_decoder_waiting(const KeyDecoder* d);

// The wait for the rest ran out: what is held is taken as typed (a lone Esc).
void key_decoder_flush(KeyDecoder* d, std::vector<uint16_t>* out);
