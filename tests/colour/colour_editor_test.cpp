// The colour editing screen driven by keys: the cursor and the component heads, value
// changes at their limits, ROLL UP/DOWN, reset, saving under a name and the later save
// of the start-up file, loading by name and from the file list, and the help screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colour/colour_editor.h"
#include "filesel/file_selector.h"
#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "shell/menu_screens.h"
#include "ui/colour_model.h"
#include "ui/services.h"
#include "ui/settings.h"
#include "colour_fixture.h"

namespace fs = std::filesystem;

namespace {

// Valid colour file whose normal text colour is 3 and whose palette entry 0 is 1,2,3. The defaults
// have 7 and 0,0,0 there, so those two values alone tell whether this file was loaded. Palette
// entries 1 to 15 equal the defaults and prove nothing.
const char* const B_FILE =
    "3\r\n2\r\n1\r\n1,2,3\r\n5,5,5\r\n3,3,3\r\n9,9,9\r\n0,6,15\r\n6,7,5\r\n4,4,6\r\n4,6,6\r\n"
    "0,4,4\r\n7,0,3\r\n6,8,9\r\n5,9,7\r\n9,7,6\r\n6,6,8\r\n11,11,11\r\n13,15,0\r\n";

// Key words as the key buffer takes them: scan code in the high byte, character code in the low
// byte. KEY_R = 1372h is scan code 13h with 'r' (72h). Cursor, INS, DEL and ROLL keys have no
// character, so their low byte is 00.
constexpr uint16_t ESC = 0x001B, RETURN = 0x1C0D, BS = 0x0E08, SPACE = 0x3420, UP = 0x3A00,
                   DOWN = 0x3D00, LEFT = 0x3B00, RIGHT = 0x3C00, INS = 0x3800, DEL = 0x3900,
                   ROLLUP = 0x3600, ROLLDOWN = 0x3700, HOME = 0x3E00, HELP = 0x3F00, KEY_R = 0x1372,
                   KEY_G = 0x2167, KEY_B = 0x2D62, KEY_I = 0x1769, KEY_S = 0x1E73, KEY_L = 0x256C,
                   KEY_H = 0x2268, KEY_Y = 0x1579, KEY_N = 0x316E;

using Keys = std::vector<uint16_t>;

Keys repeat(uint16_t key, int n) { return Keys(static_cast<size_t>(n), key); }
// The left operand is taken by value, so the caller's list stays as it was while the copy grows.
// Keys is only an alias of a std::vector, so argument-dependent lookup would not find this
// operator; it is found because the tests stand in the same namespace.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Typed text: the character codes matter, the scan code is that of an ordinary key.
Keys typed(const std::string& text) {
    Keys k;
    // The cast to uint8_t comes first because a plain char may be signed: a byte from 80h up would
    // otherwise be sign-extended and overwrite the scan code. 'N' (4Eh) becomes 104Eh.
    for (char c : text) k.push_back(static_cast<uint16_t>(0x1000 | static_cast<uint8_t>(c)));
    return k;
}

// Columns and rows count from 1, as on the screen, while the array counts from 0: col 67, row 3 is
// index 2 * 80 + 66 = 226. Nothing checks the range, so callers keep to columns 1-80 and rows
// 1-25.
uint16_t attr_at(int col, int row) { return machine().text_attr[(row - 1) * 80 + col - 1]; }

// UTF-8 text of n cells of text VRAM from col, row.
std::string screen_text(int col, int row, int n) {
    // n counts cells, not characters: a double-width character fills two, so reading ＴＯＰ takes n =
    // 6. The bytes are gathered as Shift-JIS and converted once at the end.
    std::string sjis_bytes;
    for (int i = 0; i < n; ++i) {
        const uint16_t w = machine().text_char[(row - 1) * 80 + col - 1 + i];
        if (w <= 0xFF) {
            // A cell up to FFh is a single-byte character and is already its own Shift-JIS byte. A
            // cell with bit 8000h set adds nothing, since the cell before it has given the whole
            // character.
            sjis_bytes += static_cast<char>(w);
        } else if (!(w & 0x8000)) {
            uint8_t lead, trail;
            // The cell holds the JIS code with its bytes swapped and 20h taken off the first one.
            // A cell of 5403h gives 03h + 20h = 23h and 54h, so JIS 2354h, which is Ｔ.
            jis_to_sjis(static_cast<uint16_t>(((w & 0xFF) + 0x20) << 8 | ((w >> 8) & 0x7F)), &lead, &trail);
            sjis_bytes += static_cast<char>(lead);
            sjis_bytes += static_cast<char>(trail);
        }
    }
    return sjis_to_utf8(sjis_bytes);
}

class ColourEditor : public ColourFolderTest {
protected:
    void SetUp() override {
        // The base fixture comes first: it resets the machine and starts both screens, and a reset
        // after the lines below could undo them.
        ColourFolderTest::SetUp();
        set_default_colours();
        // The file list's cursor is kept in a global that outlives a test; without this the list
        // could open on the file where an earlier test left it.
        selector_state.cursor_cell = 0;
        // The main screen the editor puts back, as the shell's start-up hands it in.
        set_main_screen_drawing(draw_main_screen);
    }
    void TearDown() override {
        // A key still in the buffer means the editor returned sooner than the test's key list
        // foresaw, so this catches an early exit that the return value alone would hide.
        EXPECT_EQ(machine().key_count, 0) << "keys left over";
        machine().shift_keys = 0;
        ColourFolderTest::TearDown();
    }
    // The whole key list is queued before the editor starts and nothing adds keys while it runs,
    // so the list has to end with a key that leaves: ESC, for which the tests expect 0, or RETURN,
    // for which they expect 1. The check on each push reports a buffer too small for the list.
    int edit(const Keys& keys) {
        for (uint16_t k : keys) EXPECT_TRUE(key_buffer_push(k));
        return edit_colours();
    }
};

uint16_t attr_of(TextColour colour) { return colour_to_attribute(colour); }

// The cursor: exactly the two cells of the current value in 27h, and the head of the
// current component in reverse video on row 6.
TEST_F(ColourEditor, CursorAndComponentHeadsFollowTheKeys) {
    struct Case {
        const char* name;
        Keys keys;
        // Rows 3-5 are the three text colours, row 6 the heads and rows 7-22 the sixteen palette
        // entries, so the third DOWN goes from row 5 to row 7. On a palette row col is 67, 71 or
        // 75 for component 1, 2 or 3. A text colour has one value, so col stays 67 there although
        // the component is still remembered.
        int col, row, component;
    } cases[] = {
        {"start", {}, 67, 3, 1},
        {"right right down down down", {RIGHT, RIGHT, DOWN, DOWN, DOWN}, 75, 7, 3},
        {"up on item 1, left on red", {UP, LEFT}, 67, 3, 1},
        {"component on a text item", {RIGHT}, 67, 3, 2},
        {"down past item 19, right past blue", repeat(DOWN, 20) + repeat(RIGHT, 3), 75, 22, 3},
        {"G, then B, then R", {DOWN, DOWN, DOWN, KEY_G}, 71, 7, 2},
        {"B", {DOWN, DOWN, DOWN, KEY_B}, 75, 7, 3},
        {"B then R", {DOWN, DOWN, DOWN, KEY_B, KEY_R}, 67, 7, 1},
        {"back up to a text item", {RIGHT, RIGHT, DOWN, DOWN, DOWN, UP}, 67, 5, 3},
    };
    // The low three bits are the colour and 20h is reverse video. Masking with 07h below therefore
    // gives the plain form expected of the two heads that are not current.
    const TextColour heads[3] = {0x22, 0x24, 0x21};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run begins again on item 1 and red, whatever the case before it ended on, so the
        // expected positions count from there.
        EXPECT_EQ(edit(c.keys + Keys{ESC}), 0);
        for (int row = 3; row <= 22; ++row)
            for (int col = 66; col <= 78; ++col) {
                // The test is an equality over the whole value area, not a look at two cells, so a
                // highlight left behind at the cursor's former place fails as well.
                const bool lit = row == c.row && (col == c.col || col == c.col + 1);
                EXPECT_EQ(attr_at(col, row) == attr_of(0x27), lit) << col << "," << row;
            }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(attr_at(67 + 4 * i, 6), attr_of(i + 1 == c.component ? heads[i] : heads[i] & 0x07)) << i;
    }
}

// Each case: colours before, keys, the value that must result and where it is shown.
TEST_F(ColourEditor, InsAndDelStopAtTheirLimits) {
    struct Case {
        const char* name;
        std::function<void()> before;
        Keys keys;
        // A function and not a number, because the setting has to be read after the editor has
        // run, not when the table is built.
        std::function<int()> value;
        int expected;
        int col, row;
        const char* shown;
    } cases[] = {
        {"INS at 15", [] { colour_settings.normal_text_colour = 15; }, {INS},
         [] { return int(colour_settings.normal_text_colour); }, 15, 67, 3, "15"},
        {"DEL at 0", [] {}, {DOWN, DOWN, DOWN, DEL}, [] { return int(colour_settings.palette[0].red); }, 0, 67,
         7, "00"},
        {"INS from 7", [] {}, {INS}, [] { return int(colour_settings.normal_text_colour); }, 8, 67, 3, "08"},
        {"a value past 15 is not raised", [] { colour_settings.normal_text_colour = 37; }, {INS},
         [] { return int(colour_settings.normal_text_colour); }, 37, 67, 3, "37"},
        {"but lowered one step", [] { colour_settings.normal_text_colour = 37; }, {DEL},
         [] { return int(colour_settings.normal_text_colour); }, 36, 67, 3, "36"},
        {"green of palette entry 1", [] {}, {DOWN, DOWN, DOWN, DOWN, RIGHT, INS, INS},
         [] { return int(colour_settings.palette[1].green); }, 7, 71, 8, "07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes stay in colour_settings after ESC, so without this the 15 or 37 of one case
        // would be the start of the next.
        set_default_colours();
        c.before();
        EXPECT_EQ(edit(c.keys + Keys{ESC}), 0);
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_EQ(screen_text(c.col, c.row, 2), c.shown);
        EXPECT_EQ(attr_at(c.col, c.row), attr_of(0x27));
    }
    // The last change reached the hardware palette at once.
    EXPECT_EQ(machine().palette[1], 7 * 256 + 5 * 16 + 5);
}

TEST_F(ColourEditor, TextColourChangeRedrawsTheSample) {
    // INS on item 1 takes the normal text colour from 7 to 8. The other two samples must keep
    // their own defaults, 5 and 0.
    EXPECT_EQ(edit({INS, ESC}), 0);
    EXPECT_EQ(screen_text(5, 4, 6), "ＴＯＰ");
    EXPECT_EQ(attr_at(5, 4), attr_of(8));
    EXPECT_EQ(attr_at(5, 6), attr_of(5 + 0x20)) << "the selected row in 選択カーソル文字色 reversed";
    EXPECT_EQ(attr_at(24, 4), attr_of(0)) << "memo sample in メモウィンドウ文字色";
}

TEST_F(ColourEditor, RollChangesTheCurrentComponentOfAllSixteenEntries) {
    // Fifteen reds start at the upper limit and one at 0, so a single ROLL UP shows both the step
    // and the stop: entry 0 goes to 1, the others stay at 15.
    for (PaletteEntry& e : colour_settings.palette) e.red = 15;
    colour_settings.palette[0].red = 0;
    // The cursor stays on a text-colour item throughout.
    EXPECT_EQ(edit({ROLLUP, KEY_B, ROLLDOWN, ESC}), 0);
    EXPECT_EQ(colour_settings.palette[0].red, 1);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(colour_settings.palette[i].red, 15) << i;
    // The default blues, lowered by one step except where they are already 0: entry 4 goes from 15
    // to 14, entries 0 and 15 stay. KEY_B changes the component without moving the cursor from its
    // item.
    const int blues_before[16] = {0, 5, 3, 9, 15, 5, 6, 6, 4, 3, 9, 7, 6, 8, 11, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colour_settings.palette[i].blue, blues_before[i] > 0 ? blues_before[i] - 1 : 0) << i;
    EXPECT_EQ(colour_settings.normal_text_colour, 7);
    EXPECT_EQ(colour_settings.cursor_text_colour, 5);
    EXPECT_EQ(colour_settings.memo_text_colour, 0);
    EXPECT_EQ(machine().palette[0], 0 * 256 + 1 * 16 + 0);
    EXPECT_EQ(screen_text(67, 7, 2), "01");
}

TEST_F(ColourEditor, ResetRestoresAllNineteenDefaults) {
    for (uint16_t key : {KEY_I, HOME}) {
        colour_settings.normal_text_colour = 3;
        colour_settings.cursor_text_colour = 1;
        colour_settings.memo_text_colour = 6;
        for (PaletteEntry& e : colour_settings.palette) e = {1, 2, 3};
        // Assigning to the record does not touch the hardware palette; this sends it, so that each
        // key starts with the record and the hardware in agreement.
        apply_palette();
        EXPECT_EQ(edit({key, ESC}), 0);
        const ColourSettings expected = [] {
            set_default_colours();
            return colour_settings;
        }();
        load_colour_file("NONE.COL", 0);  // nothing there: the defaults
        EXPECT_EQ(std::memcmp(&expected, &colour_settings, sizeof expected), 0);
        EXPECT_EQ(machine().palette[14], 0xBBB);
        EXPECT_EQ(attr_at(5, 4), attr_of(7)) << "sample in the default text colour";
        // Column 75, row 22 is the blue of entry 15, the last value on the screen. The loop above
        // set it to 3 and its default is 0.
        EXPECT_EQ(screen_text(75, 22, 2), "00");
    }
}

TEST_F(ColourEditor, EscapeAsksNothingAndKeepsTheChange) {
    // No key is queued behind ESC, so a question on leaving would have nothing to read. The change
    // from 7 to 8 lives on in memory only.
    EXPECT_EQ(edit({INS, ESC}), 0);
    EXPECT_EQ(machine().key_count, 0);
    EXPECT_EQ(colour_settings.normal_text_colour, 8);
    EXPECT_FALSE(fs::exists(dir + "/K8MENU.COL"));
}

TEST_F(ColourEditor, SaveUnderANameThenTheStartUpFileStillGetsTheLaterSave) {
    // The ten BS rub out K8MENU.COL, which is ten characters long, before the new name is typed.
    const Keys new_name = Keys{KEY_S} + repeat(BS, 10) + typed("NEW.COL") + Keys{RETURN};
    // KEY_Y confirms the save, so NEW.COL gets the normal text colour 7. INS comes after it, and
    // the 8 it makes is left for the later save.
    EXPECT_EQ(edit(new_name + Keys{KEY_Y, INS, RETURN}), 1);
    EXPECT_EQ(read("NEW.COL"), DEFAULT_COLOUR_FILE);
    EXPECT_FALSE(fs::exists(dir + "/K8MENU.COL"));
    EXPECT_STREQ(shell_settings.colour_file, "K8MENU.COL");
    // What the menu loop does after RETURN.
    key_buffer_push(KEY_Y);
    save_colour_file();
    std::string expected = DEFAULT_COLOUR_FILE;
    expected[0] = '8';
    EXPECT_EQ(read("K8MENU.COL"), expected);
    EXPECT_EQ(read("NEW.COL"), DEFAULT_COLOUR_FILE);
}

TEST_F(ColourEditor, SaveAsCancelledWritesNothing) {
    const Keys new_name = Keys{KEY_S} + repeat(BS, 10) + typed("NEW.COL") + Keys{RETURN};
    // Two ways out of one save: ESC at the name, then N at the question after a complete name. The
    // last ESC leaves the editor.
    EXPECT_EQ(edit(Keys{KEY_S, ESC} + new_name + Keys{KEY_N, ESC}), 0);
    EXPECT_FALSE(fs::exists(dir + "/NEW.COL"));
    EXPECT_FALSE(fs::exists(dir + "/K8MENU.COL"));
    // Back in the editor after each, with its panels drawn again.
    EXPECT_EQ(screen_text(37, 3, 10), "標準文字色");
}

TEST_F(ColourEditor, LoadingByNameAndFromTheList) {
    struct Case {
        const char* name;
        // With SHIFT held KEY_L asks for a name, without it the file list opens.
        bool shift;
        Keys keys;
        int normal, red0;
    } cases[] = {
        {"list, second file", false, {KEY_L, RIGHT, RETURN, ESC}, 3, 1},
        {"list, cancelled", false, {KEY_L, ESC, ESC, ESC}, 7, 0},
        {"SHIFT, by name", true, Keys{KEY_L} + typed("B.COL") + Keys{RETURN, ESC}, 3, 1},
        {"SHIFT, prompt cancelled", true, {KEY_L, ESC, ESC}, 7, 0},
        {"SHIFT, no such file", true, Keys{KEY_L} + typed("NOPE.COL") + Keys{RETURN, SPACE, ESC}, 7, 0},
    };
    write("A.COL", DEFAULT_COLOUR_FILE);
    write("B.COL", B_FILE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_default_colours();
        // The first case moves the list's cursor to the second file, and RIGHT or RETURN in a
        // later case counts from where the cursor stands.
        selector_state.cursor_cell = 0;
        machine().shift_keys = c.shift ? SHIFT_BIT_SHIFT : 0;
        EXPECT_EQ(edit(c.keys), 0);
        EXPECT_EQ(colour_settings.normal_text_colour, c.normal);
        EXPECT_EQ(colour_settings.palette[0].red, c.red0);
        EXPECT_EQ(screen_text(37, 3, 10), "標準文字色") << "the editor drawn again";
        EXPECT_EQ(machine().cursor_shown, 0) << "the cursor hidden again after the list";
        EXPECT_EQ(std::memcmp(machine().key_defs[0], "\0\0\0\0\0\0", KEY_DEF_SIZE), 0)
            << "ROLL UP has no definition again";
    }
    EXPECT_EQ(attr_at(5, 4), attr_of(7));

    // What the list showed is gone once a file from it is loaded.
    set_default_colours();
    selector_state.cursor_cell = 0;
    machine().shift_keys = 0;
    // With the list's cursor on its first cell, RETURN alone loads A.COL.
    EXPECT_EQ(edit({KEY_L, RETURN, ESC}), 0);
    EXPECT_EQ(screen_text(1, 4, 4), "    ");
}

// The whole editing screen of the default colours, cell by cell: each row's text, each
// row's attribute words, and a digest of the graphics plane (panels, boxes, frames).
// K8_WRITE_GOLDEN=1 writes the file anew after an intended change of the layout.
TEST_F(ColourEditor, WholeScreenOfTheDefaultColours) {
    // Over a screen full of text, so that what the editor leaves alone shows too.
    for (int i = 0; i < 80 * 25; ++i) {
        machine().text_char[i] = 'x';
        machine().text_attr[i] = 0x0041;
    }
    EXPECT_EQ(edit({ESC}), 0);
    EXPECT_EQ(get_colour(), colour_settings.normal_text_colour);
    std::string got;
    for (int row = 1; row <= 25; ++row) got += screen_text(1, row, 80) + "\n";
    for (int row = 1; row <= 25; ++row) {
        // Four hex digits, a blank or line end and the terminating zero need six bytes, and a
        // 16-bit attribute cannot print longer.
        char word[8];
        for (int col = 1; col <= 80; ++col) {
            std::snprintf(word, sizeof word, col < 80 ? "%04X " : "%04X\n", attr_at(col, row));
            got += word;
        }
    }
    uint64_t digest = 14695981039346656037ull;  // FNV-1a over the plane's pixels
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x < GFX_WIDTH; ++x) digest = (digest ^ machine().gfx[y][x]) * 1099511628211ull;
    got += "graphics " + std::to_string(digest) + "\n";
    const std::string path = K8_SOURCE_DIR "/tests/colour/editor_screen.golden";
    // Only the presence of the variable counts, so setting it to 0 rewrites the file too. The
    // comparison below then reads back what was just written and passes; such a run checks nothing
    // about the screen.
    if (getenv("K8_WRITE_GOLDEN")) test_support::write_file(path, got);
    EXPECT_EQ(got, test_support::read_file(path));

    // The first run left the normal text colour set. Another colour is put in its place so that
    // the last check shows that leaving with RETURN sets it as well.
    set_colour(0x05);
    EXPECT_EQ(edit({RETURN}), 1);
    EXPECT_EQ(get_colour(), colour_settings.normal_text_colour);
}

TEST_F(ColourEditor, HelpScreenAndBackToTheEditor) {
    key_buffer_push(SPACE);
    show_colour_help();
    EXPECT_EQ(machine().key_count, 0) << "the help waits for a key";
    EXPECT_EQ(screen_text(6, 6, 22), "●カラー変更画面ヘルプ");
    EXPECT_EQ(screen_text(6, 8, 14), "　【キー操作】");
    EXPECT_EQ(screen_text(6, 20, 30), "　[HELP]       :この画面を表示");
    EXPECT_EQ(screen_text(58, 21, 15), "HIT ANY KEY!!  ");
    EXPECT_EQ(attr_at(6, 6), attr_of(colour_settings.memo_text_colour));

    // KEY_H and HELP each open the help, and the SPACE behind each closes it; ESC then leaves the
    // editor.
    EXPECT_EQ(edit({KEY_H, SPACE, HELP, SPACE, ESC}), 0);
    EXPECT_NE(screen_text(6, 6, 2), "●");
    EXPECT_EQ(screen_text(37, 3, 10), "標準文字色");
}

}  // namespace
