// A freshly powered-on machine with the text screen started, and plane accessors by
// 1-based column and row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "screen/text_screen.h"

// Cell words of the two kanji the tests use: 漢 (SJIS 8A BF, JIS 3441) and
// 字 (SJIS 8E 9A, JIS 3B7A); the right half has 8000h added.
constexpr uint16_t KAN_L = 0x4114, KAN_R = 0xC114;
constexpr uint16_t JI_L = 0x7A1B, JI_R = 0xFA1B;
#define KAN "\x8A\xBF"
#define JI "\x8E\x9A"

inline uint16_t chr(int col, int row) { return machine().text_char[(row - 1) * 80 + col - 1]; }
inline uint16_t attr(int col, int row) { return machine().text_attr[(row - 1) * 80 + col - 1]; }
inline int cursor_col() { return machine().con_cursor_col + 1; }
inline int cursor_row() { return machine().con_cursor_row + 1; }

// Character words of n cells from col, row.
inline std::vector<uint16_t> cells(int col, int row, int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(chr(col + i, row));
    return out;
}

// Character words a text of ASCII, KAN and JI shows as.
inline std::vector<uint16_t> words(const std::string& text) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (b == 0x8A) { out.push_back(KAN_L); out.push_back(KAN_R); ++i; }
        else if (b == 0x8E) { out.push_back(JI_L); out.push_back(JI_R); ++i; }
        else out.push_back(b);
    }
    return out;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        screen_state.lead_byte = 0;
        screen_state.window_lead_byte = 0;
        screen_start();
    }
    void TearDown() override { screen_end(); }

    // Every cell gets a distinct character and attribute word.
    static void fill_screen() {
        for (int i = 0; i < VRAM_CELLS; ++i) {
            machine().text_char[i] = static_cast<uint16_t>(0x21 + i % 90);
            machine().text_attr[i] = static_cast<uint16_t>(0x01 + (i % 8) * 0x20);
        }
    }
};
