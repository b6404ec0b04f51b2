/*
 * Checks reading keys by scan code, peeking at them, and swapping the definitions of the special
 * keys. Key words go into the machine's buffer with the scan code in the high byte, and come back
 * through key_read, key_read_scan or, without being taken, key_peek. keys_redefine and
 * keys_restore work as a pair around machine().key_defs, with keys_redefined telling which state
 * holds.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/machine.h"
#include "screen/keyboard.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        // A variable outside Machine, cleared here so that a test leaving it set does not affect
        // the next.
        keys_redefined = 0;
    }
};

TEST_F(Keyboard, ScanCodesOfShiftedFunctionKeys) {
    key_buffer_push(static_cast<uint16_t>((SCAN_SHIFT_F1 + 2) << 8));
    key_buffer_push(static_cast<uint16_t>(SCAN_CTRL_F10 << 8));
    key_buffer_push(0x1C0D);
    EXPECT_EQ(key_read_scan(), 0x84);
    EXPECT_EQ(key_read_scan(), 0x9B);
    uint16_t key = 0;
    EXPECT_EQ(key_read(&key), SCAN_RETURN);
    EXPECT_EQ(key, 0x1C0D);
}

TEST_F(Keyboard, PeekLeavesTheKeyWaiting) {
    uint16_t key = 0;
    EXPECT_EQ(key_peek(&key), 0);
    key_buffer_push(0x2062);
    // A key word of 0 is still a key: key_peek has to report it by its return value, not by the
    // word.
    key_buffer_push(0x0000);
    EXPECT_EQ(key_peek(&key), 1);
    EXPECT_EQ(key, 0x2062);
    key = 0;
    EXPECT_EQ(key_peek(&key), 1);
    EXPECT_EQ(key, 0x2062);
    EXPECT_EQ(key_read_scan(), SCAN_F);
    EXPECT_EQ(key_peek(&key), 1);
    EXPECT_EQ(key, 0x0000);
}

TEST_F(Keyboard, ShiftState) {
    machine().shift_keys = SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL;
    EXPECT_EQ(key_shift_state(), 0x11);
}

TEST_F(Keyboard, RedefinitionGivesLibraryCodesAndRestoreGivesThePreviousOnesBack) {
    // Definitions unlike the power-on ones, so a restore that merely wrote defaults would fail.
    // Key 26 is entry 5 of key_defs, as numbering starts at 21.
    const uint8_t own_left[KEY_DEF_SIZE] = {'a', 'b', 0, 0, 0, 0};
    dos_key_def_write(26, own_left);
    const uint8_t own_roll_up[KEY_DEF_SIZE] = {'r', 0, 0, 0, 0, 0};
    dos_key_def_write(21, own_roll_up);  // the first of the keys redefined
    uint8_t before[KEY_DEF_COUNT][KEY_DEF_SIZE];
    std::memcpy(before, machine().key_defs, sizeof before);

    keys_redefine();
    EXPECT_EQ(keys_redefined, 1);
    const uint8_t codes[KEY_DEF_COUNT] = {0x12, 0x03, 0x16, 0x07, 0x05, 0x13, 0x04, 0x18};
    for (int i = 0; i < KEY_DEF_COUNT; ++i) {
        const uint8_t want[KEY_DEF_SIZE] = {codes[i], 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(machine().key_defs[i], want, KEY_DEF_SIZE), 0) << i;
    }
    key_buffer_push(SCAN_LEFT << 8);
    EXPECT_EQ(dos_char_input(), 0x13);

    keys_restore();
    EXPECT_EQ(keys_redefined, 0);
    EXPECT_EQ(std::memcmp(machine().key_defs, before, sizeof before), 0);
    key_buffer_push(SCAN_LEFT << 8);
    EXPECT_EQ(dos_char_input(), 'a');
    EXPECT_EQ(dos_char_input(), 'b');
}

}  // namespace
