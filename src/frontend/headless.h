// The headless driver (K8_DISPLAY=headless): a key script, a virtual clock and screen
// dumps, for tests and for users without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads K8_KEYS / K8_KEYS_FILE, K8_CLOCK, K8_SNAP_DIR and K8_SCREEN_DUMP; exits with
// code 2 and a one-line message naming the problem when one of them is bad.
void headless_init();
void headless_wait_input(int timeout_ms);
long long headless_clock();
void headless_at_exit();

// One token of a key script.
enum KeyTokenKind { TOKEN_KEY, TOKEN_SHIFT_DOWN, TOKEN_SHIFT_UP, TOKEN_CTRL_DOWN, TOKEN_CTRL_UP,
                    TOKEN_WAIT, TOKEN_SNAP };
struct KeyToken {
    KeyTokenKind kind;
    uint16_t key;      // TOKEN_KEY: the key word as typed without held shift keys
    long long seconds; // TOKEN_WAIT
    std::string name;  // TOKEN_SNAP: a plain file name
};

// The tokens of a key script; false with a one-line message in error when it is bad.
bool parse_key_script(const std::string& text, std::vector<KeyToken>* tokens, std::string* error);
