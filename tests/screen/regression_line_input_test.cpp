// Found by fuzzing: a field already full with the cursor at its end still reads one
// character, and a double-byte character typed there was stored whole, writing its NUL
// one byte past the max + 2 the buffer is promised.
#include <cstring>
#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "screen/line_input.h"
#include "screen_fixture.h"

namespace {

using RegressionLineInput = ScreenTest;

TEST_F(RegressionLineInput, DoubleByteCharacterIntoFullFieldAtItsEndStaysInTheBuffer) {
    constexpr int MAX = 4;
    // The promised room, then guard bytes that must stay.
    std::vector<char> buf(MAX + 2 + 4, '\xAA');
    std::memcpy(buf.data(), "ABCD", 5);
    key_buffer_push(0x8A);
    key_buffer_push(0xBF);
    int pos = MAX + 1;
    const int result = line_input(buf.data(), MAX, 10, 5, &pos, 0, 0);
    for (size_t i = MAX + 2; i < buf.size(); ++i) EXPECT_EQ(buf[i], '\xAA') << "written at " << i;
    EXPECT_EQ(std::string(buf.data()), "ABCD");
    EXPECT_EQ(result, 0xBF);
    EXPECT_EQ(pos, MAX + 1);
    EXPECT_EQ(machine().key_count, 0);
    EXPECT_EQ(keys_redefined, 0);
}

}  // namespace
