// Options from VUVIR and then the command line: plain substrings of the upper-cased
// text, the command line read second.
#include <gtest/gtest.h>

#include <string>

#include "platform/charset.h"
#include "ui/settings.h"

namespace {

struct OptionCase {
    const char* vuvir;  // nullptr: not set
    const char* command_line;
    const char* menu_file;
    const char* colour_file;
    int alternate_markers;
    int quit_without_confirm;
};

const OptionCase OPTION_CASES[] = {
    {"-ton", "", "tmenu.dat", "K8MENU.COL", 1, 0},
    {"-QON", "-QOFF ", "K8MENU.DAT", "K8MENU.COL", 0, 0},
    {"-QON", "", "K8MENU.DAT", "K8MENU.COL", 0, 1},
    {nullptr, "-TON -TOFF ", "tmenu.dat", "K8MENU.COL", 0, 0},
    {nullptr, "-TON -fmy.dat ", "MY.DAT", "K8MENU.COL", 1, 0},
    {nullptr, "-CMY-FILE.COL ", "ILE.COL", "MY-FILE.COL", 0, 0},
    {"-Fa.dat", "-fb.dat ", "B.DAT", "K8MENU.COL", 0, 0},
    {"-Fa.dat -Fz.dat", "", "A.DAT", "K8MENU.COL", 0, 0},
    {nullptr, "x -F", "", "K8MENU.COL", 0, 0},
    {nullptr, "stray words -qonx -c ", "K8MENU.DAT", "", 0, 1},
    {"-toff", "-ton ", "tmenu.dat", "K8MENU.COL", 1, 0},
};

TEST(ParseOptions, VuvirThenCommandLine) {
    for (const OptionCase& c : OPTION_CASES) {
        SCOPED_TRACE(std::string(c.vuvir ? c.vuvir : "(unset)") + " | " + c.command_line);
        reset_shell_settings();
        parse_options(c.vuvir);
        parse_options(c.command_line);
        EXPECT_STREQ(shell_settings.menu_file, c.menu_file);
        EXPECT_STREQ(shell_settings.colour_file, c.colour_file);
        EXPECT_EQ(shell_settings.alternate_markers, c.alternate_markers);
        EXPECT_EQ(shell_settings.quit_without_confirm, c.quit_without_confirm);
    }
}

// Only ASCII letters are raised: the second byte of a double-byte character stays, even
// where it is a letter ("ニ" is 83h 6Ah).
TEST(ParseOptions, DoubleByteNamesKeepTheirSecondBytes) {
    reset_shell_settings();
    parse_options(sjis("-fメニュー.dat -cニ.col"));
    EXPECT_STREQ(shell_settings.menu_file, sjis("メニュー.DAT"));
    EXPECT_STREQ(shell_settings.colour_file, sjis("ニ.COL"));
}

TEST(ParseOptions, NamesLongerThanTheFieldAreCut) {
    reset_shell_settings();
    const std::string name(300, 'n');
    parse_options(("-F" + name + " -C" + name).c_str());
    EXPECT_EQ(std::string(shell_settings.menu_file), std::string(127, 'N'));
    EXPECT_EQ(std::string(shell_settings.colour_file), std::string(127, 'N'));
}

}  // namespace
