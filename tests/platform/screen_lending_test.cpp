// The shell's screen lent to a host command: console text goes to the host until the
// shell draws again (text VRAM, a drawing graphics service, a clear of the screen).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/machine.h"

namespace {

// Swaps descriptor 1 for a temporary file while f runs, then reads the file back. The flush before
// the swap keeps text already buffered out of the result.
std::string host_text_of(const std::function<void()>& f) {
    std::fflush(stdout);
    char path[] = "/tmp/lending_test_XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(1);
    dup2(fd, 1);
    f();
    // Must run while descriptor 1 is still the file, or console text held back would miss the
    // capture.
    console_flush();
    dup2(saved, 1);
    close(saved);
    std::string out;
    char buffer[256];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return out;
}

uint16_t first_cell() { return machine().text_char[0]; }

class ScreenLending : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        display_open();
    }
    void TearDown() override { display_close(); }
};

TEST_F(ScreenLending, ConsoleTextGoesToTheHostUntilTheShellDraws) {
    const uint8_t GCLS = 0x05, GPOINT2 = 0x0F;
    const uint8_t block[16] = {};
    struct Case {
        const char* name;
        std::function<void()> draw;
    } cases[] = {
        {"text VRAM", [] { vram_write(SEG_TEXT_CHAR, 2 * 79, 'v'); }},
        {"graphics", [&] { lio_service(GCLS, block, 1); }},
        {"clearing the screen", [] { console_puts("\033[2J"); }},
    };
    // The cases share one machine with no reset between them, so each pass has to undo what it
    // changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display_lend();
        std::string out = host_text_of([&] {
            console_puts("after\033[>5h\n");
            lio_service(GPOINT2, block, 1);  // reading a pixel draws nothing
            console_puts("more\n");
        });
        EXPECT_EQ(out, "after\nmore\n");
        EXPECT_EQ(machine().con_cursor_hidden, 1);  // the console's own state still follows
        EXPECT_EQ(first_cell(), 0x20);
        out = host_text_of([&] {
            c.draw();
            // The sequence homes the cursor first, so S lands in cell 0 wherever the drawing left
            // the cursor.
            console_puts("\033[HS");
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(first_cell(), 'S');
        // Shows the cursor again and blanks the S, since the next pass expects a space in cell 0
        // and a cursor hidden by its own text.
        console_puts("\033[>5l\033[2J");
    }
}

TEST_F(ScreenLending, NothingIsLentWithoutTheScreenAndTheScreenEndsTheLoan) {
    display_lend();
    // Closing ends a loan still open; the second display_lend finds no screen and must leave the
    // flag at 0.
    display_close();
    EXPECT_EQ(machine().screen_lent, 0);
    display_lend();
    EXPECT_EQ(machine().screen_lent, 0);
    display_open();
    EXPECT_EQ(machine().screen_lent, 0);
    console_puts("S");
    EXPECT_EQ(first_cell(), 'S');
}

}  // namespace
