// The colour file: the start-up form under work_dir, defaults when missing, reading of
// damaged lines, the 19-line format on save, and saves that fail.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "ui/colour_model.h"
#include "ui/settings.h"
#include "colour_fixture.h"

namespace fs = std::filesystem;

namespace {

class ColourFile : public ColourFolderTest {
protected:
    void SetUp() override {
        ColourFolderTest::SetUp();
        // The text colours equal the defaults but the palette is all zero, so a test can tell a
        // load that filled the palette from one that left it alone.
        colour_settings = ColourSettings{7, 5, 0, {}};
    }
    void TearDown() override {
        // An armed fault belongs to the machine layer, not to this object. A test that stops at a
        // failed ASSERT could leave one armed, which would then hit a save in the next test.
        dos_fail_nth(DOS_FAULT_WRITE, 0);
        dos_fail_nth(DOS_FAULT_CREATE, 0);
        dos_fail_nth(DOS_FAULT_RENAME, 0);
        ColourFolderTest::TearDown();
    }
    // A message box that waits takes one key.
    void expect_message_box() {
        // Emptied first so that exactly one key is waiting; message_shown() takes an empty buffer
        // as the sign that the box read it. Call this before the operation, as nothing can press a
        // key during it.
        machine().key_count = 0;
        key_buffer_push(static_cast<uint16_t>(SCAN_RETURN << 8 | 0x0D));
    }
    // The box has gone again once its key was read (the main screen is redrawn over
    // it); its beep and the key it took remain.
    bool message_shown() {
        // The beep count only has meaning against the last one seen, which is why it is stored
        // again here: in a loop each round then needs a beep of its own.
        bool shown = machine().beeps > beeps_before && machine().key_count == 0;
        beeps_before = machine().beeps;
        return shown;
    }
    unsigned beeps_before = 0;
    static size_t open_fd_count() {
        // Listing the folder opens a descriptor that is counted too. It is there in both counts
        // that a test compares, so the difference is still right.
        return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }
    // Saves and explicit loads are given the full DOS name. A load with 0 as its second argument
    // gets the bare name and puts work_dir before it.
    std::string dos(const std::string& name) { return std::string(shell_settings.work_dir) + name; }
};

TEST_F(ColourFile, MissingAtStartUpGivesTheDefaultsAndCreatesNothing) {
    EXPECT_EQ(load_colour_file("K8MENU.COL", 0), -1);
    EXPECT_EQ(colour_settings.normal_text_colour, 7);
    EXPECT_EQ(colour_settings.cursor_text_colour, 5);
    EXPECT_EQ(colour_settings.palette[15].green, 15);
    // Entry 4 is 0,6,15 in red, green, blue. The hardware word has green highest, then red, then
    // blue: 60Fh.
    EXPECT_EQ(machine().palette[4], 6 * 256 + 0 * 16 + 15);  // sent to the hardware
    EXPECT_EQ(machine().palette[14], 0xBBB);
    EXPECT_FALSE(fs::exists(dir + "/K8MENU.COL"));
}

TEST_F(ColourFile, SavingTheDefaultsWritesNineteenLinesByteForByte) {
    // There is no such file yet, so this load is what fills the record with the defaults.
    load_colour_file("K8MENU.COL", 0);
    EXPECT_EQ(write_colour_file(dos("K8MENU.COL").c_str()), 0);
    EXPECT_EQ(read("K8MENU.COL"), DEFAULT_COLOUR_FILE);
}

TEST_F(ColourFile, StartUpFormLooksInWorkDirAndReadsBackWhatWasSaved) {
    write("K8MENU.COL", DEFAULT_COLOUR_FILE);
    std::string changed = DEFAULT_COLOUR_FILE;
    // One digit becomes two, so the round trip also covers a first line of another length.
    changed.replace(0, 1, "12");
    write("OTHER.COL", changed);
    copy_text(shell_settings.colour_file, SETTINGS_TEXT_SIZE, "OTHER.COL");
    const size_t fds = open_fd_count();
    EXPECT_EQ(load_colour_file(shell_settings.colour_file, 0), 0);
    EXPECT_EQ(open_fd_count(), fds) << "the file read is closed again";
    EXPECT_EQ(colour_settings.normal_text_colour, 12);
    // Saved under a third name, so the comparison cannot be met by the file that was read.
    ASSERT_EQ(write_colour_file(dos("SAVED.COL").c_str()), 0);
    EXPECT_EQ(read("SAVED.COL"), changed);
}

// Each case: the file's bytes, then the three text colours and palette entry 0 as read.
// Values not in the file keep what they had (7, 5, 0 and zeros before the load).
TEST_F(ColourFile, DamagedLinesReadAsTheirLeadingNumbers) {
    // A line without a leading number reads as 0, while a line that is absent leaves its value
    // alone. Doubled commas are passed over before red and green, but after green only one is:
    // 4,5,,6 leaves ",6" for blue, which reads as 0. The line of 130 bytes is read in two pieces,
    // each past 15, so its tail becomes the cursor colour, the 0 behind it the memo colour and
    // 9,9,9 entry 0.
    struct Case {
        const char* name;
        std::string bytes;
        // Numbers are held to 0-15 before they are narrowed. Cut to 16 bits first, 65536 would
        // read as 0 and not 15, -65535 as 1 and not 0, and 32768 as negative and so 0.
        int normal, cursor, memo, red, green, blue;
    } cases[] = {
        {"letters after a number", "12abc\r\n5\r\n0\r\n1,2,3\r\n", 12, 5, 0, 1, 2, 3},
        {"blanks after commas", "7\r\n5\r\n0\r\n 1, 2, 3\r\n", 7, 5, 0, 1, 2, 3},
        {"two commas first", "7\r\n5\r\n0\r\n,,4,5,6\r\n", 7, 5, 0, 4, 5, 6},
        {"two commas after red", "7\r\n5\r\n0\r\n4,,5,6\r\n", 7, 5, 0, 4, 5, 6},
        {"two commas after green", "7\r\n5\r\n0\r\n4,5,,6\r\n", 7, 5, 0, 4, 5, 0},
        {"four numbers", "7\r\n5\r\n0\r\n1,2,3,4\r\n", 7, 5, 0, 1, 2, 3},
        {"letters only", "x\r\ny\r\nz\r\nabc\r\n", 0, 0, 0, 0, 0, 0},
        {"negative", "-3\r\n5\r\n0\r\n-1,2,3\r\n", 0, 5, 0, 0, 2, 3},
        {"past 15", "37\r\n16\r\n+15\r\n20,99999999999999999999999,-99999999999999999999\r\n", 15, 15, 15, 15, 15, 0},
        {"past 16 bits", "65536\r\n65551\r\n-65535\r\n-5,32768,-0\r\n", 15, 15, 0, 0, 15, 0},
        {"short file", "3\r\n4\r\n", 3, 4, 0, 0, 0, 0},
        {"one number in a palette line", "7\r\n5\r\n0\r\n9\r\n", 7, 5, 0, 9, 0, 0},
        {"no line end at all", "7\r\n5\r\n0\r\n1,2,3", 7, 5, 0, 1, 2, 3},
        {"a line of 130 bytes", std::string(126, '1') + "2345\r\n0\r\n9,9,9\r\n8,8,8\r\n", 15, 15, 0, 9, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The short file sets two values only, so what it leaves alone must not come from the case
        // before.
        colour_settings = ColourSettings{7, 5, 0, {}};
        write("K8MENU.COL", c.bytes);
        EXPECT_EQ(load_colour_file("K8MENU.COL", 0), 0);
        EXPECT_EQ(colour_settings.normal_text_colour, c.normal);
        EXPECT_EQ(colour_settings.cursor_text_colour, c.cursor);
        EXPECT_EQ(colour_settings.memo_text_colour, c.memo);
        EXPECT_EQ(colour_settings.palette[0].red, c.red);
        EXPECT_EQ(colour_settings.palette[0].green, c.green);
        EXPECT_EQ(colour_settings.palette[0].blue, c.blue);
    }
}

// What the hardware is given, the record holds and a save writes are the same value.
TEST_F(ColourFile, ValuesOutsideTheRangeAreReadAsTheNearestEnd) {
    write("K8MENU.COL", "-3\r\n5\r\n99999999999999999999999\r\n-5,20,3\r\n");
    load_colour_file("K8MENU.COL", 0);
    // -5,20,3 is held to 0,15,3, which in the hardware's order of green, red, blue is F03h.
    EXPECT_EQ(machine().palette[0], 15 * 256 + 0 * 16 + 3);
    ASSERT_EQ(write_colour_file(dos("BACK.COL").c_str()), 0);
    const std::string expected = "0\r\n5\r\n15\r\n0,15,3\r\n";
    EXPECT_EQ(read("BACK.COL").substr(0, expected.size()), expected);
}

TEST_F(ColourFile, NameWithItsOwnDriveIsStillPutAfterWorkDir) {
    // A start-up file of ones is present, so the 7 below shows that the defaults were taken and
    // not this file.
    write("K8MENU.COL", "1\r\n1\r\n1\r\n");
    EXPECT_EQ(load_colour_file("D:\\X.COL", 0), -1);
    EXPECT_EQ(colour_settings.normal_text_colour, 7);
}

TEST_F(ColourFile, ExplicitLoadOfAMissingFileKeepsTheColoursAndSaysSo) {
    // Differs from the default of 7: a load that fell back to the defaults, as the start-up form
    // does, would show.
    colour_settings.normal_text_colour = 3;
    expect_message_box();
    EXPECT_EQ(load_colour_file(dos("NONE.COL").c_str(), 1), -1);
    EXPECT_EQ(colour_settings.normal_text_colour, 3);
    EXPECT_TRUE(message_shown());
}

TEST_F(ColourFile, FailedSaveLeavesTheOldFileWhole) {
    write("K8MENU.COL", DEFAULT_COLOUR_FILE);
    set_default_colours();
    // Differs from the 7 in the file on disk, so a save that went through in spite of the fault
    // would change the bytes.
    colour_settings.normal_text_colour = 1;
    for (DosFault fault : {DOS_FAULT_WRITE, DOS_FAULT_CREATE, DOS_FAULT_RENAME}) {
        SCOPED_TRACE(static_cast<int>(fault));
        expect_message_box();
        // Arms the first operation of this kind. It is disarmed right after the save so that the
        // next round meets its own fault only.
        dos_fail_nth(fault, 1);
        EXPECT_EQ(write_colour_file(dos("K8MENU.COL").c_str()), -1);
        dos_fail_nth(fault, 0);
        EXPECT_EQ(read("K8MENU.COL"), DEFAULT_COLOUR_FILE);
        EXPECT_TRUE(message_shown());
    }
}

TEST_F(ColourFile, SaveQuestionWritesOnlyOnYesOrReturn) {
    set_default_colours();
    for (uint16_t key : {static_cast<uint16_t>(0x2E6E) /* N */, static_cast<uint16_t>(SCAN_ESC << 8 | 0x1B)}) {
        machine().key_count = 0;
        key_buffer_push(key);
        save_colour_file();
        EXPECT_FALSE(fs::exists(dir + "/K8MENU.COL"));
    }
    for (uint16_t key : {static_cast<uint16_t>(SCAN_Y << 8 | 'y'), static_cast<uint16_t>(SCAN_RETURN << 8 | 0x0D)}) {
        // Without this the file from the Y round would satisfy the check for RETURN. In the first
        // round there is nothing to remove, which fs::remove reports by its result and not as an
        // error.
        fs::remove(dir + "/K8MENU.COL");
        machine().key_count = 0;
        key_buffer_push(key);
        save_colour_file();
        EXPECT_EQ(read("K8MENU.COL"), DEFAULT_COLOUR_FILE);
    }
}

// work_dir and the colour file's name together fill 127 bytes at most: at the limit the
// file is read, saved and its leftovers removed; one byte more gives the defaults at
// start-up and a failure message on save, and nothing is written.
TEST_F(ColourFile, AFullNameOf127BytesIsTheLongest) {
    for (size_t total : {size_t{127}, size_t{128}}) {
        // Each folder takes 9 bytes, so the loop stops with 6 to 14 left. At 13 or 14 a two-byte
        // folder brings that to 11 or 12, and after the 4 bytes of .COL there remain 2 to 8
        // letters. A length of 109 gives eleven folders and CCCCCC.COL.
        SCOPED_TRACE(total);
        // Folders of 8.3 names under the work directory, then a file of 2 to 8 letters.
        const size_t length = total - std::strlen(shell_settings.work_dir);
        std::string name;
        while (length - name.size() > 14) name += "DDDDDDDD\\";
        if (length - name.size() > 12) name += "D\\";
        name += std::string(length - name.size() - 4, 'C') + ".COL";
        ASSERT_EQ(name.size(), length);
        std::string host = name;
        for (char& c : host)
            if (c == '\\') c = '/';
        fs::create_directories(fs::path(dir + "/" + host).parent_path());
        write(host, "3\r\n");
        // A leftover lies beside the colour file and is named after it: a dot, the file's name and
        // a suffix of six characters.
        const std::string leftover = fs::path(dir + "/" + host).parent_path().string() + "/." +
                                     fs::path(host).filename().string() + ".AbC123";
        test_support::write_file(leftover, "");
        copy_text(shell_settings.colour_file, SETTINGS_TEXT_SIZE, name.c_str());
        // Neither the 3 in the file nor the default 7, so each outcome of the load can be told
        // from no change.
        colour_settings.normal_text_colour = 1;
        const bool fits = total == 127;
        EXPECT_EQ(load_colour_file(shell_settings.colour_file, 0), fits ? 0 : -1);
        EXPECT_EQ(colour_settings.normal_text_colour, fits ? 3 : 7);
        remove_colour_file_leftovers();
        EXPECT_EQ(fs::exists(leftover), !fits);
        machine().key_count = 0;
        key_buffer_push(static_cast<uint16_t>(SCAN_RETURN << 8 | 0x0D));  // the save question
        // The name that is too long needs a second key, for the failure message after the
        // question. The empty buffer checked below proves that both were asked for, and in the
        // other case that no message came.
        if (!fits) key_buffer_push(static_cast<uint16_t>(SCAN_RETURN << 8 | 0x0D));  // the failure
        save_colour_file();
        EXPECT_EQ(machine().key_count, 0);
        std::string saved = "3\r\n5\r\n0\r\n";  // what was read, over the fixture's black palette
        for (int i = 0; i < PALETTE_SIZE; ++i) saved += "0,0,0\r\n";
        EXPECT_EQ(read(host), fits ? saved : "3\r\n");
    }
}

TEST(ColourItems, LabelsInTheEditorsOrder) {
    // Just outside either end there is no label but a null pointer. Items 0 to 2 are the text
    // colours and item n from 3 on is palette entry n - 3, so 4 is entry 1 and 18 is entry 15.
    EXPECT_EQ(colour_item_label(-1), nullptr);
    EXPECT_EQ(colour_item_label(COLOUR_ITEM_COUNT), nullptr);
    EXPECT_STREQ(colour_item_label(0), sjis("標準文字色"));
    EXPECT_STREQ(colour_item_label(4), sjis("メイン背景色"));
    EXPECT_STREQ(colour_item_label(18), sjis("ロゴ使用色２"));
}

}  // namespace
