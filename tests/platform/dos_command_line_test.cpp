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

// The values of variables are data to the shell: their blanks separate words, nothing
// else of them is syntax, wherever they stand; DOS paths they form are still translated.
// In a case, the text in braces stands for the bytes of a value.
TEST(DosCommandLine, ValuesOfVariablesAreData) {
    DosTree t;
    t.dir("z");
    t.file("x.txt");
    t.start("", ";A=" + t.root + ";Z=" + t.path("z"));
    const struct {
        const char* line;
        std::string host;  // "%" stands for the tree
    } cases[] = {
        {"echo {a;b  $(x) `y` *}", "echo 'a;''b'  '$(x)' '`y`' '*'"},
        {"echo x{>|&<}y {2>}z", "echo x'>|&<'y '2>'z"},
        {"cat {A:\\X.TXT} {A:\\}Z\\NEW", "cat '%/x.txt' '%/z/NEW'"},
        {"ls {A:\\;Z:\\;a b}", "ls '%/'';''%/z/'';''a' 'b'"},
        {"echo \"pre {$(x) \"q\"} post\" 'in {it's}'", "echo \"pre \"'$(x) \"q\"'\" post\" 'in it'\\''s'"},
        {"echo \\{$x} \"\\{$y}\"", "echo \\\\'$x' \"\\\\\"'$y'\"\""},
        {"{nano -w} A:\\X.TXT", "'nano' '-w' '%/x.txt'"},
    };
    for (const auto& c : cases) {
        std::string line;
        std::vector<bool> data;
        bool in_value = false;
        for (const char* p = c.line; *p; ++p) {
            if (*p == '{' || *p == '}') {
                in_value = *p == '{';
                continue;
            }
            line += *p;
            data.push_back(in_value);
        }
        std::string expected = c.host;
        for (size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, t.root);
        EXPECT_EQ(dos_command_line_for_host(line, data), expected) << c.line;
        EXPECT_EQ(dos_command_line_for_host(line, std::vector<bool>(line.size(), false)), dos_command_line_for_host(line));
    }
}

}  // namespace
