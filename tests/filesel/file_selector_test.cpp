// The file selector over a fixture drive C: listing, bar and paging, the parent entry
// in each of its forms, path editing, the info line, the entry limit, and the DOS key
// definitions put back on every way out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "filesel/file_selector.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string root;

void make_file(const std::string& rel, const std::string& bytes = "") { test_support::write_file(root + "/" + rel, bytes); }

void make_files(const std::string& dir, int count, const char* ext) {
    fs::create_directories(root + "/" + dir);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.%s", i, ext);
        make_file(dir + "/" + name);
    }
}

// Drive C: is a fixture tree, built once for the folder.
class FixtureDrive : public ::testing::Environment {
public:
    void SetUp() override {
        root = test_support::make_temp_dir("/tmp/k8XXXXXX");
        ASSERT_FALSE(root.empty());
        fs::create_directories(root + "/MENU/SUB");
        fs::create_directories(root + "/EMPTY");
        make_file("ROOT.TXT");
        make_file("MENU/A.COL", "7\r\n");
        make_file("MENU/B.COL", "7\r\n");
        make_file("MENU/K8MENU.DAT");
        make_file("MENU/SUB/X.COL");
        // Second bytes 5Ch in both names of this directory.
        fs::create_directories(root + "/SJIS/ソフト");
        make_file("SJIS/ソフト/表.COL");
        make_files("MANY78", 78, "TXT");
        make_files("MANY79", 79, "TXT");
        make_files("ZA79", 79, "TXT");  // a and z: both ends of the letters folded
        fs::create_directories(root + "/LONG79");
        for (int i = 0; i < 79; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "LONG79/LONG%04d.%03d", i, i);  // 12 characters
            make_file(name);
        }
        make_files("FULL", 520, "TXT");
        make_files("NEARLY", 510, "TXT");
        for (const char* d : {"NEARLY/D1", "NEARLY/D2", "NEARLY/D3"}) fs::create_directories(root + "/" + d);
        std::string deep = root;
        for (int i = 0; i < 7; ++i) fs::create_directories(deep += "/D1234567");
        // 1234 bytes, written on the second of July at 12:34:56 local time.
        make_file("MENU/SUB/X.COL", std::string(1234, 'x'));
        const std::time_t when = test_support::local_time(2021, 7, 2, 12, 34, 56);
        fs::last_write_time(root + "/MENU/SUB/X.COL",
                            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
        setenv("K8_DRIVES", ("C=" + root).c_str(), 1);
        dos_init();
    }
    void TearDown() override { EXPECT_TRUE(test_support::remove_tree(root)); }
};
[[maybe_unused]] ::testing::Environment* const fixture_drive =
    ::testing::AddGlobalTestEnvironment(new FixtureDrive);

constexpr uint16_t RETURN = 0x1C0D, ESC = 0x001B, TAB = 0x0F09, CTRL_Y = 0x1519, ROLLUP = 0x3600,
                   ROLLDOWN = 0x3700, UP = 0x3A00, LEFT = 0x3B00, RIGHT = 0x3C00, DOWN = 0x3D00,
                   CTRL_W = 0x1117, CTRL_Z = 0x291A;

void push(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) ASSERT_TRUE(key_buffer_push(k));
}
void type(const std::string& text) {
    for (char c : text) key_buffer_push(static_cast<uint16_t>(0x1000 | static_cast<uint8_t>(c)));
}
std::vector<uint16_t> repeat(uint16_t key, int n) { return std::vector<uint16_t>(static_cast<size_t>(n), key); }

// ASCII text of n cells; a double-byte half shows as '#'.
std::string screen_text(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        const uint16_t w = machine().text_char[(row - 1) * 80 + col - 2 + i + 1];
        s += w > 0xFF ? '#' : static_cast<char>(w);
    }
    return s;
}
uint16_t char_at(int col, int row) { return machine().text_char[(row - 1) * 80 + col - 1]; }
uint16_t attr_at(int col, int row) { return machine().text_attr[(row - 1) * 80 + col - 1]; }

// Cell words of the marks: JIS 222C and 222D.
constexpr uint16_t UP_MARK = 0x2C02, DOWN_MARK = 0x2D02;

// The selector as the colour editor opens it: 6 columns from column 1, rows 3 to 17.
class Selector : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        screen_start();
        dos_chdir("\\");
        selector_state.cursor_cell = 0;
        std::memcpy(defs_before, machine().key_defs, sizeof defs_before);
    }
    void TearDown() override {
        EXPECT_EQ(machine().key_count, 0) << "keys left over";
        EXPECT_EQ(std::memcmp(defs_before, machine().key_defs, sizeof defs_before), 0);
        EXPECT_EQ(keys_redefined, 0);
        EXPECT_EQ(selector_state.is_open, 0);
        screen_end();
    }
    int select(const char* start) {
        const int r = select_file(chosen, start, directory, 1, 80, 3, 17);
        EXPECT_EQ(std::memcmp(defs_before, machine().key_defs, sizeof defs_before), 0);
        return r;
    }
    // Opened and listed as select_file does, for looking at the screen in between.
    void open_listed(const char* start) {
        ASSERT_EQ(open_selector(start, 1, 80, 3, 17), 0);
        read_directory();
        selector_state.first_visible = 0;
        draw_file_page(0);
    }
    // Keys to pick_from_list with the library's codes in force, ending with ESC.
    int pick(const std::vector<uint16_t>& keys) {
        push(keys);
        push({ESC});
        keys_redefine();
        const int r = pick_from_list(1);
        keys_restore();
        return r;
    }
    FileEntry chosen[2] = {};
    char directory[SELECTOR_DIRECTORY_SIZE] = "?";
    uint8_t defs_before[KEY_DEF_COUNT][KEY_DEF_SIZE];
};

// The selector over a screen full of text, cell by cell: what it draws and what it
// leaves alone. K8_WRITE_GOLDEN=1 writes the file anew after an intended change.
TEST_F(Selector, WholeScreenOverText) {
    for (int i = 0; i < 80 * 25; ++i) {
        machine().text_char[i] = 'Z';
        machine().text_attr[i] = 0x0041;
    }
    std::string got;
    auto take_screen = [&] {
        for (int row = 1; row <= 25; ++row) got += screen_text(1, row, 80) + "\n";
        for (int row = 1; row <= 25; ++row) {
            char word[8];
            for (int col = 1; col <= 80; ++col) {
                std::snprintf(word, sizeof word, col < 80 ? "%04X " : "%04X\n", attr_at(col, row));
                got += word;
            }
        }
    };
    open_listed("C:\\MENU\\SUB\\*.COL");
    EXPECT_EQ(pick({}), PICK_ESCAPE);
    take_screen();
    close_selector();
    // A narrow one of three columns from column 10, its path line above the list.
    ASSERT_EQ(open_selector("C:\\MENU\\SUB\\*.COL", 10, 3, 5, 12), 0);
    read_directory();
    selector_state.first_visible = 0;
    draw_file_page(0);
    EXPECT_EQ(pick({}), PICK_ESCAPE);  // the info line of a file with a fixed date
    take_screen();
    close_selector();
    const std::string path = K8_SOURCE_DIR "/tests/filesel/selector_screen.golden";
    if (getenv("K8_WRITE_GOLDEN")) test_support::write_file(path, got);
    EXPECT_EQ(got, test_support::read_file(path));
}

TEST_F(Selector, TwoColourFilesAndTheBarThatStaysWhereItWas) {
    open_listed("C:\\MENU\\*.COL");
    EXPECT_EQ(selector_state.columns, 6);
    EXPECT_EQ(selector_state.right, 80);
    EXPECT_EQ(selector_state.page_last, 77);
    EXPECT_EQ(screen_text(2, 3, 15), "PATH=C:\\MENU\\*.");
    EXPECT_EQ(screen_text(3, 4, 12), "A.COL       ");
    EXPECT_EQ(screen_text(16, 4, 12), "B.COL       ");
    EXPECT_EQ(screen_text(29, 4, 12), std::string(12, ' '));
    EXPECT_EQ(screen_text(75, 17, 4), "    ");  // no scroll marks
    EXPECT_EQ(attr_at(2, 3), colour_to_attribute(0x25));
    EXPECT_EQ(attr_at(7, 3), colour_to_attribute(0x27));
    close_selector();

    push({RIGHT, RETURN});
    ASSERT_EQ(select("C:\\MENU\\*.COL"), 1);
    EXPECT_STREQ(directory, "C:\\MENU\\");
    EXPECT_STREQ(chosen[0].name, "B.COL");
    // The bar comes back on the cell it was left on.
    machine().text_char[3 * 80 + 2] = 'Z';
    push({RETURN});
    ASSERT_EQ(select("C:\\MENU\\*.COL"), 1);
    EXPECT_STREQ(chosen[0].name, "B.COL");
    EXPECT_EQ(char_at(3, 4), 'Z') << "the window gave back what lay under it";
}

// Each case: start path, current directory of C:, the cell of the directory entry to
// enter, and the path afterwards (left on the path line with ESC, then ESC).
TEST_F(Selector, EnteringDirectoriesAndTheParentEntryInEachForm) {
    struct Case {
        const char* start;
        const char* cwd;
        int cell;
        const char* after;
    } cases[] = {
        {"C:\\MENU\\*.*", "\\", 4, "C:\\MENU\\SUB\\*.*"},  // A.COL B.COL K8MENU.DAT ..\ SUB\ .
        {"C:\\MENU\\SUB\\*.*", "\\", 1, "C:\\MENU\\*.*"},  // X.COL ..\ .
        {"\\MENU\\*.*", "\\", 3, "\\*.*"},
        {"*.*", "\\MENU", 3, "\\*.*"},
        {"C:*.*", "\\MENU", 3, "C:\\*.*"},
        {"C:SUB\\*.*", "\\MENU", 1, "C:\\*.*"},
        {"SUB\\*.*", "\\MENU", 1, "*.*"},
        {"C:\\SJIS\\*.*", "\\", 1, sjis("C:\\SJIS\\ソフト\\*.*")},  // ..\ ソフト\ .
        {sjis("C:\\SJIS\\ソフト\\*.*"), "\\", 1, "C:\\SJIS\\*.*"},  // 表.COL ..\ .
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(dos_chdir(c.cwd), 0);
        selector_state.cursor_cell = 0;
        push(repeat(RIGHT, c.cell));
        push({RETURN, ESC, ESC});
        EXPECT_EQ(select(c.start), -1);
        EXPECT_STREQ(selector_state.path, c.after);
        EXPECT_GE(selector_state.last_index, 0) << "the new directory was listed";
    }
    dos_chdir("\\");
}

TEST_F(Selector, ParentEntryListedAndTheCurrentDirectoryNot) {
    open_listed("C:\\MENU\\SUB\\*.*");
    EXPECT_EQ(selector_state.files_last, 0);
    EXPECT_EQ(selector_state.last_index, 1);
    EXPECT_STREQ(selector_state.entries[1].name, "..\\");
    EXPECT_EQ(screen_text(16, 4, 12), "..\\         ");
    close_selector();
}

TEST_F(Selector, TabOnADirectoryChoosesIt) {
    push({RIGHT, RIGHT, RIGHT, RIGHT, TAB});
    ASSERT_EQ(select("C:\\MENU\\*.*"), 1);
    EXPECT_STREQ(directory, "C:\\MENU\\");
    EXPECT_STREQ(chosen[0].name, "SUB\\");
}

TEST_F(Selector, EscapeInTheListAndOnThePathLineCancels) {
    push({ESC, ESC});
    EXPECT_EQ(select("C:\\MENU\\*.COL"), -1);
    EXPECT_STREQ(directory, "?") << "untouched on a cancel";
}

TEST_F(Selector, CallerWithTheKeysRedefinedKeepsThem) {
    keys_redefine();
    uint8_t library[KEY_DEF_COUNT][KEY_DEF_SIZE];
    std::memcpy(library, machine().key_defs, sizeof library);
    push({ESC, ESC});
    EXPECT_EQ(select_file(chosen, "C:\\MENU\\*.COL", directory, 1, 80, 3, 17), -1);
    EXPECT_EQ(keys_redefined, 1);
    EXPECT_EQ(std::memcmp(library, machine().key_defs, sizeof library), 0);
    keys_restore();
}

TEST_F(Selector, EmptyListingOpensOnThePathLine) {
    push({ESC, ESC});
    EXPECT_EQ(select("C:\\EMPTY\\*.COL"), -1);
    EXPECT_EQ(machine().key_count, 1) << "one ESC was enough";
    machine().key_count = 0;
}

TEST_F(Selector, TypedPathListsTheRootWithDirectoriesAfterFiles) {
    push({CTRL_Y});
    type("C:\\*.*");
    push({RETURN, RIGHT, TAB});  // ROOT.TXT, then D1234567\ EMPTY\ FULL\ ...
    ASSERT_EQ(select("C:\\EMPTY\\*.COL"), 1);
    EXPECT_STREQ(directory, "C:\\");
    EXPECT_STREQ(chosen[0].name, "D1234567\\");
    EXPECT_EQ(selector_state.files_last, 0);

    open_listed("C:\\*.*");
    EXPECT_EQ(screen_text(3, 4, 12), "ROOT.TXT    ");
    EXPECT_EQ(screen_text(29, 4, 12), "EMPTY\\      ");
    close_selector();
}

TEST_F(Selector, PathThatMatchesNothingKeepsTheUserOnThePathLine) {
    push({CTRL_Y});
    type("C:\\NOWHERE\\*.*");
    push({RETURN, CTRL_Y});
    type("Q:\\*.*");  // a drive that is not there
    push({RETURN, ESC});
    EXPECT_EQ(select("C:\\EMPTY\\*.COL"), -1);
}

// Paging and one-row scrolling over 78 and 79 entries (78 name cells).
TEST_F(Selector, PagingAndScrollingByRows) {
    struct Case {
        const char* start;
        int cursor;
        std::vector<uint16_t> keys;
        int first_visible;
        const char* first_name;  // in the first cell
        bool up, down;
    } cases[] = {
        {"C:\\MANY78\\*.TXT", 0, {ROLLDOWN}, 0, "F000.TXT", false, false},
        {"C:\\MANY78\\*.TXT", 72, {DOWN}, 0, "F000.TXT", false, false},
        {"C:\\MANY79\\*.TXT", 0, {}, 0, "F000.TXT", false, true},
        {"C:\\MANY79\\*.TXT", 0, {ROLLDOWN}, 78, "F078.TXT", true, false},
        {"C:\\MANY79\\*.TXT", 0, {ROLLDOWN, ROLLDOWN}, 78, "F078.TXT", true, false},
        {"C:\\MANY79\\*.TXT", 0, {ROLLDOWN, ROLLUP}, 0, "F000.TXT", false, true},
        {"C:\\MANY79\\*.TXT", 72, {DOWN}, 6, "F006.TXT", true, false},
        {"C:\\MANY79\\*.TXT", 72, {DOWN, DOWN, UP, UP}, 6, "F006.TXT", true, false},
        {"C:\\MANY79\\*.TXT", 3, {DOWN, UP, UP}, 0, "F000.TXT", false, true},
        {"C:\\MANY79\\*.TXT", 0, {CTRL_Z}, 6, "F006.TXT", true, false},
        {"C:\\MANY79\\*.TXT", 0, {CTRL_Z, CTRL_W}, 0, "F000.TXT", false, true},
        {"C:\\MANY79\\*.TXT", 0, {CTRL_W}, 0, "F000.TXT", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " case with first " << c.first_visible);
        open_listed(c.start);
        selector_state.cursor_cell = c.cursor;
        EXPECT_EQ(pick(c.keys), PICK_ESCAPE);
        EXPECT_EQ(selector_state.first_visible, c.first_visible);
        EXPECT_EQ(screen_text(3, 4, 8), c.first_name);
        EXPECT_EQ(char_at(75, 17) == UP_MARK, c.up);
        EXPECT_EQ(char_at(77, 17) == DOWN_MARK, c.down);
        close_selector();
    }
}

TEST_F(Selector, RowScrollMovesTheNamesUnderTheBar) {
    open_listed("C:\\MANY79\\*.TXT");
    selector_state.cursor_cell = 72;
    EXPECT_EQ(pick({DOWN}), PICK_ESCAPE);
    EXPECT_EQ(screen_text(3, 15, 8), "F072.TXT");
    EXPECT_EQ(screen_text(3, 16, 8), "F078.TXT");
    EXPECT_EQ(screen_text(16, 16, 12), std::string(12, ' '));
    // The bar kept its screen cell, which now holds F078.TXT.
    EXPECT_EQ(selector_state.cursor_cell, 72);
    // And back by one row: the names move down under the bar.
    EXPECT_EQ(pick({CTRL_W}), PICK_ESCAPE);
    EXPECT_EQ(screen_text(3, 4, 8), "F000.TXT");
    EXPECT_EQ(screen_text(3, 5, 8), "F006.TXT");
    EXPECT_EQ(screen_text(3, 16, 8), "F072.TXT");
    close_selector();
}

// Rows scrolled either way move the names and nothing else: the frame, the path line
// and the screen around the window stay as they were.
TEST_F(Selector, RowScrollTouchesOnlyTheNames) {
    for (int i = 0; i < 80 * 25; ++i) machine().text_char[i] = 'Z';
    open_listed("C:\\MANY79\\*.TXT");
    auto outside_the_names = [] {
        std::vector<uint16_t> cells;
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col) {
                const bool names = row >= 4 && row <= 16 && col >= 2 && col <= 79;
                const bool info = row == 3 && col >= 47;
                const bool marks = row == 17 && col >= 75 && col <= 78;
                if (names || info || marks) continue;
                cells.push_back(char_at(col, row));
                cells.push_back(attr_at(col, row));
            }
        return cells;
    };
    const std::vector<uint16_t> before = outside_the_names();
    EXPECT_EQ(pick({CTRL_Z, CTRL_W, CTRL_Z}), PICK_ESCAPE);
    EXPECT_EQ(selector_state.first_visible, 6);
    EXPECT_EQ(outside_the_names(), before);
    close_selector();
}

// Names of 12 characters move whole, the last column's too.
TEST_F(Selector, RowScrollMovesLongNamesWhole) {
    open_listed("C:\\LONG79\\*.*");
    EXPECT_EQ(pick({CTRL_Z}), PICK_ESCAPE);
    EXPECT_EQ(screen_text(68, 4, 12), "LONG0011.011");
    EXPECT_EQ(screen_text(68, 15, 12), "LONG0077.077");
    EXPECT_EQ(pick({CTRL_W}), PICK_ESCAPE);
    EXPECT_EQ(screen_text(68, 4, 12), "LONG0005.005");
    EXPECT_EQ(screen_text(68, 5, 12), "LONG0011.011");
    close_selector();
}

// A page with fewer names than the one before shows none of the old ones.
TEST_F(Selector, ShorterPageLeavesNoOldNames) {
    open_listed("C:\\MANY79\\*.TXT");
    EXPECT_EQ(pick({ROLLDOWN}), PICK_ESCAPE);
    EXPECT_EQ(screen_text(2, 4, 78), " F078.TXT" + std::string(69, ' '));
    for (int row = 5; row <= 16; ++row) EXPECT_EQ(screen_text(2, row, 78), std::string(78, ' ')) << "row " << row;
    close_selector();
}

// Marks under a limit above one: a marked entry keeps the bar colour wherever the list
// draws it, and a row scrolled in is in the list colour even while the bar stands on a
// marked entry.
TEST_F(Selector, MarkedEntriesThroughRowScrolling) {
    const uint16_t list = colour_to_attribute(7), bar = colour_to_attribute(0x26);
    open_listed("C:\\MANY79\\*.TXT");
    keys_redefine();
    push({RIGHT, RETURN, LEFT, RETURN, CTRL_Z, ESC});  // F001 and F000 marked, the bar on F000
    EXPECT_EQ(pick_from_list(3), PICK_ESCAPE);
    EXPECT_EQ(selector_state.mark_count, 2);
    EXPECT_EQ(screen_text(2, 16, 14), " F078.TXT     ");
    for (int col = 2; col <= 79; ++col) EXPECT_EQ(attr_at(col, 16), list) << "column " << col;
    push({CTRL_W, ESC});
    EXPECT_EQ(pick_from_list(3), PICK_ESCAPE);
    keys_restore();
    EXPECT_EQ(screen_text(3, 4, 8), "F000.TXT");
    EXPECT_EQ(attr_at(3, 4), bar);
    EXPECT_EQ(attr_at(16, 4), bar) << "F001, drawn again by the scroll";
    EXPECT_EQ(attr_at(29, 4), list);
    close_selector();
}

TEST_F(Selector, BarStaysOnTheEntriesThereAre) {
    open_listed("C:\\MENU\\*.COL");
    selector_state.cursor_cell = 70;  // left from a longer listing
    EXPECT_EQ(pick({RIGHT, RIGHT, LEFT, LEFT, LEFT}), PICK_ESCAPE);
    EXPECT_EQ(selector_state.cursor_cell, 0);
    EXPECT_EQ(attr_at(3, 4), colour_to_attribute(7)) << "the bar is taken off on ESC";
    close_selector();
}

// A bar left on a cell past the entries goes up by rows in its column, and to the first
// entry when no row above is left.
TEST_F(Selector, BarLeftPastTheEntriesGoesUpByRows) {
    struct Case {
        int cell;
        const char* chosen;
    } cases[] = {{7, "B.COL"}, {70, "A.COL"}, {5, "A.COL"}};  // A.COL B.COL
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        selector_state.cursor_cell = c.cell;
        push({RETURN});
        ASSERT_EQ(select("C:\\MENU\\*.COL"), 1);
        EXPECT_STREQ(chosen[0].name, c.chosen);
    }
}

// After ESC to the path line, RETURN on the same path, in either case, keeps the page
// the list was on; another path starts again at the top.
TEST_F(Selector, SamePathAgainKeepsThePage) {
    struct Case {
        const char* start;
        const char* typed;  // nullptr: the path line as it was
        int first_visible;
    } cases[] = {
        {"C:\\ZA79\\*.TXT", nullptr, 78},
        {"C:\\ZA79\\*.TXT", "c:\\za79\\*.txt", 78},
        {"c:\\za79\\*.txt", "C:\\ZA79\\*.TXT", 78},
        {"C:\\ZA79\\*.TXT", "C:\\ZA79\\F*.TXT", 0},  // the same files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "unchanged");
        push({ROLLDOWN, ESC});
        if (c.typed) {
            push({CTRL_Y});
            type(c.typed);
        }
        push({RETURN, ESC, ESC});
        EXPECT_EQ(select(c.start), -1);
        EXPECT_EQ(selector_state.first_visible, c.first_visible);
    }
}

// The width asked for, cut to whole columns when the window would pass column 80; under
// four columns the path line goes above the list.
TEST_F(Selector, WindowWidthAndPathRow) {
    struct Case {
        int left, columns;
        int got_columns, right, path_row;
    } cases[] = {
        {1, 6, 6, 80, 3},  // just fits
        {1, 80, 6, 80, 3},
        {2, 6, 5, 68, 3},
        {10, 80, 5, 76, 3},
        {10, 3, 3, 50, 2},
        {10, 4, 4, 63, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.columns);
        ASSERT_EQ(open_selector("C:\\*.*", c.left, c.columns, 3, 17), 0);
        EXPECT_EQ(selector_state.columns, c.got_columns);
        EXPECT_EQ(selector_state.right, c.right);
        EXPECT_EQ(selector_state.path_row, c.path_row);
        EXPECT_EQ(screen_text(c.left + 1, c.path_row, 5), "PATH=");
        close_selector();
    }
}

// Where the path line puts the cursor: on the first byte when the selector opens on it,
// on the first byte of the last component after refusing a pattern too long; typing
// overwrites from there.
TEST_F(Selector, PathLineCursorStartsWhereTheEditBelongs) {
    const uint16_t DEL = 0x3900;
    {
        SCOPED_TRACE("opened on the path line");
        type("C");  // Q: is no drive: nothing listed
        push({RETURN, ESC, ESC});
        EXPECT_EQ(select("Q:\\MENU\\*.COL"), -1);
        EXPECT_STREQ(selector_state.path, "C:\\MENU\\*.COL");
    }
    {
        SCOPED_TRACE("after a pattern too long");
        push({CTRL_Y});
        type("C:\\MENU\\XXXXXXXXXX*.COL");
        push({RETURN});
        push(repeat(DEL, 10));
        push({RETURN, ESC, ESC});
        EXPECT_EQ(select("C:\\EMPTY\\*.COL"), -1);
        EXPECT_STREQ(selector_state.path, "C:\\MENU\\*.COL");
    }
}

TEST_F(Selector, InfoLineShowsSizeDateAndTime) {
    open_listed("C:\\MENU\\SUB\\*.COL");
    EXPECT_EQ(pick({}), PICK_ESCAPE);
    EXPECT_EQ(screen_text(47, 3, 13), "Info:    1234");
    EXPECT_EQ(screen_text(61, 3, 10), "2021/07/02");
    EXPECT_EQ(screen_text(72, 3, 8), "12:34:56");
    EXPECT_EQ(attr_at(47, 3), colour_to_attribute(0x25));
    close_selector();
}

TEST_F(Selector, ListingHoldsTheFirst512Entries) {
    open_listed("C:\\FULL\\*.*");
    EXPECT_EQ(selector_state.last_index, 511);
    EXPECT_EQ(selector_state.files_last, 511);
    EXPECT_STREQ(selector_state.entries[511].name, "F511.TXT");
    close_selector();
    open_listed("C:\\NEARLY\\*.*");  // 510 files, then .., D1, D2, D3
    EXPECT_EQ(selector_state.files_last, 509);
    EXPECT_EQ(selector_state.last_index, 511);
    EXPECT_STREQ(selector_state.entries[511].name, "D1\\");
    close_selector();
}

TEST_F(Selector, SearchErrorsListNothing) {
    for (const char* path : {"Q:\\*.*", "C:\\NOWHERE\\*.*", "C:\\ROOT.TXT\\*.*"}) {
        SCOPED_TRACE(path);
        open_listed(path);
        EXPECT_EQ(selector_state.last_index, -1);
        close_selector();
    }
}

// Paths that do not fit: a long start path is cut, a directory that would make the path
// too long is not entered, a pattern over 14 bytes typed on the path line is refused.
TEST_F(Selector, PathsThatDoNotFit) {
    const std::string long_start = "C:\\" + std::string(70, 'A') + "\\*.COL";
    push({ESC});
    EXPECT_EQ(select(long_start.c_str()), -1);
    EXPECT_EQ(std::strlen(selector_state.path), static_cast<size_t>(SELECTOR_PATH_MAX));
    EXPECT_EQ(std::string(selector_state.path), long_start.substr(0, SELECTOR_PATH_MAX));
    // A double-byte character across the limit is left out whole.
    const std::string cut_start = "C:\\" + std::string(SELECTOR_PATH_MAX - 4, 'A') + sjis("表") + "\\*.COL";
    push({ESC});
    EXPECT_EQ(select(cut_start.c_str()), -1);
    EXPECT_EQ(std::string(selector_state.path), cut_start.substr(0, SELECTOR_PATH_MAX - 1));

    const char* deep = "C:\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\*.*";
    push({RIGHT, RETURN, ESC, ESC});  // ..\ D1234567\ : 69 bytes would not fit
    EXPECT_EQ(select(deep), -1);
    EXPECT_STREQ(selector_state.path, deep);

    selector_state.cursor_cell = 0;
    push({CTRL_Y});
    type("C:\\MENU\\ABCDEFGHIJKLMNO");
    push({RETURN, CTRL_Y});
    type("C:\\MENU\\*.COL");
    push({RETURN, RETURN});
    ASSERT_EQ(select("C:\\EMPTY\\*.COL"), 1);
    EXPECT_STREQ(chosen[0].name, "A.COL");
    EXPECT_STREQ(selector_state.pattern, "*.COL");
}

}  // namespace
