// The selector without memory for its window, its entries or its marks: it says which,
// and gives back what it had taken, the screen under the window included.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "filesel/file_selector.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"

namespace {
int arrays_until_failure = 0;  // n: the n-th array allocation that may fail, fails; 0 none
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (arrays_until_failure > 0 && --arrays_until_failure == 0) return nullptr;
    return ::operator new[](size);
}

namespace {

std::vector<uint16_t> screen_cells() {
    const Machine& m = machine();
    std::vector<uint16_t> cells(m.text_char, m.text_char + 80 * 25);
    cells.insert(cells.end(), m.text_attr, m.text_attr + 80 * 25);
    return cells;
}

// In order: the window's save buffer, the entries, the marks; after a use that had them all.
TEST(SelectorMemory, EachFailedAllocationIsReportedAndUndone) {
    machine_reset();
    screen_start();
    for (int i = 0; i < 80 * 25; ++i) {
        machine().text_char[i] = 'Z';
        machine().text_attr[i] = 0x0041;
    }
    const std::vector<uint16_t> before = screen_cells();
    ASSERT_EQ(open_selector("C:\\*.*", 1, 80, 3, 17), 0);
    close_selector();
    EXPECT_EQ(screen_cells(), before);
    for (int failing : {1, 2, 3}) {
        SCOPED_TRACE(failing);
        arrays_until_failure = failing;
        EXPECT_EQ(open_selector("C:\\*.*", 1, 80, 3, 17), failing);
        arrays_until_failure = 0;
        EXPECT_EQ(selector_state.is_open, 0);
        EXPECT_EQ(selector_state.entries, nullptr);
        EXPECT_EQ(selector_state.marks, nullptr);
        EXPECT_EQ(selector_state.window.saved, nullptr);
        EXPECT_EQ(screen_cells(), before);
    }
    // select_file says it chose nothing, with the DOS key definitions as they were.
    uint8_t definitions[KEY_DEF_COUNT][KEY_DEF_SIZE];
    std::memcpy(definitions, machine().key_defs, sizeof definitions);
    FileEntry chosen[1];
    char directory[SELECTOR_DIRECTORY_SIZE] = "?";
    arrays_until_failure = 3;
    EXPECT_EQ(select_file(chosen, "C:\\*.*", directory, 1, 80, 3, 17), 0);
    arrays_until_failure = 0;
    EXPECT_EQ(keys_redefined, 0);
    EXPECT_EQ(std::memcmp(definitions, machine().key_defs, sizeof definitions), 0);
    EXPECT_STREQ(directory, "?");
    EXPECT_EQ(screen_cells(), before);
    screen_end();
}

}  // namespace
