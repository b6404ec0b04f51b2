#include "frontend/terminal_keys.h"

#include <termkey.h>

#include <cstring>

#include "frontend/terminal_key_words.h"
#include "platform/machine.h"

namespace {

KeyEvent from_termkey(const TermKeyKey& k) {
    KeyEvent e{KEY_NONE, 0, 0, k.modifiers & (MOD_SHIFT | MOD_ALT | MOD_CTRL)};
    switch (k.type) {
    case TERMKEY_TYPE_UNICODE:
        e.name = KEY_CHAR;
        e.codepoint = static_cast<uint32_t>(k.code.codepoint);
        // A lone control byte comes back as Ctrl with its letter; Ctrl+H is what
        // many terminals send for Backspace.
        if ((e.mods & MOD_CTRL) && (e.codepoint == 'h' || e.codepoint == 'H')) {
            e.name = KEY_BS;
            e.mods &= ~MOD_CTRL;
        }
        break;
    case TERMKEY_TYPE_FUNCTION: {
        // xterm's terminfo names Shift+F1 F13, Ctrl+F1 F25, Ctrl+Shift+F1 F37.
        int n = k.code.number;
        int group = (n - 1) / 12;
        e.name = KEY_FUNCTION;
        e.number = (n - 1) % 12 + 1;
        if (group == 1 || group == 3) e.mods |= MOD_SHIFT;
        if (group == 2 || group == 3) e.mods |= MOD_CTRL;
        break;
    }
    case TERMKEY_TYPE_KEYSYM: {
        // For some malformed sequences the library hands back a symbol it read from
        // memory it never set: one outside its range is no key.
        int sym;
        std::memcpy(&sym, &k.code.sym, sizeof sym);
        if (sym < 0 || sym >= TERMKEY_N_SYMS) break;
        switch (static_cast<TermKeySym>(sym)) {
        case TERMKEY_SYM_BACKSPACE: case TERMKEY_SYM_DEL: e.name = KEY_BS; break;
        case TERMKEY_SYM_TAB: e.name = KEY_TAB; break;
        case TERMKEY_SYM_ENTER: case TERMKEY_SYM_KPENTER: e.name = KEY_ENTER; break;
        case TERMKEY_SYM_ESCAPE: e.name = KEY_ESC; break;
        case TERMKEY_SYM_SPACE: e.name = KEY_CHAR; e.codepoint = ' '; break;
        case TERMKEY_SYM_UP: e.name = KEY_UP; break;
        case TERMKEY_SYM_DOWN: e.name = KEY_DOWN; break;
        case TERMKEY_SYM_LEFT: e.name = KEY_LEFT; break;
        case TERMKEY_SYM_RIGHT: e.name = KEY_RIGHT; break;
        case TERMKEY_SYM_INSERT: e.name = KEY_INS; break;
        case TERMKEY_SYM_DELETE: e.name = KEY_DEL; break;
        // vt220 keyboards (and tmux, linux) call Home and End Find and Select.
        case TERMKEY_SYM_HOME: case TERMKEY_SYM_FIND: case TERMKEY_SYM_BEGIN: e.name = KEY_HOME; break;
        case TERMKEY_SYM_END: case TERMKEY_SYM_SELECT: case TERMKEY_SYM_HELP: e.name = KEY_HELP; break;
        case TERMKEY_SYM_PAGEDOWN: e.name = KEY_ROLL_UP; break;
        case TERMKEY_SYM_PAGEUP: e.name = KEY_ROLL_DOWN; break;
        default: break;
        }
        break;
    }
    default:
        break;
    }
    return e;
}

// Kitty protocol code points of keys that have no character.
constexpr uint32_t KITTY_KP_0 = 57399, KITTY_KP_9 = 57408, KITTY_KP_ENTER = 57414,
                   KITTY_LEFT_SHIFT = 57441, KITTY_RIGHT_SHIFT = 57447,
                   KITTY_LEFT_CONTROL = 57442, KITTY_RIGHT_CONTROL = 57448,
                   KITTY_LEFT_ALT = 57443, KITTY_RIGHT_ALT = 57449;

// Parses one parameter field "a:b:c" of a CSI sequence into up to three numbers
// (missing ones 0).
void parse_field(const std::string& f, long out[3]) {
    out[0] = out[1] = out[2] = 0;
    int i = 0;
    for (char c : f) {
        if (c == ':') {
            if (++i == 3) return;
        } else if (c >= '0' && c <= '9' && out[i] < 100000000) {
            out[i] = out[i] * 10 + (c - '0');
        }
    }
}

// The parameter fields of a CSI sequence, split at ';'.
std::vector<std::string> csi_fields(const std::string& seq) {
    std::vector<std::string> fields(1);
    for (size_t i = 2; i + 1 < seq.size(); i++) {
        if (seq[i] == ';')
            fields.emplace_back();
        else
            fields.back().push_back(seq[i]);
    }
    return fields;
}

void push_shift(KeyDecoder* d, int mods_field, bool from_report) {
    // The protocol sends modifiers + 1; 0 means none given.
    int mods = mods_field > 0 ? mods_field - 1 : 0;
    d->shift = key_shift_bits(mods & 7);
    d->caps = (mods & 64) ? SHIFT_BIT_CAPS : 0;
    d->modifier_reports = from_report;
}

// A CSI sequence that the library cannot read, or not safely: the kitty protocol's
// reports (with ':' sub-fields or ending in 'u'), the answer to the protocol query,
// and the vt220 keys ESC [ n ; mods ~.
void kitty_sequence(KeyDecoder* d, const std::string& seq, std::vector<uint16_t>* out) {
    std::string body = seq.substr(2, seq.size() - 3);
    char final = seq.back();
    if (!body.empty() && body[0] == '?') {
        if (final == 'u') d->kitty_supported = true;
        if (final == 'c') d->device_answered = true;
        return;
    }
    if (!body.empty() && (body[0] < '0' || body[0] > ';')) return;
    std::vector<std::string> fields = csi_fields(seq);
    long key[3], mod[3];
    parse_field(fields[0], key);
    parse_field(fields.size() > 1 ? fields[1] : std::string(), mod);
    long event = mod[1] == 0 ? 1 : mod[1];  // 1 press, 2 repeat, 3 release
    bool release = event == 3;
    push_shift(d, static_cast<int>(mod[0]), d->kitty_supported);
    uint32_t code = static_cast<uint32_t>(key[0]);

    // Modifier keys by themselves: the reported state can lag the key's own event.
    if (final == 'u') {
        if (code == KITTY_LEFT_SHIFT || code == KITTY_RIGHT_SHIFT) {
            d->shift = static_cast<uint8_t>(release ? d->shift & ~SHIFT_BIT_SHIFT : d->shift | SHIFT_BIT_SHIFT);
            return;
        }
        if (code == KITTY_LEFT_CONTROL || code == KITTY_RIGHT_CONTROL) {
            d->shift = static_cast<uint8_t>(release ? d->shift & ~SHIFT_BIT_CTRL : d->shift | SHIFT_BIT_CTRL);
            return;
        }
        if (code == KITTY_LEFT_ALT || code == KITTY_RIGHT_ALT) {
            d->shift = static_cast<uint8_t>(release ? d->shift & ~SHIFT_BIT_GRPH : d->shift | SHIFT_BIT_GRPH);
            return;
        }
    }
    if (release) return;

    int mods = mod[0] > 0 ? static_cast<int>(mod[0] - 1) & 7 : 0;
    KeyEvent e{KEY_NONE, 0, 0, mods};
    if (final == 'u') {
        switch (code) {
        case 27: e.name = KEY_ESC; break;
        case 13: e.name = KEY_ENTER; break;
        case 9: e.name = KEY_TAB; break;
        case 127: case 8: e.name = KEY_BS; break;
        case KITTY_KP_ENTER: e.name = KEY_ENTER; break;
        default:
            if (code >= KITTY_KP_0 && code <= KITTY_KP_9) {
                e.name = KEY_CHAR;
                e.codepoint = '0' + (code - KITTY_KP_0);
            } else if (code >= 0x20 && code < 57344) {
                e.name = KEY_CHAR;
                // The text the key produced, else its shifted form, else the key.
                long text[3];
                parse_field(fields.size() > 2 ? fields[2] : std::string(), text);
                if (text[0] >= 0x20 && !(mods & (MOD_CTRL | MOD_ALT))) {
                    e.codepoint = static_cast<uint32_t>(text[0]);
                    e.mods &= ~MOD_SHIFT;
                } else if ((mods & MOD_SHIFT) && key[1] >= 0x20) {
                    e.codepoint = static_cast<uint32_t>(key[1]);
                } else {
                    e.codepoint = code;
                    if ((mods & MOD_SHIFT) && code >= 'a' && code <= 'z') e.codepoint = code - 0x20;
                }
                if (e.codepoint == 'h' && (mods & MOD_CTRL)) e.name = KEY_BS;
            }
            break;
        }
    } else if (final == '~') {
        e = key_of_number(static_cast<long>(code), mods, d->shift_adds_ten);
    } else {
        e = key_of_final(final, mods);
    }
    // F13 and up are SHIFT with a key: the shift byte says so as for a key of its own.
    d->shift = static_cast<uint8_t>(d->shift | key_shift_bits(e.mods & ~mods));
    key_event_words(e, out);
}

// xterm's modifyOtherKeys form ESC [ 27 ; mods ; code ~ is the CSI u form with its
// fields turned round; without its code it is no key.
void other_keys_sequence(KeyDecoder* d, const std::vector<std::string>& fields, std::vector<uint16_t>* out) {
    if (fields.size() != 3 || fields[2].find_first_of("0123456789") == std::string::npos) return;
    kitty_sequence(d, "\x1b[" + fields[2] + ";" + fields[1] + "u", out);
}

// A key decoded without a protocol report: its modifiers are the shift byte's.
void key_words(KeyDecoder* d, const KeyEvent& e, std::vector<uint16_t>* out) {
    push_shift(d, e.mods + 1, false);
    d->caps = 0;
    key_event_words(e, out);
}

// The same, for a form read here that may name no key: that one changes nothing.
void known_key_words(KeyDecoder* d, const KeyEvent& e, std::vector<uint16_t>* out) {
    if (e.name != KEY_NONE) key_words(d, e, out);
}

// Takes every key the library has complete.
void drain(KeyDecoder* d, std::vector<uint16_t>* out, bool force) {
    for (;;) {
        // Cleared each time: for some sequences the library reports a key it never
        // filled in.
        TermKeyKey k{};
        TermKeyResult r = force ? termkey_getkey_force(d->tk, &k) : termkey_getkey(d->tk, &k);
        d->tk_waiting = r == TERMKEY_RES_AGAIN;
        if (r != TERMKEY_RES_KEY) return;
        if (k.type == TERMKEY_TYPE_UNKNOWN_CSI || k.type == TERMKEY_TYPE_MOUSE ||
            k.type == TERMKEY_TYPE_POSITION || k.type == TERMKEY_TYPE_MODEREPORT ||
            k.type == TERMKEY_TYPE_DCS || k.type == TERMKEY_TYPE_OSC)
            continue;
        KeyEvent e = from_termkey(k);
        if (e.name == KEY_NONE) continue;
        key_words(d, e, out);
    }
}

void to_library(KeyDecoder* d, const char* bytes, size_t count, std::vector<uint16_t>* out) {
    while (count > 0) {
        size_t taken = termkey_push_bytes(d->tk, bytes, count);
        if (taken == 0 || taken == static_cast<size_t>(-1)) {
            // Its buffer is full of something it cannot finish: take that as typed.
            drain(d, out, true);
            taken = termkey_push_bytes(d->tk, bytes, count);
            if (taken == 0 || taken == static_cast<size_t>(-1)) return;
        }
        bytes += taken;
        count -= taken;
        drain(d, out, false);
    }
}

// Length of the UTF-8 character that starts at b[i]: its byte count when it is whole
// and valid, 0 when b ends inside a character that is valid so far, -1 when the
// byte at i starts nothing valid (a stray continuation byte such as the C1 control
// 9Bh, a lead byte whose followers do not fit).
int utf8_length(const std::string& b, size_t i) {
    uint8_t c = static_cast<uint8_t>(b[i]);
    if (c < 0x80) return 1;
    int n;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else return -1;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
    for (int k = 1; k < n; k++) {
        if (i + k >= b.size()) return 0;
        uint8_t f = static_cast<uint8_t>(b[i + k]);
        if (k == 1 ? (f < low || f > high) : (f < 0x80 || f > 0xBF)) return -1;
    }
    return n;
}

// Drops from b every byte that is not part of a whole, valid UTF-8 character, but
// keeps a character cut off at the end (its rest is on the way). A stray 9Bh is the
// 8-bit form of CSI and becomes ESC [, so that the sequence it starts is read (or
// dropped) like any other: libtermkey would read it as a control sequence of its own,
// and some of those crash it.
void keep_valid_utf8(std::string* b) {
    std::string clean;
    size_t i = 0;
    while (i < b->size()) {
        int n = utf8_length(*b, i);
        if (n == 0) {
            clean.append(*b, i, std::string::npos);
            break;
        }
        if (n < 0) {
            if (static_cast<uint8_t>((*b)[i]) == 0x9B) clean += "\x1b[";
            i++;
            continue;
        }
        clean.append(*b, i, static_cast<size_t>(n));
        i += static_cast<size_t>(n);
    }
    b->swap(clean);
}

// Where the whole characters of b end: before a character cut off by the end of what
// has been read, which waits for its rest here rather than inside the library.
size_t whole_text_end(const std::string& b) {
    for (size_t back = 1; back <= 3 && back <= b.size(); back++)
        if (utf8_length(b, b.size() - back) == 0) return b.size() - back;
    return b.size();
}

bool is_param(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool is_final(char c) { return c >= 0x40 && c <= 0x7E; }

// A sequence longer than this is garbage, not a key.
constexpr size_t MAX_SEQUENCE = 64;
// A control string (a terminal's report) longer than this is dropped unread.
constexpr size_t MAX_STRING = 4096;

// ESC P, ESC ], ESC X, ESC ^, ESC _ open a control string that runs to ST (ESC \) or
// BEL. The library is never given one: it would swallow whatever came after, the
// sequences we check included, and it crashes on some mixtures.
bool opens_string(char c) { return c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_'; }

// True when b[from, to) is a number, digits and nothing else.
bool digits_only(const std::string& b, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t k = from; k < to; k++)
        if (b[k] < '0' || b[k] > '9') return false;
    return true;
}

// ESC O params final: the modifiers are the last number of the parameters (ESC O 5 P,
// ESC O 1 ; 5 P), given as the protocol gives them (modifiers + 1).
KeyEvent ss3_key(const std::string& params, char final) {
    size_t last = params.rfind(';');
    long mods[3];
    parse_field(last == std::string::npos ? params : params.substr(last + 1), mods);
    return key_of_final(final, mods[0] > 0 ? static_cast<int>(mods[0] - 1) & 7 : 0);
}

// urxvt's ESC [ n ~ with its last byte for the modifiers: '$' SHIFT, '^' CTRL, '@'
// both. ESC [ 23 ^ is CTRL with SHIFT+F1 there (SHIFT+F1 being ESC [ 23 ~); ESC [ 23 $
// and ESC [ 23 @ are F11 with SHIFT.
KeyEvent rxvt_key(const KeyDecoder* d, const std::string& seq) {
    const char final = seq.back();
    const int mods = final == '$' ? MOD_SHIFT : final == '^' ? MOD_CTRL : MOD_SHIFT | MOD_CTRL;
    long number[3];
    parse_field(seq.substr(2, seq.size() - 3), number);
    return key_of_number(number[0], mods, d->shift_adds_ten && final == '^');
}

// Alt with the character (GRPH).
KeyEvent alt_key(char c) { return KeyEvent{KEY_CHAR, static_cast<uint8_t>(c), 0, MOD_ALT}; }

void process(KeyDecoder* d, std::vector<uint16_t>* out) {
    std::string& b = d->held;
    while (!b.empty()) {
        if (b[0] != '\x1b') {
            size_t next = b.find('\x1b');
            size_t n = next == std::string::npos ? whole_text_end(b) : next;
            if (n == 0) return;
            to_library(d, b.data(), n, out);
            b.erase(0, n);
            continue;
        }
        if (b.size() == 1) return;
        if (b[1] == '\x1b') {
            // Esc, then another sequence right behind it.
            key_event_words(KeyEvent{KEY_ESC, 0, 0, 0}, out);
            b.erase(0, 1);
            continue;
        }
        if (opens_string(b[1])) {
            size_t j = 2;
            while (j < b.size() && b[j] != '\x1b' && b[j] != '\a') j++;
            if (j == b.size() || (b[j] == '\x1b' && j + 1 == b.size())) {
                if (b.size() > MAX_STRING) b.clear();
                return;
            }
            if (b[j] == '\a' || b[j + 1] == '\\') {
                b.erase(0, j + (b[j] == '\a' ? 1 : 2));
                continue;
            }
            // Another sequence cuts the string off; with nothing in it, it was Alt
            // and a key.
            if (j == 2) key_words(d, alt_key(b[1]), out);
            b.erase(0, j);
            continue;
        }
        // The library is given only whole sequences, so that it never holds the
        // start of one whose rest would reach it unchecked.
        if (b[1] == 'O') {
            if (b.size() == 2) return;
            if (b[2] == '\x1b') {
                key_words(d, alt_key('O'), out);
                b.erase(0, 2);
                continue;
            }
            int n = utf8_length(b, 2);
            if (n == 0) return;
            if (n != 1) {
                b.erase(0, 2);  // ESC O and a character that is no final byte
                continue;
            }
            if (is_param(b[2])) {
                // ESC O mods P (Konsole, old xterm): a key with its modifiers.
                size_t j = 2;
                while (j < b.size() && is_param(b[j])) j++;
                if (j == b.size()) {
                    if (b.size() > MAX_SEQUENCE) b.clear();
                    return;
                }
                if (is_final(b[j])) known_key_words(d, ss3_key(b.substr(2, j - 2), b[j]), out);
                b.erase(0, is_final(b[j]) ? j + 1 : j);
                continue;
            }
            if (b[2] >= 'a' && b[2] <= 'd') {
                // urxvt's CTRL with an arrow.
                key_words(d, key_of_final(static_cast<char>(b[2] - 'a' + 'A'), MOD_CTRL), out);
                b.erase(0, 3);
                continue;
            }
            to_library(d, b.data(), 3, out);
            b.erase(0, 3);
            continue;
        }
        if (b[1] != '[') {
            // Alt+key: the library reads it, and the text up to the next Esc.
            if (utf8_length(b, 1) == 0) return;
            size_t next = b.find('\x1b', 1);
            size_t n = next == std::string::npos ? whole_text_end(b) : next;
            to_library(d, b.data(), n, out);
            b.erase(0, n);
            continue;
        }
        // The Linux console sends F1 to F5 as ESC [ [ A to E, which no CSI reader
        // takes whole ('[' is a final byte there).
        if (b.size() >= 3 && b[2] == '[') {
            if (b.size() == 3) return;
            if (b[3] >= 'A' && b[3] <= 'E') {
                key_words(d, KeyEvent{KEY_FUNCTION, 0, b[3] - 'A' + 1, 0}, out);
                b.erase(0, 4);
                continue;
            }
        }
        size_t i = 2;
        while (i < b.size() && is_param(b[i])) i++;
        // urxvt ends a key's number with '$' for SHIFT, an intermediate byte elsewhere.
        const bool rxvt_shift = i < b.size() && b[i] == '$' && digits_only(b, 2, i);
        if (!rxvt_shift)
            while (i < b.size() && is_intermediate(b[i])) i++;
        if (i == b.size()) {
            if (b.size() > MAX_SEQUENCE) b.clear();
            return;
        }
        if (!is_final(b[i]) && !rxvt_shift) {
            // Broken sequence: drop its start and read on from the odd byte.
            b.erase(0, i);
            continue;
        }
        std::string seq = b.substr(0, i + 1);
        b.erase(0, i + 1);
        // No key's sequence has intermediate bytes, and libtermkey 0.22 (like the
        // decoder inside libtickit 0.4) crashes on some of them (ESC [ SP H).
        if (i > 2 && is_intermediate(seq[i - 1])) continue;
        // Nor do the private forms ESC [ < = > (reports we never asked for); the
        // library reads some of them as a key it leaves unset.
        if (seq[2] == '<' || seq[2] == '=' || seq[2] == '>') continue;
        // Nor mouse reports (never asked for): with fewer than three numbers the library
        // reads the next three bytes as the old form's coordinates, whatever they are,
        // and some crash it.
        if (seq.back() == 'M') continue;
        const char final = seq.back();
        if (final == '$' || final == '^' || final == '@') {
            if (digits_only(seq, 2, seq.size() - 1)) known_key_words(d, rxvt_key(d, seq), out);
            continue;
        }
        if (seq.size() == 3 && final >= 'a' && final <= 'd') {
            // urxvt's SHIFT with an arrow.
            key_words(d, key_of_final(static_cast<char>(final - 'a' + 'A'), MOD_SHIFT), out);
            continue;
        }
        if (seq.back() == 'u' || seq.find(':') != std::string::npos || seq[2] == '?') {
            kitty_sequence(d, seq, out);
            continue;
        }
        std::vector<std::string> fields = csi_fields(seq);
        // The library keeps 16 numbers; no key sends more.
        if (fields.size() > 16) continue;
        // ESC [ n ~ is read here: without a number the library takes the one its last
        // sequence left on its stack, and 27 there makes it read a character code it
        // was not sent (both crashed it).
        if (seq.back() != '~') {
            to_library(d, seq.data(), seq.size(), out);
            continue;
        }
        long first[3];
        parse_field(fields[0], first);
        if (first[0] == 27)
            other_keys_sequence(d, fields, out);
        else
            kitty_sequence(d, seq, out);
    }
}

}  // namespace

namespace {

// urxvt and the Linux console make SHIFT with F1-F10 the keys F11-F20 (their terminfo
// gives kf13 as ESC [ 25 ~), so their F11 and F12 are SHIFT+F1 and SHIFT+F2. GNU screen
// passes the keys on as they come (TERM screen.linux, screen.rxvt-unicode).
bool shift_adds_ten(const char* term) {
    if (term == nullptr) return false;
    std::string name = term;
    if (name.rfind("screen.", 0) == 0) name.erase(0, 7);
    return name.rfind("rxvt", 0) == 0 || name.rfind("linux", 0) == 0;
}

}  // namespace

int key_decoder_open(KeyDecoder* d, const char* term) {
    *d = KeyDecoder{};
    d->shift_adds_ten = shift_adds_ten(term);
    d->tk = termkey_new_abstract(term && term[0] ? term : "xterm",
                                 TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP);
    if (d->tk == nullptr) d->tk = termkey_new_abstract("xterm", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP);
    return d->tk ? 0 : -1;
}

void key_decoder_close(KeyDecoder* d) {
    if (d->tk) termkey_destroy(d->tk);
    d->tk = nullptr;
}

void key_decoder_feed(KeyDecoder* d, const char* bytes, size_t count, std::vector<uint16_t>* out) {
    d->held.append(bytes, count);
    keep_valid_utf8(&d->held);
    process(d, out);
}

bool key_decoder_waiting(const KeyDecoder* d) { return !d->held.empty() || d->tk_waiting; }

void key_decoder_flush(KeyDecoder* d, std::vector<uint16_t>* out) {
    std::string rest;
    rest.swap(d->held);
    // What is held is the start of one sequence or character. Esc alone, ESC O and
    // ESC [ are keys as typed (Esc, Alt+O, Alt+[), ESC and a string's opening Alt and
    // that key; anything longer was cut off and is dropped.
    if (rest == "\x1b" || rest == "\x1bO" || rest == "\x1b[")
        termkey_push_bytes(d->tk, rest.data(), rest.size());
    else if (rest.size() == 2 && rest[0] == '\x1b' && opens_string(rest[1]))
        key_words(d, alt_key(rest[1]), out);
    drain(d, out, true);
}
