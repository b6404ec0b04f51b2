// The headless driver (K8_DISPLAY=headless): a key script, a virtual clock and screen
// dumps, for tests and for users without a terminal.
#pragma once

// Reads K8_KEYS / K8_KEYS_FILE, K8_CLOCK, K8_SNAP_DIR and K8_SCREEN_DUMP; exits with
// code 2 and a one-line message naming the problem when one of them is bad.
void headless_init();
void headless_wait_input(int timeout_ms);
long long headless_clock();
void headless_at_exit();
