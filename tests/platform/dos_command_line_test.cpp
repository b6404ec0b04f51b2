// Command lines for /bin/sh: drive letters at both ends of the alphabet, in either
// case, and a backslash that single quotes keep as it is.
#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "platform/dos_command_line.h"

namespace {

TEST(DosCommandLine, DriveLettersAThroughZInEitherCase) {
    DosTree t;
    t.dir("z");
    t.file("x.txt");
    t.start("", ";A=" + t.root + ";Z=" + t.path("z"));
    const struct {
        const char* line;
        std::string host;  // "%" stands for the tree
    } cases[] = {
        {"type A:\\X.TXT a:\\x.txt", "type '%/x.txt' '%/x.txt'"},
        {"ls Z:\\ z:\\new", "ls '%/z/' '%/z/new'"},
        // Next to the letters: no drives.
        {"ls @:\\x [:\\x {:\\x", "ls @:\\x [:\\x {:\\x"},
        // In single quotes a backslash escapes nothing: the quote ends there.
        {"echo 'a\\' A:\\X.TXT", "echo 'a\\' '%/x.txt'"},
    };
    for (const auto& c : cases) {
        std::string expected = c.host;
        for (size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, t.root);
        EXPECT_EQ(dos_command_line_for_host(c.line), expected) << c.line;
    }
}

}  // namespace
