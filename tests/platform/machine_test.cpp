#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/charset.h"
#include "platform/machine.h"

namespace {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { machine_reset(); }
};

uint16_t char_at(int col, int row) { return machine().text_char[row * VRAM_COLUMNS + col]; }
uint16_t attr_at(int col, int row) { return machine().text_attr[row * VRAM_COLUMNS + col]; }

std::string row_text(int row) {
    std::string out;
    for (int col = 0; col < VRAM_COLUMNS; col++) out.push_back(static_cast<char>(char_at(col, row) & 0xFF));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Runs f with standard output going into a file and returns what was written there.
template <typename F>
std::string capture_stdout(F f) {
    std::fflush(stdout);
    char path[] = "/tmp/machine_test_XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(1);
    dup2(fd, 1);
    f();
    std::fflush(stdout);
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

TEST_F(MachineTest, KeySenseKeepsTheKeyAndKeyWaitTakesIt) {
    uint16_t key = 0;
    EXPECT_EQ(bios_key_sense(&key), 0);  // no front end: returns at once
    ASSERT_EQ(key_buffer_push(0x1C0D), 1);
    ASSERT_EQ(key_buffer_push(0x8400), 1);
    EXPECT_EQ(bios_key_sense(&key), 1);
    EXPECT_EQ(key, 0x1C0D);
    EXPECT_EQ(bios_key_sense(&key), 1);
    EXPECT_EQ(key, 0x1C0D);
    EXPECT_EQ(bios_key_wait(), 0x1C0D);
    EXPECT_EQ(bios_key_wait(), 0x8400);
    EXPECT_EQ(bios_key_sense(&key), 0);
}

TEST_F(MachineTest, KeyBufferIsARingThatRefusesWhenFull) {
    for (int i = 0; i < KEY_BUFFER_SIZE; i++) ASSERT_EQ(key_buffer_push(static_cast<uint16_t>(i)), 1);
    EXPECT_EQ(key_buffer_push(0xFFFF), 0);
    EXPECT_EQ(bios_key_wait(), 0);
    EXPECT_EQ(key_buffer_push(0x1234), 1);
    for (int i = 1; i < KEY_BUFFER_SIZE; i++) ASSERT_EQ(bios_key_wait(), i);
    EXPECT_EQ(bios_key_wait(), 0x1234);
}

TEST_F(MachineTest, ShiftByteIsTheWorkAreaByte) {
    mem_write_byte(SEG_BIOS, OFF_SHIFT_KEYS, SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL);
    EXPECT_EQ(bios_shift_state(), 0x11);
    EXPECT_EQ(machine().shift_keys, 0x11);
    EXPECT_EQ(mem_read_byte(SEG_BIOS, 0x0539), 0);  // an address the machine does not have
    mem_write_byte(SEG_BIOS, OFF_BIOS_0458, 0x5A);
    EXPECT_EQ(mem_read_byte(SEG_BIOS, OFF_BIOS_0458), 0x5A);
    EXPECT_EQ(mem_read_byte(SEG_BIOS, 0x0539), 0);
}

TEST_F(MachineTest, PowerOnState) {
    EXPECT_EQ(mem_read_byte(SEG_BIOS, OFF_CRT_MODE) & 0x80, 0x80);
    EXPECT_EQ(mem_read_byte(SEG_CONSOLE, OFF_CON_FKEY_LINE), 1);
    EXPECT_EQ(mem_read_byte(SEG_CONSOLE, OFF_CON_LINE_MODE), 1);
    EXPECT_EQ(mem_read_byte(SEG_CONSOLE, OFF_CON_SCROLL_LAST), 23);
    EXPECT_EQ(vram_read(SEG_TEXT_CHAR, 0), 0x20);
    EXPECT_EQ(vram_read(SEG_TEXT_ATTR, 0), 0xE1);
}

TEST_F(MachineTest, VramWritesOutsideThePlanesAreDropped) {
    const uint16_t last = (VRAM_CELLS - 1) * 2;
    vram_write(SEG_TEXT_CHAR, last, 0x4141);
    EXPECT_EQ(vram_read(SEG_TEXT_CHAR, last), 0x4141);
    EXPECT_EQ(vram_read(SEG_TEXT_CHAR_HIRES, last), 0x4141);  // the same plane in either mode

    Machine before = machine();
    vram_write(SEG_TEXT_CHAR, VRAM_CELLS * 2, 0x4242);
    vram_write(SEG_TEXT_ATTR, 0xFFFE, 0x4242);
    vram_write(SEG_TEXT_CHAR, 3, 0x4242);       // odd offset
    vram_write(0xA100, 0, 0x4242);              // no plane there
    EXPECT_EQ(std::memcmp(&before, &machine(), sizeof(Machine)), 0);
    EXPECT_EQ(vram_read(SEG_TEXT_CHAR, VRAM_CELLS * 2), 0);
    EXPECT_EQ(vram_read(SEG_TEXT_CHAR, 3), 0);
}

// DOS keys: scan code, what successive calls of 06h give.
struct DosCase {
    const char* name;
    uint16_t key;
    std::vector<int> bytes;
};

TEST_F(MachineTest, DosInputDeliversDefaultDefinitionsByteByByte) {
    const DosCase cases[] = {
        {"INS", SCAN_INS << 8, {0x1B, 0x50, 0}},
        {"DEL", SCAN_DEL << 8, {0x7F, 0}},
        {"up", SCAN_UP << 8, {0x0B, 0}},
        {"left", SCAN_LEFT << 8, {0x08, 0}},
        {"right", SCAN_RIGHT << 8, {0x0C, 0}},
        {"down", SCAN_DOWN << 8, {0x0A, 0}},
        {"ROLL UP gives nothing", SCAN_ROLL_UP << 8, {0}},
        {"letter", 0x1E73, {0x73, 0}},
        {"f1 has no character", SCAN_F1 << 8, {0}},
    };
    for (const DosCase& c : cases) {
        machine_reset();
        key_buffer_push(c.key);
        for (size_t i = 0; i < c.bytes.size(); i++)
            EXPECT_EQ(dos_direct_input(), c.bytes[i]) << c.name << " byte " << i;
        EXPECT_EQ(machine().key_count, 0) << c.name;
    }
}

TEST_F(MachineTest, CharInputSkipsKeysWithoutBytesAndReadsRedefinedKeys) {
    uint8_t saved[KEY_DEF_SIZE];
    dos_key_def_read(26, saved);
    EXPECT_EQ(saved[0], 0x08);
    const uint8_t library[KEY_DEF_SIZE] = {0x13, 0, 0, 0, 0, 0};
    dos_key_def_write(26, library);

    key_buffer_push(SCAN_ROLL_UP << 8);  // empty definition: skipped
    key_buffer_push(SCAN_LEFT << 8);
    key_buffer_push(SCAN_INS << 8);
    key_buffer_push(0x1E73);
    EXPECT_EQ(dos_char_input(), 0x13);
    EXPECT_EQ(dos_char_input(), 0x1B);
    EXPECT_EQ(dos_char_input(), 0x50);  // the rest of INS before the next key
    EXPECT_EQ(dos_char_input(), 0x73);

    dos_key_def_write(26, saved);
    key_buffer_push(SCAN_LEFT << 8);
    EXPECT_EQ(dos_char_input(), 0x08);

    uint8_t none[KEY_DEF_SIZE];
    dos_key_def_read(20, none);  // not one of 21-28
    EXPECT_EQ(none[0], 0);
}

struct SequenceCase {
    const char* text;
    int fkey_line, line_mode, scroll_last, cursor_hidden;
};

TEST_F(MachineTest, ConsoleSequencesSetTheConsoleBytesOnBothRoutes) {
    const SequenceCase cases[] = {
        {"\033[>1h", 0, 1, 24, 0},
        {"\033[>1h\033[>1l", 1, 1, 23, 0},
        {"\033[>5h", 1, 1, 23, 1},
        {"\033[>5h\033[>5l", 1, 1, 23, 0},
        {"\033[>3h", 1, 0, 18, 0},
        {"\033[>1h\033[>3h\033[>3l", 0, 1, 24, 0},
    };
    for (int screen_up = 0; screen_up < 2; screen_up++) {
        for (const SequenceCase& c : cases) {
            machine_reset();
            machine().screen_up = static_cast<uint8_t>(screen_up);
            std::string out = capture_stdout([&] {
                // Split into single bytes: a sequence may arrive over several writes.
                for (const char* p = c.text; *p; p++) console_write(p, 1);
                console_flush();
            });
            const Machine& m = machine();
            EXPECT_EQ(out, "") << c.text;
            EXPECT_EQ(m.con_fkey_line, c.fkey_line) << c.text;
            EXPECT_EQ(m.con_line_mode, c.line_mode) << c.text;
            EXPECT_EQ(m.con_scroll_last, c.scroll_last) << c.text;
            EXPECT_EQ(m.con_cursor_hidden, c.cursor_hidden) << c.text;
            EXPECT_EQ(m.cursor_shown, !c.cursor_hidden) << c.text;
        }
    }
    machine_reset();
    console_puts("\033[>3h");
    EXPECT_EQ(machine().crt_line_mode, 0x01);  // the CRT follows the console into 20 lines
    // A cursor below the 20th row comes up to the last one, where its text shows.
    machine_reset();
    display_open();
    console_puts("\033[25;1H\033[>3hX");
    EXPECT_EQ(machine().con_cursor_row, 19);
    EXPECT_EQ(machine().text_char[19 * VRAM_COLUMNS], 'X');
    display_close();
}

TEST_F(MachineTest, CursorSequencesPlaceTheCursorWithinTheScreen) {
    const struct {
        const char* text;
        int row, col;
    } cases[] = {
        {"\033[3;10H", 2, 9},   {"\033[3;10f", 2, 9}, {"\033[3;10;0H", 2, 9}, {"\033[7H", 6, 0},      {"\033[;5H", 0, 4},
        {"\033[99;99H", 24, 79}, {"\033[5;5H\033[2A", 2, 4}, {"\033[5;5H\033[B", 5, 4},
        {"\033[5;5H\033[3C", 4, 7}, {"\033[5;5H\033[9D", 4, 0}, {"\033[9A\033[99C", 0, 79},
    };
    for (const auto& c : cases) {
        machine_reset();
        machine().screen_up = 1;
        console_puts(c.text);
        EXPECT_EQ(machine().con_cursor_row, c.row) << c.text + 1;
        EXPECT_EQ(machine().con_cursor_col, c.col) << c.text + 1;
    }
}

TEST_F(MachineTest, HostTextLosesOnlyThePc98Sequences) {
    std::string out = capture_stdout([] {
        console_puts("A\033[>1hB\033[0m\033[>5lC\033[2JD\n");
        console_flush();
    });
    EXPECT_EQ(out, "AB\033[0mC\033[2JD\n");
    EXPECT_EQ(machine().text_char[0], 0x20);  // nothing reached the VRAM
}

TEST_F(MachineTest, BellRingsTheBuzzerOnBothRoutes) {
    std::string out = capture_stdout([] {
        console_puts("\a");
        console_flush();
    });
    EXPECT_EQ(out, "");
    machine().screen_up = 1;
    console_puts("x\a");
    EXPECT_EQ(machine().beeps, 2u);
    EXPECT_EQ(machine().buzzer_on, 0);
    EXPECT_EQ(char_at(1, 0), 0x20);  // the bell takes no cell
}

TEST_F(MachineTest, ClearAndPlainAttributesOnTheScreen) {
    machine().screen_up = 1;
    console_puts("\033[31mAB");
    EXPECT_EQ(char_at(0, 0), 'A');
    EXPECT_EQ(attr_at(0, 0), 0x41);  // red, shown
    console_puts("\033[0mC");
    EXPECT_EQ(attr_at(2, 0), 0xE1);
    console_puts("\033[2J");
    EXPECT_EQ(char_at(0, 0), 0x20);
    EXPECT_EQ(attr_at(0, 0), 0xE1);
    EXPECT_EQ(machine().con_cursor_col, 0);
    EXPECT_EQ(machine().con_cursor_row, 0);
    console_puts("Z");
    EXPECT_EQ(char_at(0, 0), 'Z');
}

TEST_F(MachineTest, ScreenTextWrapsAtTheLastColumn) {
    machine().screen_up = 1;
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_ROW, 3);
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_COL, 75);
    console_puts("abcdefgh");
    EXPECT_EQ(row_text(3), std::string(75, ' ') + "abcde");
    EXPECT_EQ(row_text(4), "fgh");
    EXPECT_EQ(mem_read_byte(SEG_CONSOLE, OFF_CON_CURSOR_ROW), 4);
    EXPECT_EQ(mem_read_byte(SEG_CONSOLE, OFF_CON_CURSOR_COL), 3);
    EXPECT_EQ(machine().cursor_offset, (4 * 80 + 3) * 2);

    // A line that fills the row exactly and its line end give one row, not two.
    machine_reset();
    machine().screen_up = 1;
    console_puts((std::string(80, 'x') + "\ny").c_str());
    EXPECT_EQ(row_text(1), "y");
    // Moving the cursor, by its row alone or its column alone, cancels the wrap owed.
    console_puts(std::string(79, 'z').c_str());
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_ROW, 5);
    console_puts("R");
    EXPECT_EQ(char_at(79, 5), 'R');
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_COL, 2);
    console_puts("C");
    EXPECT_EQ(row_text(5), "  C" + std::string(76, ' ') + "R");
    // So do a carriage return and a cursor sequence.
    machine_reset();
    machine().screen_up = 1;
    console_puts((std::string(80, 'x') + "\ry").c_str());
    EXPECT_EQ(row_text(0), "y" + std::string(79, 'x'));
    console_puts((std::string(79, 'x') + "\033[2Dz").c_str());
    EXPECT_EQ(row_text(0), "y" + std::string(76, 'x') + "zxx");
    EXPECT_EQ(row_text(1), "");
    // Erasing to the cursor takes the cursor's own cell.
    console_puts("\033[1;3H\033[1K");
    EXPECT_EQ(row_text(0), "   " + std::string(74, 'x') + "zxx");
}

TEST_F(MachineTest, DoubleByteCharactersAreTwoCellsAndNeverSplit) {
    machine().screen_up = 1;
    const char* kan = sjis("漢");  // JIS 3441h
    console_puts(kan);
    EXPECT_EQ(char_at(0, 0), 0x4114);
    EXPECT_EQ(char_at(1, 0), 0xC114);
    mem_write_byte(SEG_CONSOLE, OFF_CON_CURSOR_COL, 79);
    // The lead byte and the second byte in two writes, at the last column.
    console_write(kan, 1);
    console_write(kan + 1, 1);
    EXPECT_EQ(char_at(79, 0), 0x20);
    EXPECT_EQ(char_at(0, 1), 0x4114);
    EXPECT_EQ(char_at(1, 1), 0xC114);
}

TEST_F(MachineTest, LineFeedScrollsOnlyTheScrollRange) {
    machine().screen_up = 1;
    vram_write(SEG_TEXT_CHAR, 24 * 160, 'F');  // the function-key line's row, below the range
    for (int i = 0; i < 24; i++) console_printf("line%d\n", i);
    // 24 lines and their line ends in a range of 24 rows: one scroll.
    EXPECT_EQ(row_text(0), "line1");
    EXPECT_EQ(row_text(22), "line23");
    EXPECT_EQ(row_text(23), "");
    EXPECT_EQ(char_at(0, 24), 'F');
    EXPECT_EQ(machine().con_cursor_row, 23);
}

TEST_F(MachineTest, TabAndBackspaceMoveTheConsoleCursor) {
    machine().screen_up = 1;
    console_puts("ab\tc\bd");
    EXPECT_EQ(row_text(0), "ab      d");
}

TEST_F(MachineTest, BuzzerPortCountsOnWrites) {
    port_out(0x37, 0x06);
    port_out(0x37, 0x06);
    EXPECT_EQ(machine().beeps, 2u);
    EXPECT_EQ(machine().buzzer_on, 1);
    port_out(0x37, 0x07);
    EXPECT_EQ(machine().buzzer_on, 0);
    port_out(0x38, 0x06);  // another port
    EXPECT_EQ(machine().beeps, 2u);
}

TEST_F(MachineTest, ClockIsHostLocalTimeWithoutVirtualClock) {
    ClockTime t{};
    time_t before = time(nullptr);
    clock_now(&t);
    struct tm local;
    localtime_r(&before, &local);
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_EQ(t.weekday, local.tm_wday);
}

// The wait a look at the keyboard asks of the front end: no front end runs here, so a
// timed wait returns at once and the figure is what the platform asked for.
TEST_F(MachineTest, KeyWaitIsShortOnlyWhileTheScreenChanges) {
    auto write_cell = [](uint16_t value) { vram_write(SEG_TEXT_CHAR, 2 * 100, value); };
    uint8_t point[5] = {10, 0, 20, 0, 3};  // GPSET (10, 20) colour 3
    key_wait_timeout();  // the power-on screen, shown once
    auto unchanged = [] {
        int wait = key_wait_timeout();
        return wait >= 1 && wait <= 1002;  // until the clock's next second, and a little
    };
    EXPECT_TRUE(unchanged());
    EXPECT_TRUE(unchanged());
    write_cell('A');
    EXPECT_EQ(key_wait_timeout(), 0);  // a first change: one more look at once
    EXPECT_TRUE(unchanged());
    write_cell('A');  // the same text again is no change
    EXPECT_TRUE(unchanged());
    // Changing on every pass (the dot screen): 50 ms waits.
    for (int pass = 0; pass < 3; pass++) {
        point[4] = static_cast<uint8_t>(pass + 1);
        lio_service(0x06, point, 0);
        EXPECT_EQ(key_wait_timeout(), pass == 0 ? 0 : 50);
    }
    EXPECT_TRUE(unchanged());
    // The cursor and the palette are part of what is shown; a key sense is a wait.
    crt_cursor_place(162);
    uint16_t key;
    EXPECT_EQ(bios_key_sense(&key), 0);
    EXPECT_TRUE(unchanged());
    uint8_t colour[3] = {2, 0x34, 0x01};
    lio_service(0x04, colour, 0);
    EXPECT_EQ(key_wait_timeout(), 0);
}

// GROLL moves rows and runs of rows; the result is that of the rule pixel by pixel.
TEST_F(MachineTest, GraphicsRollMatchesThePixelRule) {
    struct Case {
        int up, left;
        bool clear;
    };
    const Case cases[] = {{1, 2, true},   {-3, -5, true}, {0, 0, true},     {399, 639, true},
                          {400, 0, true}, {0, -640, true}, {1, 2, false},   {-7, 9, false},
                          {401, -641, false}, {0, 0, false}};
    static uint8_t before[GFX_HEIGHT][GFX_WIDTH], expected[GFX_HEIGHT][GFX_WIDTH];
    for (const Case& c : cases) {
        uint32_t seed = 7;
        for (auto& row : before)
            for (uint8_t& p : row) p = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 28);
        for (int y = 0; y < GFX_HEIGHT; y++)
            for (int x = 0; x < GFX_WIDTH; x++) {
                int sy = y + c.up, sx = x + c.left;
                bool outside = sy < 0 || sy >= GFX_HEIGHT || sx < 0 || sx >= GFX_WIDTH;
                sy = ((sy % GFX_HEIGHT) + GFX_HEIGHT) % GFX_HEIGHT;
                sx = ((sx % GFX_WIDTH) + GFX_WIDTH) % GFX_WIDTH;
                expected[y][x] = outside && c.clear ? 0 : before[sy][sx];
            }
        std::memcpy(machine().gfx, before, sizeof before);
        const uint8_t block[5] = {static_cast<uint8_t>(c.up), static_cast<uint8_t>(c.up >> 8),
                                  static_cast<uint8_t>(c.left), static_cast<uint8_t>(c.left >> 8),
                                  static_cast<uint8_t>(c.clear ? 1 : 0)};
        lio_service(0x0E, block, 0);
        EXPECT_EQ(std::memcmp(machine().gfx, expected, sizeof expected), 0)
            << "up " << c.up << " left " << c.left << " clear " << c.clear;
    }
}

}  // namespace
