// The keyboard BIOS and DOS character input: the buffer of key words, the DOS key
// definitions of keys 21-28, and the key wait that blocks for host input without
// burning a processor (it follows what the screen showed at the last wait).
#include <cstring>
#include <ctime>

#include "platform/display.h"
#include "platform/machine_internal.h"

namespace {

// What the screen showed at the last key wait, as the front ends see it.
struct ShownScreen {
    uint16_t text_char[VRAM_CELLS], text_attr[VRAM_CELLS], palette[16];
    uint16_t cursor_offset;
    uint8_t cursor_shown, crt_mode, con_line_mode;
    uint32_t gfx_drawings;
    // The last wait found the screen as the wait before it had left it.
    bool settled = true;
};
ShownScreen shown_screen;

uint16_t key_buffer_pop() {
    Machine& m = machine();
    uint16_t key = m.key_buffer[m.key_head];
    m.key_head = (m.key_head + 1) % KEY_BUFFER_SIZE;
    m.key_count--;
    return key;
}

// The DOS key number (21-28) of a scan code, or 0.
int key_number_of_scan(uint8_t scan) {
    if (scan >= SCAN_ROLL_UP && scan <= SCAN_DOWN) return KEY_DEF_FIRST + (scan - SCAN_ROLL_UP);
    return 0;
}

// Takes one key from the buffer into DOS's view of it: its definition's bytes for
// keys 21-28, else its character code. Returns the first byte, or -1 when the key
// gives nothing through DOS (an empty definition, or a key without a character).
int dos_take_key() {
    Machine& m = machine();
    uint16_t key = key_buffer_pop();
    int number = key_number_of_scan(static_cast<uint8_t>(key >> 8));
    if (number != 0) {
        const uint8_t* def = m.key_defs[number - KEY_DEF_FIRST];
        int length = 0;
        while (length < KEY_DEF_SIZE && def[length] != 0) length++;
        if (length == 0) return -1;
        std::memcpy(m.dos_pending, def, static_cast<size_t>(length));
        m.dos_pending_count = length;
        m.dos_pending_pos = 1;
        return def[0];
    }
    uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    return ch != 0 ? ch : -1;
}

int dos_pending_byte() {
    Machine& m = machine();
    if (m.dos_pending_pos >= m.dos_pending_count) return -1;
    return m.dos_pending[m.dos_pending_pos++];
}

// Takes the screen as it is now as the one shown; true when it differs from the last.
bool take_shown_screen() {
    const Machine& m = machine();
    ShownScreen& s = shown_screen;
    bool same = s.gfx_drawings == m.gfx_drawings && s.cursor_offset == m.cursor_offset &&
                s.cursor_shown == m.cursor_shown && s.crt_mode == m.crt_mode &&
                s.con_line_mode == m.con_line_mode &&
                std::memcmp(s.text_char, m.text_char, sizeof s.text_char) == 0 &&
                std::memcmp(s.text_attr, m.text_attr, sizeof s.text_attr) == 0 &&
                std::memcmp(s.palette, m.palette, sizeof s.palette) == 0;
    if (same) return false;
    std::memcpy(s.text_char, m.text_char, sizeof s.text_char);
    std::memcpy(s.text_attr, m.text_attr, sizeof s.text_attr);
    std::memcpy(s.palette, m.palette, sizeof s.palette);
    s.cursor_offset = m.cursor_offset;
    s.cursor_shown = m.cursor_shown;
    s.crt_mode = m.crt_mode;
    s.con_line_mode = m.con_line_mode;
    s.gfx_drawings = m.gfx_drawings;
    return true;
}

// Milliseconds until the shown clock's next second begins, and a little more, so
// that the clock read on waking shows the new second.
int until_next_second() {
    // The headless driver never blocks: any figure will do for its virtual clock.
    if (frontend_clock() >= 0) return 1000;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int>((1000000000L - now.tv_nsec + 999999) / 1000000) + 1;
}

// A wait for a key: the screen as it is now counts as shown.
void blocking_wait() {
    take_shown_screen();
    shown_screen.settled = true;
    frontend_wait_input(-1);
}

}  // namespace

void key_wait_reset() { shown_screen = ShownScreen{}; }

int key_wait_timeout() {
    bool changed = take_shown_screen();
    bool was_settled = shown_screen.settled;
    shown_screen.settled = !changed;
    if (!changed) return until_next_second();
    // One look without waiting tells a single change (the clock's second, a key's
    // answer) from a screen that changes on every pass (an animation).
    return was_settled ? 0 : 50;
}

uint16_t bios_key_wait() {
    while (machine().key_count == 0) blocking_wait();
    return key_buffer_pop();
}

int bios_key_sense(uint16_t* key) {
    Machine& m = machine();
    if (m.key_count == 0) frontend_wait_input(key_wait_timeout());
    if (m.key_count == 0) return 0;
    *key = m.key_buffer[m.key_head];
    return 1;
}

uint8_t bios_shift_state() { return machine().shift_keys; }

int key_buffer_push(uint16_t key) {
    Machine& m = machine();
    if (m.key_count >= KEY_BUFFER_SIZE) return 0;
    m.key_buffer[(m.key_head + m.key_count) % KEY_BUFFER_SIZE] = key;
    m.key_count++;
    return 1;
}

int dos_direct_input() {
    int b = dos_pending_byte();
    if (b >= 0) return b;
    Machine& m = machine();
    if (m.key_count == 0) frontend_wait_input(key_wait_timeout());
    while (m.key_count > 0) {
        b = dos_take_key();
        if (b >= 0) return b;
    }
    return 0;
}

int dos_char_input() {
    int b = dos_pending_byte();
    if (b >= 0) return b;
    for (;;) {
        while (machine().key_count == 0) blocking_wait();
        b = dos_take_key();
        if (b >= 0) return b;
    }
}

void dos_key_def_read(int key_number, uint8_t out[KEY_DEF_SIZE]) {
    if (key_number < KEY_DEF_FIRST || key_number >= KEY_DEF_FIRST + KEY_DEF_COUNT) {
        std::memset(out, 0, KEY_DEF_SIZE);
        return;
    }
    std::memcpy(out, machine().key_defs[key_number - KEY_DEF_FIRST], KEY_DEF_SIZE);
}

void dos_key_def_write(int key_number, const uint8_t in[KEY_DEF_SIZE]) {
    if (key_number < KEY_DEF_FIRST || key_number >= KEY_DEF_FIRST + KEY_DEF_COUNT) return;
    std::memcpy(machine().key_defs[key_number - KEY_DEF_FIRST], in, KEY_DEF_SIZE);
}
