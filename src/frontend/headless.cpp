#include "frontend/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/keyboard_layout.h"
#include "frontend/screen_dump.h"
#include "platform/charset.h"
#include "platform/machine.h"

// The key script: tokens taken one by one as the program asks for input.
//
// Characters of a quoted text that are not ASCII arrive as their Shift-JIS bytes, one
// key word a byte (a double-byte character as lead byte, then second byte), with the
// scan code SCAN_TEXT_BYTE.
namespace {

struct Headless {
    std::vector<KeyToken> script;
    size_t next;
    long long wait_left;     // seconds of a WAIT still to pass, one per unanswered poll
    long long clock_offset;  // seconds of virtual time passed through WAIT
    bool clock_fixed;        // K8_CLOCK given: time stands still but for WAIT
    long long clock_start;
    std::string snap_dir;
    std::string screen_dump;
};
Headless state;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(2);
}

// The key word of a printable ASCII character, or 0 for one the keyboard does not have.
uint16_t ascii_key(char c) {
    uint8_t scan = keyboard_scan_code(static_cast<uint8_t>(c));
    if (scan == NO_SCAN_CODE) return 0;
    return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(c));
}

struct NamedKey {
    const char* name;
    uint16_t key;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"ESC", SCAN_ESC << 8 | 0x1B},   {"RETURN", SCAN_RETURN << 8 | 0x0D}, {"BS", SCAN_BS << 8 | 0x08},
    {"TAB", SCAN_TAB << 8 | 0x09},   {"SPACE", SCAN_SPACE << 8 | 0x20},   {"INS", SCAN_INS << 8},
    {"DEL", SCAN_DEL << 8},          {"UP", SCAN_UP << 8},                {"DOWN", SCAN_DOWN << 8},
    {"LEFT", SCAN_LEFT << 8},        {"RIGHT", SCAN_RIGHT << 8},          {"HOME", SCAN_HOME << 8},
    {"HELP", SCAN_HELP << 8},        {"ROLLUP", SCAN_ROLL_UP << 8},       {"ROLLDOWN", SCAN_ROLL_DOWN << 8},
};

// F1-F10, S-F1-S-F10, C-F1-C-F10: the key word, or 0.
uint16_t function_key(const std::string& word) {
    uint8_t base = SCAN_F1;
    std::string rest = word;
    if (rest.rfind("S-", 0) == 0) {
        base = SCAN_SHIFT_F1;
        rest = rest.substr(2);
    } else if (rest.rfind("C-", 0) == 0) {
        base = SCAN_CTRL_F1;
        rest = rest.substr(2);
    }
    if (rest.size() < 2 || rest[0] != 'F') return 0;
    int n = 0;
    for (size_t i = 1; i < rest.size(); i++) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        n = n * 10 + (rest[i] - '0');
        if (n > 10) return 0;
    }
    if (n < 1 || rest[1] == '0') return 0;
    return static_cast<uint16_t>((base + n - 1) << 8);
}

KeyToken key_token(uint16_t key) { return KeyToken{TOKEN_KEY, key, 0, {}}; }

// false with the message in error when the text cannot be typed.
bool add_text(const std::string& utf8, std::vector<KeyToken>& out, std::string* error) {
    std::string bytes = utf8_to_sjis(utf8);
    if (sjis_to_utf8(bytes) != utf8) {
        *error = "K8_KEYS: text \"" + utf8 + "\" has characters that Shift-JIS does not have";
        return false;
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b == '\n') {
            out.push_back(key_token(SCAN_RETURN << 8 | 0x0D));
        } else if (b == '\t') {
            out.push_back(key_token(SCAN_TAB << 8 | 0x09));
        } else if (b < 0x20) {
            *error = "K8_KEYS: text \"" + utf8 + "\" has a control character";
            return false;
        } else if (b < 0x7F && ascii_key(static_cast<char>(b))) {
            out.push_back(key_token(ascii_key(static_cast<char>(b))));
        } else {
            out.push_back(key_token(static_cast<uint16_t>(SCAN_TEXT_BYTE << 8 | b)));
        }
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool parse_seconds(const std::string& word, long long* out) {
    if (word.empty() || word.size() > 12) return false;
    long long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    *out = n;
    return true;
}

bool parse_tokens(const std::string& text, std::vector<KeyToken>* tokens, std::string* error) {
    std::vector<KeyToken>& out = *tokens;
    out.clear();
    size_t i = 0;
    // The word after WAIT or SNAP; empty (error set) when there is none.
    auto argument = [&](const char* what) {
        while (i < text.size() && is_blank(text[i])) i++;
        size_t start = i;
        while (i < text.size() && !is_blank(text[i])) i++;
        if (start == i) *error = std::string("K8_KEYS: ") + what + " needs an argument";
        return text.substr(start, i - start);
    };
    while (i < text.size()) {
        if (is_blank(text[i])) {
            i++;
            continue;
        }
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) {
                *error = "K8_KEYS: unterminated quote: " + text.substr(i);
                return false;
            }
            if (!add_text(text.substr(i + 1, end - i - 1), out, error)) return false;
            i = end + 1;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !is_blank(text[i])) i++;
        std::string word = text.substr(start, i - start);
        if (word == "+SHIFT") {
            out.push_back(KeyToken{TOKEN_SHIFT_DOWN, 0, 0, {}});
        } else if (word == "-SHIFT") {
            out.push_back(KeyToken{TOKEN_SHIFT_UP, 0, 0, {}});
        } else if (word == "+CTRL") {
            out.push_back(KeyToken{TOKEN_CTRL_DOWN, 0, 0, {}});
        } else if (word == "-CTRL") {
            out.push_back(KeyToken{TOKEN_CTRL_UP, 0, 0, {}});
        } else if (word == "WAIT") {
            std::string n = argument("WAIT");
            if (n.empty()) return false;
            long long seconds;
            if (!parse_seconds(n, &seconds)) {
                *error = "K8_KEYS: WAIT needs a number of seconds, not \"" + n + "\"";
                return false;
            }
            out.push_back(KeyToken{TOKEN_WAIT, 0, seconds, {}});
        } else if (word == "SNAP") {
            std::string name = argument("SNAP");
            if (name.empty()) return false;
            if (name == "." || name == ".." || name.find('/') != std::string::npos) {
                *error = "K8_KEYS: SNAP needs a plain file name (no \"/\", not \".\" or \"..\"), not \"" + name + "\"";
                return false;
            }
            out.push_back(KeyToken{TOKEN_SNAP, 0, 0, name});
        } else if (word.size() == 1 && ascii_key(word[0]) && word[0] != ' ') {
            out.push_back(key_token(ascii_key(word[0])));
        } else if (word.size() == 3 && word[0] == 'C' && word[1] == '-' &&
                   ((word[2] >= 'a' && word[2] <= 'z') || (word[2] >= 'A' && word[2] <= 'Z'))) {
            char letter = static_cast<char>(word[2] | 0x20);
            out.push_back(key_token(static_cast<uint16_t>((ascii_key(letter) & 0xFF00) | (letter - 'a' + 1))));
        } else if (uint16_t fkey = function_key(word)) {
            out.push_back(key_token(fkey));
        } else {
            uint16_t key = 0;
            for (const NamedKey& named : NAMED_KEYS)
                if (word == named.name) key = named.key;
            if (key == 0) {
                *error = "K8_KEYS: unknown key token \"" + word + "\"";
                return false;
            }
            out.push_back(key_token(key));
        }
    }
    return true;
}

}  // namespace

bool parse_key_script(const std::string& text, std::vector<KeyToken>* tokens, std::string* error) {
    if (parse_tokens(text, tokens, error)) return true;
    // The message quotes the script, which may hold line ends: it stays one line.
    for (char& c : *error)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return false;
}

namespace {



// Held shift keys act on the key as the keyboard BIOS would: SHIFT and CTRL change the
// scan code of f1-f10, SHIFT upper-cases a letter, CTRL turns a letter into its control
// character.
uint16_t with_shift_keys(uint16_t key) {
    uint8_t shift = machine().shift_keys;
    uint8_t scan = static_cast<uint8_t>(key >> 8), ch = static_cast<uint8_t>(key & 0xFF);
    if (scan >= SCAN_F1 && scan < SCAN_F1 + 10) {
        if (shift & SHIFT_BIT_CTRL) return static_cast<uint16_t>((scan - SCAN_F1 + SCAN_CTRL_F1) << 8);
        if (shift & SHIFT_BIT_SHIFT) return static_cast<uint16_t>((scan - SCAN_F1 + SCAN_SHIFT_F1) << 8);
        return key;
    }
    bool letter = scan != SCAN_TEXT_BYTE && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
    if (!letter) return key;
    if (shift & SHIFT_BIT_CTRL) return static_cast<uint16_t>(scan << 8 | ((ch | 0x20) - 'a' + 1));
    if ((shift & SHIFT_BIT_SHIFT) && ch >= 'a') return static_cast<uint16_t>(scan << 8 | (ch - 0x20));
    return key;
}

std::string snap_path(const std::string& name) {
    std::string dir = state.snap_dir.empty() ? "." : state.snap_dir;
    return dir + "/" + name;
}

// Carries out a token that is not a key.
void run_token(const KeyToken& token, bool polling) {
    Machine& m = machine();
    switch (token.kind) {
    case TOKEN_SHIFT_DOWN: m.shift_keys |= SHIFT_BIT_SHIFT; break;
    case TOKEN_SHIFT_UP: m.shift_keys &= static_cast<uint8_t>(~SHIFT_BIT_SHIFT); break;
    case TOKEN_CTRL_DOWN: m.shift_keys |= SHIFT_BIT_CTRL; break;
    case TOKEN_CTRL_UP: m.shift_keys &= static_cast<uint8_t>(~SHIFT_BIT_CTRL); break;
    case TOKEN_SNAP: write_screen_dump_or_exit(snap_path(token.name)); break;
    case TOKEN_WAIT:
        if (polling) {
            // This poll is the first unanswered one of the wait. Whole hours pass at
            // once with it, so that a wait costs at most an hour of polls whatever its
            // length: the minute and second the program reads after each poll are the
            // ones of a wait of one second a poll, and what the program does by the
            // clock (the idle time-out, minutes of an hour) comes at the same minute.
            if (token.seconds > 0) {
                long long hours = (token.seconds - 1) / 3600 * 3600;
                state.clock_offset += 1 + hours;
                state.wait_left = token.seconds - 1 - hours;
            }
        } else {
            state.clock_offset += token.seconds;
        }
        break;
    case TOKEN_KEY: break;
    }
}

[[noreturn]] void script_used_up() {
    write_screen_dump_or_exit(snap_path("final"));
    std::fprintf(stderr, "%s: the key script is used up while the program waits for a key (exit 98)\n",
                 program_invocation_short_name);
    std::exit(98);
}

bool read_file(const char* path, std::string* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// "YYYY-MM-DD HH:MM:SS" in local time, as seconds since the epoch; -1 when malformed.
long long parse_clock(const char* text) {
    if (std::strlen(text) != 19) return -1;
    static const char SHAPE[] = "0000-00-00 00:00:00";
    for (int i = 0; i < 19; i++) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (SHAPE[i] == '0' ? !digit : text[i] != SHAPE[i]) return -1;
    }
    struct tm t {};
    std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                &t.tm_min, &t.tm_sec);
    int year = t.tm_year, month = t.tm_mon, day = t.tm_mday;
    if (year < 1980 || month < 1 || month > 12 || day < 1 || day > 31 || t.tm_hour > 23 ||
        t.tm_min > 59 || t.tm_sec > 59)
        return -1;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    time_t when = std::mktime(&t);
    // mktime moves a day that the month does not have (30 February) into the next one.
    if (when == static_cast<time_t>(-1) || t.tm_mday != day) return -1;
    return static_cast<long long>(when);
}

}  // namespace

void headless_init() {
    state = Headless{};
    std::string script;
    const char* keys = std::getenv("K8_KEYS");
    const char* keys_file = std::getenv("K8_KEYS_FILE");
    if (keys) {
        script = keys;
    } else if (keys_file) {
        if (!read_file(keys_file, &script))
            fail(std::string("K8_KEYS_FILE: cannot read \"") + keys_file + "\": " + std::strerror(errno));
    }
    std::string error;
    if (!parse_key_script(script, &state.script, &error)) fail(error);
    const char* clock = std::getenv("K8_CLOCK");
    if (clock) {
        state.clock_start = parse_clock(clock);
        if (state.clock_start < 0)
            fail(std::string("K8_CLOCK: malformed time \"") + clock + "\" (YYYY-MM-DD HH:MM:SS)");
        state.clock_fixed = true;
    }
    const char* snap_dir = std::getenv("K8_SNAP_DIR");
    if (snap_dir) state.snap_dir = snap_dir;
    const char* screen_dump = std::getenv("K8_SCREEN_DUMP");
    if (screen_dump) state.screen_dump = screen_dump;
}

void headless_wait_input(int timeout_ms) {
    bool polling = timeout_ms >= 0;
    if (polling && state.wait_left > 0) {
        state.wait_left--;
        state.clock_offset++;
        return;
    }
    if (!polling) {
        state.clock_offset += state.wait_left;
        state.wait_left = 0;
    }
    for (;;) {
        if (state.next >= state.script.size()) script_used_up();
        const KeyToken& token = state.script[state.next++];
        if (token.kind == TOKEN_KEY) {
            key_buffer_push(with_shift_keys(token.key));
            return;
        }
        run_token(token, polling);
        if (polling) return;
    }
}

long long headless_clock() {
    long long base = state.clock_fixed ? state.clock_start : static_cast<long long>(std::time(nullptr));
    return base + state.clock_offset;
}

void headless_at_exit() {
    if (!state.screen_dump.empty()) write_screen_dump_at_exit(state.screen_dump);
}
