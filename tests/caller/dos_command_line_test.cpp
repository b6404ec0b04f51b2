// DOS command lines made ready for /bin/sh: which words become host paths, and which
// stay as written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/dos_command_line.h"
#include "support/test_support.h"

namespace {

class CommandLine : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8lineXXXXXX");
        ASSERT_FALSE(dir.empty());
        for (const char* d : {"tmp", "my dos", "my dos/sub", "表", "ポ"})
            ASSERT_EQ(mkdir((dir + "/" + d).c_str(), 0700), 0);
        test_support::write_file(dir + "/my dos/sub/k8menu.dat", "");
        test_support::write_file(dir + "/long name's $x.txt", "");
        setenv("K8_DRIVES", ("C=" + dir + ";D=" + dir + "/my dos").c_str(), 1);
        dos_init();
    }
    void TearDown() override { ASSERT_TRUE(test_support::remove_tree(dir)); }
};

TEST_F(CommandLine, AbsoluteDosPathsBecomeQuotedHostPaths) {
    struct Case {
        const char* line;   // UTF-8 here, Shift-JIS when handed over
        std::string host;   // "@" stands for the folder of drive C
    };
    const Case cases[] = {
        {"cap -dE C:\\TMP\\$$RKAN$$.CAP", "cap -dE '@/tmp/$$RKAN$$.CAP'"},
        {"ed D:\\SUB\\K8MENU.DAT +3", "ed '@/my dos/sub/k8menu.dat' +3"},
        {"type C:\\LONGNA~1.TXT", "type '@/long name'\\''s $x.txt'"},
        // Parts that do not exist yet keep their spelling; a final backslash stays a "/".
        {"cp a C:\\TMP\\NEW\\F.TXT", "cp a '@/tmp/NEW/F.TXT'"},
        {"cp a C:\\TMP\\ C:\\", "cp a '@/tmp/' '@/'"},
        // Glued to a redirection, and NUL as its target.
        {"echo x >C:\\TMP\\O.TXT 2>>C:\\TMP\\E.TXT", "echo x >'@/tmp/O.TXT' 2>>'@/tmp/E.TXT'"},
        {"foo >NUL 2>nul <NUL", "foo >/dev/null 2>/dev/null </dev/null"},
        {"foo>> C:\\TMP\\L", "foo>> '@/tmp/L'"},
        {"foo>c:\\tmp\\o 2>NUL: >", "foo>'@/tmp/o' 2>/dev/null >"},
        // After an operator of the shell a new word starts.
        {"a C:\\TMP|b C:\\TMP;c&&C:\\TMP", "a '@/tmp'|b '@/tmp';c&&'@/tmp'"},
        // Shift-JIS names; 表 ends in the byte of a backslash, ポ in that of "|".
        {"ls C:\\表\\ C:\\表 C:\\ポ", "ls '@/表/' '@/表' '@/ポ'"},
        // Words that stay as written.
        {"a && b | c ; d > out.txt 2>&1", "a && b | c ; d > out.txt 2>&1"},
        {"foo Z:\\X C:X --file=C:\\X NUL", "foo Z:\\X C:X --file=C:\\X NUL"},
        {"echo 'C:\\TMP' \"a C:\\TMP b\" \\\"C:\\TMP", "echo 'C:\\TMP' \"a C:\\TMP b\" \\\"C:\\TMP"},
        {"echo \"a \\\" C:\\TMP\" C:\\TMP", "echo \"a \\\" C:\\TMP\" '@/tmp'"},
        {"echo 日本 $HOME ${X:-y} `id`", "echo 日本 $HOME ${X:-y} `id`"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string expected = c.host;
        for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, dir);
        EXPECT_EQ(dos_command_line_for_host(test_support::to_cp932(c.line)), expected);
    }
}

// The quoted paths mean to sh exactly what they say.
TEST_F(CommandLine, TheShellSeesEachPathAsOneLiteralWord) {
    std::string line = dos_command_line_for_host("printf '%s\\n' C:\\LONGNA~1.TXT D:\\SUB\\K8MENU.DAT > " + dir +
                                                 "/words.txt");
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
    EXPECT_EQ(test_support::read_file(dir + "/words.txt"),
              dir + "/long name's $x.txt\n" + dir + "/my dos/sub/k8menu.dat\n");
}

}  // namespace
