// The line editor as a table of key sequences (double-byte cursor moves, BS and DEL,
// a full buffer, ESC, CTRL+M), checked in the output buffer, the result, the input line
// in text VRAM and the console cursor; and the prompt box around it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "shell/startup.h"
#include "ui/colour_model.h"
#include "ui/prompt.h"
#include "ui/settings.h"
#include "shell_support.h"

using k8test::screen_text;
using k8test::text_keys;

namespace {

// Key words as the keyboard BIOS delivers them: scan code << 8 | character code.
constexpr uint16_t RETURN = 0x1C0D, ESC = 0x001B, BS = 0x0E08, DEL = 0x3900, LEFT = 0x3B00,
                   RIGHT = 0x3C00, CTRL_M = 0x2F0D, TAB = 0x0F09, CTRL_A = 0x1D01;

using Keys = std::vector<uint16_t>;

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Keys repeat(uint16_t key, int n) { return Keys(static_cast<size_t>(n), key); }

void push(const Keys& keys) {
    for (uint16_t k : keys) ASSERT_TRUE(key_buffer_push(k));
}

std::string a(int n) { return std::string(static_cast<size_t>(n), 'a'); }

class Prompt : public ::testing::Test {
protected:
    void SetUp() override {
        k8test::start_shell();
    }
    void TearDown() override { restore_screen(); }
};

constexpr int COLUMN = 3, ROW = 12;

struct EditCase {
    const char* name;
    std::string initial;  // UTF-8, or Shift-JIS bytes for the raw cases
    Keys keys;            // up to and including the ending key
    int max_length;
    std::string output;   // Shift-JIS
    ScanCode result;
    int cursor;           // byte index when the line ended
    const char* shown = nullptr;  // the line as last shown, when not the output
};

TEST_F(Prompt, EditLineKeySequences) {
    const std::string kan = utf8_to_sjis("漢");          // 8A BF
    const std::string a_kan_b = utf8_to_sjis("A漢B");
    const std::string a_sjis = utf8_to_sjis("亜");       // 88 9F: a second byte in the lead range
    const EditCase cases[] = {
        {"RETURN on an empty line", "", {RETURN}, 76, "", SCAN_RETURN, 0},
        {"typed text", "", text_keys("LETTER.DOC") + Keys{RETURN}, 76, "LETTER.DOC", SCAN_RETURN, 10},
        {"double-byte and half-width kana", "", text_keys("文書ｱ") + Keys{RETURN}, 76, utf8_to_sjis("文書ｱ"),
         SCAN_RETURN, 5},
        {"ESC gives the initial text back", "OLD", text_keys("NEW") + Keys{ESC}, 76, "OLD", SCAN_ESC, 6, "OLDNEW"},
        {"CTRL+M ends with the scan code of M", "", text_keys("AB") + Keys{CTRL_M}, 76, "AB", 0x2F, 2},
        {"left over a double-byte character", kan, {LEFT, RETURN}, 76, kan, SCAN_RETURN, 0},
        {"BS removes a double-byte character whole", kan, {BS, RETURN}, 76, "", SCAN_RETURN, 0},
        {"left twice, right over the pair", a_kan_b, {LEFT, LEFT, RIGHT, RETURN}, 76, a_kan_b, SCAN_RETURN, 3},
        {"insert before a pair", kan, Keys{LEFT} + text_keys("A") + Keys{RETURN}, 76, utf8_to_sjis("A漢"),
         SCAN_RETURN, 1},
        {"DEL removes the pair at the cursor", a_kan_b, {LEFT, LEFT, DEL, RETURN}, 76, "AB", SCAN_RETURN, 1},
        {"DEL and right at the end do nothing", "AB", {DEL, RIGHT, RETURN}, 76, "AB", SCAN_RETURN, 2},
        {"BS and left at the start do nothing", "AB", {LEFT, LEFT, LEFT, BS, RETURN}, 76, "AB", SCAN_RETURN, 0},
        {"BS after a single byte behind a pair", a_sjis + "A", {BS, RETURN}, 76, a_sjis, SCAN_RETURN, 2},
        {"left stops at the start of the single byte", a_sjis + "A", {LEFT, DEL, RETURN}, 76, a_sjis,
         SCAN_RETURN, 2},
        {"control characters are ignored", "A", {TAB, CTRL_A, RETURN}, 76, "A", SCAN_RETURN, 1},
        {"full text: typing at the end does nothing", a(76), text_keys("B") + Keys{RETURN}, 76, a(76), SCAN_RETURN, 76},
        {"double-byte at byte 75 does nothing", a(75), text_keys("漢") + Keys{RETURN}, 76, a(75), SCAN_RETURN, 75},
        {"double-byte at the end of a full text does nothing", a(76), text_keys("漢") + Keys{RETURN}, 76, a(76),
         SCAN_RETURN, 76},
        {"insert into a full text pushes the last byte out", a(75) + "Z", Keys{LEFT} + text_keys("X") + Keys{RETURN},
         76, a(75) + "X", SCAN_RETURN, 76},
        {"a pair pushed out goes whole", a(74) + kan, Keys{LEFT} + text_keys("X") + Keys{RETURN}, 76, a(74) + "X",
         SCAN_RETURN, 75},
        {"a pair inserted into a full text", a(76), repeat(LEFT, 3) + text_keys("漢") + Keys{RETURN}, 76,
         a(73) + kan + "a", SCAN_RETURN, 75},
        {"small limit", "", text_keys("ABCDEF") + Keys{RETURN}, 4, "ABCD", SCAN_RETURN, 4},
        {"right after BS stays at the end", "AB", {BS, RIGHT, RETURN}, 76, "A", SCAN_RETURN, 1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh shell; the one before hands its screen back first.
        restore_screen();
        k8test::start_shell();
        push(c.keys);
        char output[PROMPT_MAX_INPUT + 1];
        std::memset(output, 'x', sizeof output);
        EXPECT_EQ(edit_line(c.initial.c_str(), output, c.max_length, COLUMN, ROW), c.result);
        EXPECT_EQ(machine().key_count, 0);
        EXPECT_EQ(std::string(output), c.output);
        // The line as last shown: the work text padded with blanks to the limit, in
        // white, with nothing after it; the cursor at its byte index, shown.
        const std::string shown = c.shown ? std::string(c.shown) : c.output;
        EXPECT_EQ(screen_text(COLUMN, ROW, c.max_length), shown + std::string(c.max_length - shown.size(), ' '));
        EXPECT_EQ(screen_text(COLUMN + c.max_length, ROW, 1), " ");
        EXPECT_EQ(machine().text_attr[(ROW - 1) * 80 + COLUMN - 1], colour_to_attribute(7));
        EXPECT_EQ(machine().con_cursor_col, COLUMN + c.cursor - 1);
        EXPECT_EQ(machine().con_cursor_row, ROW - 1);
        EXPECT_EQ(machine().con_cursor_hidden, 0);
    }
}

TEST_F(Prompt, PromptBoxDrawsMessageAndInputAndCopiesOnlyOnReturn) {
    struct Case {
        const char* name;
        Keys keys;
        ScanCode result;
        std::string buffer;  // afterwards
    } cases[] = {
        {"RETURN", text_keys("DIR") + Keys{RETURN}, SCAN_RETURN, "INIDIR"},
        {"ESC", text_keys("DIR") + Keys{ESC}, SCAN_ESC, "INI"},
        {"CTRL+M", text_keys("DIR") + Keys{CTRL_M}, 0x2F, "INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh shell; the one before hands its screen back first.
        restore_screen();
        k8test::start_shell();
        push(c.keys);
        char buffer[PROMPT_MAX_INPUT + 1] = "INI";
        EXPECT_EQ(prompt_box(utf8_to_sjis("パラメータを入力して下さい。").c_str(), buffer), c.result);
        EXPECT_EQ(std::string(buffer), c.buffer);
        EXPECT_EQ(screen_text(3, 10, 28), utf8_to_sjis("パラメータを入力して下さい。"));
        EXPECT_EQ(machine().text_attr[(10 - 1) * 80 + 3 - 1], colour_to_attribute(normal_text_colour()));
        EXPECT_EQ(screen_text(3, 12, 77), "INIDIR" + std::string(71, ' '));
        // The message bar and the input bar in their graphic colours.
        EXPECT_EQ(machine().gfx[151][320], PAL_TITLE_BACK);
        EXPECT_EQ(machine().gfx[183][320], PAL_TOP_ITEMS);
        EXPECT_EQ(machine().con_cursor_hidden, 1);
    }
    // Both bars' edges, down through the frame and in from its left.
    std::string column, left;
    for (int y = 126; y <= 212; ++y) column += "0123456789ABCDEF"[machine().gfx[y][320]];
    for (int x = 0; x <= 24; ++x) left += "0123456789ABCDEF"[machine().gfx[151][x]];
    EXPECT_EQ(column, "003111211111111126666666666666666663111111111111277777777777777777731111111111311120000");
    EXPECT_EQ(left, "3111211111111126666666666");
}

// A limit above the editor's own 255 bytes is 255; one below 0 is 0, and the line then
// takes no cell of the screen.
TEST_F(Prompt, EditLineLimitIsTheEditorsAtMost) {
    push({RETURN});
    std::vector<char> output(400, 'x');
    EXPECT_EQ(edit_line(a(300).c_str(), output.data(), 300, 1, ROW), SCAN_RETURN);
    EXPECT_EQ(std::string(output.data()), a(255));
    for (int c = 0; c < 80; ++c) machine().text_char[(ROW + 1 - 1) * 80 + c] = 'x';
    push({RETURN});
    EXPECT_EQ(edit_line("AB", output.data(), -5, 1, ROW + 1), SCAN_RETURN);
    EXPECT_EQ(std::string(output.data()), "");
    EXPECT_EQ(screen_text(1, ROW + 1, 8), std::string(8, 'x'));
}

}  // namespace
