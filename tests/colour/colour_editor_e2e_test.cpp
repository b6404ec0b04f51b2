// The colour editor reached with key C in the built k8menu under the headless driver:
// the cursor in the dump, save-as and the save question on RETURN written byte for
// byte, ESC asking nothing, and the file list of the work directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "screen/text_screen.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

class ColourEditorRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8XXXXXX");
        ASSERT_FALSE(dir.empty());
        // Drive C: is the fixture directory and the work directory its root.
        write("K8MENU.DAT", "A;C:\\\r\nt;ITEM1\r\nECHO 1\r\n");
    }
    void TearDown() override { EXPECT_TRUE(test_support::remove_tree(dir)); }

    // Runs k8menu with the key script; 98 when the script ran out while it waited.
    int run(const std::string& keys) {
        const std::vector<std::string> env = {"K8_DISPLAY=headless", "K8_KEYS=" + keys, "K8_SNAP_DIR=" + dir,
                                              "K8_DRIVES=C=" + dir, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
        return test_support::run_program(
                   {.program = K8_BINARY_DIR "/k8menu", .args = {}, .env = env, .cwd = dir, .quiet_stderr = true})
            .code;
    }
    void write(const std::string& name, const std::string& bytes) { test_support::write_file(dir + "/" + name, bytes); }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
    std::vector<std::string> lines(const std::string& name) {
        std::vector<std::string> out;
        std::istringstream s(read(name));
        for (std::string line; std::getline(s, line);) out.push_back(line);
        return out;
    }
    // Attribute byte of a cell in a dump.
    int attr(const std::string& dump, int col, int row) {
        const std::vector<std::string> rows = lines(dump + ".attr");
        if (row > static_cast<int>(rows.size())) return -1;
        std::istringstream s(rows[row - 1]);
        std::string hex;
        for (int c = 1; s >> hex; ++c)
            if (c == col) return std::stoi(hex, nullptr, 16);
        return -1;
    }
    std::string dir;
};

const int CURSOR_ATTR = colour_to_attribute(0x27) & 0xFF;

TEST_F(ColourEditorRun, SaveAsThenReturnAndYesWritesBothFiles) {
    ASSERT_EQ(run("c RIGHT RIGHT DOWN DOWN DOWN SNAP cur "
                  "S BS BS BS BS BS BS BS BS BS BS \"NEW.COL\" RETURN Y "
                  "INS RETURN Y SNAP menu"),
              98);
    EXPECT_EQ(attr("cur", 75, 7), CURSOR_ATTR);
    EXPECT_EQ(attr("cur", 76, 7), CURSOR_ATTR);
    EXPECT_NE(attr("cur", 67, 3), CURSOR_ATTR);
    EXPECT_EQ(read("NEW.COL"), DEFAULT_COLOUR_FILE);
    std::string changed = DEFAULT_COLOUR_FILE;
    changed.replace(changed.find("0,0,0"), 5, "0,0,1");  // INS on the blue of entry 0
    EXPECT_EQ(read("K8MENU.COL"), changed);
    EXPECT_NE(read("menu.txt").find("ITEM1"), std::string::npos) << "back on the main screen";
}

TEST_F(ColourEditorRun, EscapeAsksNothingAndTheNextStartReadsTheFile) {
    std::string file = DEFAULT_COLOUR_FILE;
    file[0] = '3';
    write("K8MENU.COL", file);
    ASSERT_EQ(run("c INS INS SNAP edited ESC SNAP menu"), 98);
    EXPECT_NE(lines("edited.txt")[2].find("05  [HELP]:"), std::string::npos);
    EXPECT_EQ(read("K8MENU.COL"), file);
    const std::string menu = read("menu.txt");
    EXPECT_EQ(menu.find("[Y]/N"), std::string::npos);
    EXPECT_NE(menu.find("ITEM1"), std::string::npos);
    ASSERT_EQ(run("c SNAP editor"), 98);
    EXPECT_NE(lines("editor.txt")[2].find("03  [HELP]:"), std::string::npos) << "標準文字色 from the file";
}

TEST_F(ColourEditorRun, FileListShowsTheColourFilesOfTheWorkDirectory) {
    write("A.COL", DEFAULT_COLOUR_FILE);
    write("B.COL", DEFAULT_COLOUR_FILE);
    ASSERT_EQ(run("c L SNAP list"), 98);
    const std::vector<std::string> rows = lines("list.txt");
    ASSERT_GE(rows.size(), 17u);
    EXPECT_EQ(rows[2].substr(1, 14), "PATH=C:\\*.COL ");
    EXPECT_EQ(rows[3].substr(2, 18), "A.COL        B.COL");
}

// A typed path, then up through the parent entry: the shorter path line leaves nothing
// of the longer one behind, and the root is listed.
TEST_F(ColourEditorRun, FileListGoesUpThroughTheParentEntry) {
    write("A.COL", DEFAULT_COLOUR_FILE);
    fs::create_directory(dir + "/SUB");
    write("SUB/X.COL", DEFAULT_COLOUR_FILE);
    ASSERT_EQ(run("c L ESC C-y \"C:\\SUB\\*.*\" RETURN RIGHT RETURN SNAP up"), 98);
    const std::vector<std::string> rows = lines("up.txt");
    ASSERT_GE(rows.size(), 17u);
    EXPECT_EQ(rows[2].substr(1, 44), "PATH=C:\\*.*" + std::string(33, ' '));
    EXPECT_EQ(rows[3].substr(2, 5), "A.COL");
}

}  // namespace
