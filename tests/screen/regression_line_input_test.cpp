// Found by fuzzing: a field already full with the cursor at its end still reads one
// character, and a double-byte character typed there was stored whole, writing its NUL
// one byte past the max + 2 the buffer is promised. The same holds for any character
// when the text comes back in with max + 1 bytes (a pair filled the field last time).
#include <cstring>
#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "screen/line_input.h"
#include "screen_fixture.h"

namespace {

using RegressionLineInput = ScreenTest;

TEST_F(RegressionLineInput, CharacterIntoFullFieldAtItsEndStaysInTheBuffer) {
    constexpr int MAX = 4;
    struct Case {
        const char* name;
        const char* text;
        int pos;
        std::vector<uint16_t> keys;
        int result;
        int want_pos;  // the cursor, at the text's end, + 1
    } cases[] = {
        {"pair after max bytes", "ABCD", MAX + 1, {0x8A, 0xBF}, 0xBF, MAX + 1},
        {"character after max + 1 bytes", "ABC" KAN, MAX + 3, {'x'}, 'x', MAX + 2},
        {"pair after max + 1 bytes", "ABC" KAN, MAX + 3, {0x8E, 0x9A}, 0x9A, MAX + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The promised room, then guard bytes that must stay.
        std::vector<char> buf(MAX + 2 + 4, '\xAA');
        std::memcpy(buf.data(), c.text, std::strlen(c.text) + 1);
        for (uint16_t k : c.keys) key_buffer_push(k);
        int pos = c.pos;
        const int result = line_input(buf.data(), MAX, 10, 5, &pos, 0, 0);
        for (size_t i = MAX + 2; i < buf.size(); ++i) EXPECT_EQ(buf[i], '\xAA') << "written at " << i;
        EXPECT_EQ(std::string(buf.data()), c.text);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(pos, c.want_pos);
        EXPECT_EQ(machine().key_count, 0);
        EXPECT_EQ(keys_redefined, 0);
    }
}

}  // namespace
