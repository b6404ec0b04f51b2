/*
 * Drives line_input with scripted keys and checks what it returns, the edited buffer, the
 * position, the cells on the screen and their colours. Most tests go through edit(), which draws
 * the field, fills the key buffer beforehand and then lets line_input run until a key ends it or
 * the field is full. Other tests check that colour, cursor mode and key definitions survive an
 * edit, and one runs the editor in a child process to see the cursor between keys. insert_string
 * is tested on its own at the end.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend.h"

#include "screen/keyboard.h"
#include "screen/line_input.h"
#include "screen_fixture.h"

namespace {

constexpr int COL = 10, ROW = 5;
// High byte scan code, low byte character: RET is scan code 1Ch with 0Dh.
constexpr uint16_t RET = 0x1C0D, ESC = 0x001B, TAB = 0x0F09, BS = 0x0E08, CTRL_Y = 0x1519,
                   CTRL_K = 0x250B;
// No character in the low byte; these keys act through the bytes of their key definitions.
constexpr uint16_t RIGHT = SCAN_RIGHT << 8, LEFT = SCAN_LEFT << 8, UP = SCAN_UP << 8,
                   DOWN = SCAN_DOWN << 8, INS = SCAN_INS << 8, DEL = SCAN_DEL << 8;

// Key words typing the bytes of a text (a double-byte character as two words).
std::vector<uint16_t> typed(const char* text) {
    std::vector<uint16_t> out;
    // The cast to unsigned matters where char is signed: a byte such as BFh would otherwise widen
    // to FFBFh and bring a false scan code.
    for (const char* p = text; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
    return out;
}

struct Outcome {
    int result;
    std::string text;
    int pos;
};

class LineInput : public ScreenTest {
protected:
    // Shows text on a row of dots (so blanked cells stand out), pushes the keys, edits.
    Outcome edit(const std::string& text, int max, int pos, std::vector<std::vector<uint16_t>> keys,
             TextColour colour = 0x27, TextColour erase = 0x25) {
        locate(1, ROW);
        put_repeat('.', 80);
        locate(COL, ROW);
        put_string(text.c_str());
        for (const auto& group : keys)
            for (uint16_t k : group) key_buffer_push(k);
        // The field may use max + 2 bytes: with max 4, a pair typed at position 4 gives five bytes
        // and a NUL. The eight bytes of AAh behind that show any write too far.
        std::vector<char> buf(static_cast<size_t>(max) + 2 + 8, '\xAA');
        std::memcpy(buf.data(), text.c_str(), text.size() + 1);
        int p = pos;
        const int result = line_input(buf.data(), max, COL, ROW, &p, colour, erase);
        for (size_t i = static_cast<size_t>(max) + 2; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], '\xAA') << "written beyond max + 2 at " << i;
        // Each key list must therefore end with a key that ends the edit or fills the field; a
        // leftover key would also leak into the next edit of the same test.
        EXPECT_EQ(machine().key_count, 0) << "keys left over";
        return Outcome{result, std::string(buf.data()), p};
    }
};

TEST_F(LineInput, KeySequences) {
    struct Case {
        const char* name;
        std::string text;
        // pos counts bytes from 1. A start on a pair's second byte moves back to its first: 3 in
        // "a" KAN "b" edits from 2. A start beyond the text moves to its end: 9 in "ab" edits from
        // 3.
        int max, pos;
        // The groups are only for reading; edit() pushes them as one sequence.
        std::vector<std::vector<uint16_t>> keys;
        // The byte that ended the edit: that of the ending key, or the last byte typed when the
        // field fills, which for a pair is its second. Up and down end with 05h and 18h, the codes
        // keys_redefine gives them.
        int result;
        std::string want_text;
        // The starting position comes back unchanged, however far the cursor moved, unless typing
        // fills the field. Then it is the position after the last byte: 6 for one byte typed at 5,
        // and also 6 for a pair typed at 4.
        int want_pos;
        std::string shown;  // cells from the field's first column
    } cases[] = {
        {"return", "abc", 10, 1, {{RET}}, 0x0D, "abc", 1, "abc......."},
        {"escape", "abc", 10, 2, {{ESC}}, 0x1B, "abc", 2, "abc......."},
        {"up ends", "abc", 10, 1, {{UP}}, 0x05, "abc", 1, "abc......."},
        {"down ends", "abc", 10, 1, {{DOWN}}, 0x18, "abc", 1, "abc......."},
        {"tab ends", "abc", 10, 1, {{TAB}}, 0x09, "abc", 1, "abc......."},
        {"last position fills", "abcd", 5, 5, {typed("e")}, 'e', "abcde", 6, "abcde.."},
        {"right over pair", KAN "a", 10, 1, {{RIGHT}, typed("x"), {RET}}, 0x0D, KAN "x", 1,
         KAN "x......."},
        {"left over pair, overwrite first byte", "a" KAN, 10, 4, {{LEFT}, typed("y"), {RET}},
         0x0D, "ay ", 4, "ay ......."},
        {"del pair", KAN "bc", 10, 1, {{DEL}, {RET}}, 0x0D, "bc", 1, "bc  ......"},
        {"bs pair", "ab" KAN, 10, 5, {{BS}, {RET}}, 0x0D, "ab", 5, "ab  ......"},
        {"bs in the middle", "abcd", 10, 3, {{BS}, {RET}}, 0x0D, "acd", 3, "acd ......"},
        {"start inside pair", "a" KAN "b", 10, 3, {typed("x"), {RET}}, 0x0D, "ax b", 3,
         "ax b......"},
        {"start beyond text", "ab", 10, 9, {typed("c"), {RET}}, 0x0D, "abc", 9, "abc......."},
        {"insert in the middle", "abc", 10, 2, {{INS}, typed("x" JI), {RET}}, 0x0D,
         "ax" JI "bc", 2, "ax" JI "bc...."},
        {"insert into full field", "abcde", 5, 1, {{INS}, typed("x"), {RET}}, 0x0D, "xabcd", 1,
         "xabcd.."},
        {"insert drops half a pair", "abc" KAN, 5, 1, {{INS}, typed("x"), {RET}}, 0x0D, "xabc",
         1, "xabc .."},
        {"ctrl y", "abc", 6, 2, {{CTRL_Y}, {RET}}, 0x0D, "", 2, "      ...."},
        {"ctrl k", "abc", 10, 1, {{CTRL_K}, {RET}}, 0x0D, "abc", 1, "abc......."},
        {"bs at start", "abc", 10, 1, {{BS}, {RET}}, 0x0D, "abc", 1, "abc......."},
        {"del at end", "abc", 10, 4, {{DEL}, {RIGHT}, {RET}}, 0x0D, "abc", 4, "abc......."},
        {"pair at last position", "abc", 4, 4, {typed(KAN)}, 0xBF, "abc" KAN, 6, "abc" KAN "..."},
        {"pair at last position of a full field, inserting", "abcd", 4, 4, {{INS}, typed(KAN)},
         0xBF, "abc" KAN, 6, "abc" KAN "..."},
        {"pair over a character and half a pair", "a" KAN, 10, 1, {typed(JI), {RET}}, 0x0D,
         JI " ", 1, JI " ......."},
        {"overwrite a pair with a pair", KAN "z", 10, 1, {typed(JI), {RET}}, 0x0D, JI "z", 1,
         JI "z......."},
        // The widths recorded for typed bytes steer the cursor keys afterwards.
        {"inserted byte before a pair is one cell wide", KAN, 10, 1,
         {{INS}, typed("a"), {LEFT}, {RIGHT}, typed("x"), {RET}}, 0x0D, "ax" KAN, 1,
         "ax" KAN "......"},
        {"byte over a pair's first half is one cell wide", "a" KAN, 10, 2,
         {typed("y"), {LEFT}, {RIGHT}, typed("z"), {RET}}, 0x0D, "ayz", 2, "ayz......."},
        {"del in the middle", "abcd", 10, 2, {{DEL}, {RET}}, 0x0D, "acd", 2, "acd ......"},
        {"bs at the end of a full field", "abcdefgh", 8, 9, {{BS}, {RET}}, 0x0D, "abcdefg", 9,
         "abcdefg ..."},
        {"one-byte field", "", 1, 1, {typed("x")}, 'x', "x", 2, "x........"},
        {"byte over a pair at the start", KAN "b", 10, 1, {typed("x"), {RET}}, 0x0D, "x b", 1,
         "x b......."},
        {"right at the end stays there", "abc", 10, 4, {{RIGHT}, typed("x"), {RET}}, 0x0D,
         "abcx", 4, "abcx......"},
        {"the blank left of a pair is one cell wide", "a" KAN "b", 10, 2,
         {typed("y"), {RIGHT}, typed("z"), {RET}}, 0x0D, "ay z", 2, "ay z......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = edit(c.text, c.max, c.pos, c.keys);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.text, c.want_text);
        EXPECT_EQ(r.pos, c.want_pos);
        // Compares as many cells as shown describes; the dots at its end prove that nothing beyond
        // the field was touched.
        const std::vector<uint16_t> want = words(c.shown);
        EXPECT_EQ(cells(COL, ROW, static_cast<int>(want.size())), want);
    }
}

TEST_F(LineInput, ColoursOfTextAndBlanks) {
    // Deleting the pair moves "bc" two cells left, so the first two cells are rewritten text and
    // the next two are the blanks left over.
    edit(KAN "bc", 10, 1, {{DEL}, {RET}});
    EXPECT_EQ(attr(COL, ROW), 0x04E5);      // 27h
    EXPECT_EQ(attr(COL + 1, ROW), 0x04E5);
    EXPECT_EQ(attr(COL + 2, ROW), 0x04A5);  // 25h
    EXPECT_EQ(attr(COL + 3, ROW), 0x04A5);

    // BS and CTRL+Y blank in the erase colour too.
    edit("abcd", 10, 2, {{BS}, {RET}});
    EXPECT_EQ(attr(COL, ROW), 0x04E5);      // the text rewritten
    EXPECT_EQ(attr(COL + 3, ROW), 0x04A5);  // the blank left by the removed byte
    edit("abc", 10, 1, {{CTRL_Y}, {RET}});
    // All ten cells of the field are blanked, not just the three that held text.
    for (int col = COL; col < COL + 10; ++col) EXPECT_EQ(attr(col, ROW), 0x04A5) << col;

    // 0 stands for the colour current at the call.
    set_colour(0x06);
    edit("", 10, 1, {typed("q"), {RET}}, 0, 0);
    EXPECT_EQ(attr(COL, ROW), 0x04C1);
}

TEST_F(LineInput, RestoresColourCursorModeAndKeys) {
    uint8_t defaults[KEY_DEF_COUNT][KEY_DEF_SIZE];
    std::memcpy(defaults, machine().key_defs, sizeof defaults);
    set_colour(0x05);
    set_cursor_mode(3);
    // Leaves by ESC with insert mode still on, so the cursor mode has to be put back from the
    // insert shape.
    edit("abc", 10, 1, {{INS}, {ESC}});
    EXPECT_EQ(get_colour(), 0x05);
    EXPECT_EQ(get_cursor_mode(), 3);
    EXPECT_EQ(machine().cursor_steady, 1);
    EXPECT_EQ(keys_redefined, 0);
    EXPECT_EQ(std::memcmp(machine().key_defs, defaults, sizeof defaults), 0);

    // Keys redefined by the caller stay redefined.
    keys_redefine();
    uint8_t library[KEY_DEF_COUNT][KEY_DEF_SIZE];
    std::memcpy(library, machine().key_defs, sizeof library);
    // An edit may restore the keys only if it redefined them itself; otherwise the caller would
    // lose its definitions after the first line edited.
    edit("abc", 10, 1, {{LEFT}, {ESC}});
    EXPECT_EQ(keys_redefined, 1);
    EXPECT_EQ(std::memcmp(machine().key_defs, library, sizeof library), 0);
    keys_restore();
}

// INS switches the cursor between its two shapes while a line is edited: seen between
// keys in the dumps of a headless run.
TEST_F(LineInput, InsertModeShowsInTheCursor) {
    char tmpl[] = "/tmp/k8insertXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    set_cursor_mode(2);
    // The child gets its own environment, front end and machine state, so none of this reaches the
    // tests that follow. It inherits the cursor mode set just above.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("K8_DISPLAY", "headless", 1);
        setenv("K8_KEYS", "SNAP before INS SNAP insert INS SNAP over RETURN", 1);
        setenv("K8_SNAP_DIR", dir.c_str(), 1);
        // Settings from the surrounding environment must not interfere with the script of keys
        // given here.
        unsetenv("K8_KEYS_FILE");
        unsetenv("K8_SCREEN_DUMP");
        dup2(open("/dev/null", O_WRONLY), 1);
        frontend_init();
        display_open();
        char buf[12] = "abc";
        int pos = 1;
        // _exit keeps the child from returning into the test runner and running the remaining
        // tests; its status carries the result to the parent.
        _exit(line_input(buf, 10, COL, ROW, &pos, 0x27, 0x25) == 0x0D ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child to end also ensures that its dumps are complete before they are read.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto blink = [&dir](const char* name) {
        std::ifstream in(dir + "/" + name + ".info");
        std::stringstream s;
        s << in.rdbuf();
        const std::string info = s.str();
        const size_t at = info.find("cursor_blink=");
        // 13 is the length of "cursor_blink=", so this takes the one digit after it. A missing
        // dump reads as empty text and gives "none", which fails the comparison.
        return at == std::string::npos ? std::string("none") : info.substr(at + 13, 1);
    };
    // The cursor blinks while overwriting and is steady while inserting; the second INS switches
    // back.
    EXPECT_EQ(blink("before"), "1");
    EXPECT_EQ(blink("insert"), "0");
    EXPECT_EQ(blink("over"), "1");
    std::system(("rm -rf " + dir).c_str());
}

// With max 0 the call returns 0 before it takes a key or redefines any: the key pushed is still
// waiting.
TEST_F(LineInput, FieldWithoutRoomEditsNothing) {
    char buf[2] = "";
    int pos = 1;
    key_buffer_push(0x1061);
    EXPECT_EQ(line_input(buf, 0, COL, ROW, &pos, 7, 7), 0);
    EXPECT_EQ(machine().key_count, 1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(keys_redefined, 0);
}

TEST(InsertString, PutsTextInFront) {
    char path[32] = "A:\\X\\*.COL";
    // The text goes in at the pointer given, and the tail moves up with its NUL. The caller
    // provides the room: 10 characters and 4 more need 15 of the 32 bytes.
    EXPECT_EQ(insert_string(path + 5, "SUB\\"), path + 5);
    EXPECT_STREQ(path, "A:\\X\\SUB\\*.COL");
    char empty[8] = "";
    insert_string(empty, "ab");
    EXPECT_STREQ(empty, "ab");
}

}  // namespace
