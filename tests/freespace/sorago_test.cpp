// End-to-end runs of the built sorago over drives whose free space is fixed through
// K8_DRIVES: exact standard output (escape sequences included), exit code, and whether
// the command really ran.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using test_support::RunResult;

// Drive C (the current drive, the child's working directory) and drive B, each with a
// fixed free space; Z is never mapped.
class Sorago : public ::testing::Test {
protected:
    void SetUp() override {
        root = test_support::make_temp_dir("/tmp/sorago_test_XXXXXX");
        ASSERT_FALSE(root.empty());
        fs::create_directory(root / "c");
        fs::create_directory(root / "b");
    }
    void TearDown() override { EXPECT_TRUE(test_support::remove_tree(root)); }

    RunResult run(const std::vector<std::string>& args, long long free_c, long long free_b,
                  const char* locale = "LANG=C", const char* comspec = "COMSPEC=/bin/sh") {
        fs::remove(marker());
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            locale,
            "K8_DRIVES=C=" + (root / "c").string() + ",free=" + std::to_string(free_c) +
                ";B=" + (root / "b").string() + ",free=" + std::to_string(free_b),
        };
        if (comspec) env.push_back(comspec);
        return test_support::run_program(
            {.program = K8_BINARY_DIR "/sorago", .args = args, .env = env, .cwd = (root / "c").string()});
    }
    // The file that "touch ran" creates in the current directory of drive C.
    fs::path marker() const { return root / "c" / "ran"; }

    fs::path root;
};

const std::string BANNER = "\033[35;5mSorago Version 1.03\n\033[0m";

std::string result_line(const std::string& label, long long bytes) {
    return "\033[36m" + label + sjis("ドライブの空き容量は") + std::to_string(bytes) +
           sjis("バイト") + "\n\033[0m";
}
std::string current(long long bytes) { return result_line(sjis("カレント"), bytes); }
std::string failure(const char* message) { return "\033[31m" + std::string(message) + "\n\033[0m"; }
std::string threshold_error() { return BANNER + failure(sjis("パラメータエラー（空き容量指定）")); }
std::string drive_error() { return BANNER + failure(sjis("パラメータエラー（ドライブ名）")); }
std::string usage() {
    return std::string(sjis("使用方法: SORAGO [options] [起動コマンド]\n\n")) +
           sjis("[options]   -Dn (n:A～Z):ドライブ名\n") +
           sjis("            -Fn (n:キロバイト):空き容量指定\n") +
           sjis("            -S :サイレントモード\n") +
           sjis("            -M :モノクロモード\n") +
           sjis("            -R :リバースモード\n");
}

struct Case {
    std::vector<std::string> args;
    long long free_c, free_b;
    std::string out;
    int code;
    bool runs;
};

TEST_F(Sorago, OptionsReportAndDecision) {
    const long long KB100 = 100 * 1024;
    const long long SECTOR = 512;
    const long long CAP = 0x7FFF8000LL;
    const std::vector<Case> cases = {
        // The current drive against threshold 0: only a full drive meets it.
        {{}, KB100, 0, BANNER + current(KB100), 0, false},
        {{"touch", "ran"}, KB100, 0, BANNER + current(KB100), 0, false},
        {{"touch", "ran"}, 0, KB100, BANNER + current(0), 5, true},
        // -R without -F: free space >= 0 always holds.
        {{"-R", "touch", "ran"}, KB100, 0, BANNER + current(KB100), 5, true},
        {{"-r"}, KB100, 0, BANNER + current(KB100), 5, false},
        // Equality holds both ways; one sector more holds only with -R.
        {{"-DB", "-F100", "touch", "ran"}, 0, KB100, BANNER + result_line("B", KB100), 5, true},
        {{"-DB", "-F100", "-R", "touch", "ran"}, 0, KB100, BANNER + result_line("B", KB100), 5, true},
        {{"-DB", "-F100", "touch", "ran"}, 0, KB100 + SECTOR, BANNER + result_line("B", KB100 + SECTOR), 0, false},
        {{"-DB", "-F100", "-R", "touch", "ran"}, 0, KB100 + SECTOR, BANNER + result_line("B", KB100 + SECTOR), 5, true},
        {{"-DB", "-F101", "-R", "touch", "ran"}, 0, KB100 + SECTOR, BANNER + result_line("B", KB100 + SECTOR), 0, false},
        // Number forms: 0x hexadecimal, leading 0 octal, sign and leading blanks, empty.
        {{"-F0x10", "touch", "ran"}, 16384, 0, BANNER + current(16384), 5, true},
        {{"-F0x10", "touch", "ran"}, 16384 + SECTOR, 0, BANNER + current(16384 + SECTOR), 0, false},
        {{"-f010", "touch", "ran"}, 8192, 0, BANNER + current(8192), 5, true},
        {{"-F010", "touch", "ran"}, 8192 + SECTOR, 0, BANNER + current(8192 + SECTOR), 0, false},
        {{"-F  +10", "touch", "ran"}, 10240, 0, BANNER + current(10240), 5, true},
        {{"-F", "touch", "ran"}, SECTOR, 0, BANNER + current(SECTOR), 0, false},
        // Signed comparison: a negative threshold is below even a full drive.
        {{"-F-1", "touch", "ran"}, 0, 0, BANNER + current(0), 0, false},
        {{"-F-1", "-R", "touch", "ran"}, 0, 0, BANNER + current(0), 5, true},
        // Left-over characters, and byte counts beyond 32 signed bits, are refused.
        {{"-F10K", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F10 ", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F08", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F0x", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F2097152", "-R", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F0x7FFFFFFF", "-R", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F-2097153", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        {{"-F-2097152", "-R", "touch", "ran"}, 0, 0, BANNER + current(0), 5, true},
        {{"-F99999999999999999999", "touch", "ran"}, 0, 0, threshold_error(), 3, false},
        // The largest threshold is above the capped free space of a huge drive.
        {{"-F2097151", "touch", "ran"}, 3000000000LL, 0, BANNER + current(CAP), 5, true},
        // -D: letters in either case, 40h for the current drive, the rest is the label.
        {{"-D@", "-F100", "touch", "ran"}, KB100, 0, BANNER + result_line("@", KB100), 5, true},
        {{"-D@X", "-F99"}, KB100, 0, BANNER + result_line("@X", KB100), 0, false},
        {{"-dbx", "-F100"}, 0, KB100, BANNER + result_line("BX", KB100), 5, false},
        {{"-D", "touch", "ran"}, 0, 0, drive_error(), 3, false},
        {{"-D1", "touch", "ran"}, 0, 0, drive_error(), 3, false},
        {{"-D[", "touch", "ran"}, 0, 0, drive_error(), 3, false},
        {{"-DZ", "-R", "touch", "ran"}, 0, 0, drive_error(), 3, false},
        // Later options replace earlier ones.
        {{"-F1", "-F100", "touch", "ran"}, KB100, 0, BANNER + current(KB100), 5, true},
        {{"-DZ", "-DB", "-R"}, 0, KB100, BANNER + result_line("B", KB100), 5, false},
        // Errors use the settings in force when they happen.
        {{"-S", "-Fx", "-R", "touch", "ran"}, 0, 0, "", 3, false},
        {{"-Fx", "-S"}, 0, 0, threshold_error(), 3, false},
        {{"-M", "-D1"}, 0, 0, "Sorago Version 1.03\n" + std::string(sjis("パラメータエラー（ドライブ名）")) + "\n", 3, false},
        {{"-S", "-DZ", "-R", "touch", "ran"}, 0, 0, "", 3, false},
        // -S and -M on a normal run.
        {{"-s", "-R", "touch", "ran"}, KB100, 0, "", 5, true},
        {{"-m", "-DB"}, 0, KB100, "Sorago Version 1.03\nB" + std::string(sjis("ドライブの空き容量は")) + "102400" + sjis("バイト") + "\n", 0, false},
        // Usage: also under -S, never with the banner; nothing after it is read or run.
        {{"-H", "-S"}, 0, 0, usage(), 3, false},
        {{"-S", "-h", "-R", "touch", "ran"}, 0, 0, usage(), 3, false},
        {{"-?", "-Fx"}, 0, 0, usage(), 3, false},
        // Unknown options are ignored; options stop at the first other argument.
        {{"-X", "-", "-R"}, KB100, 0, BANNER + current(KB100), 5, false},
        {{"-R", "touch", "ran", "--", "-S"}, KB100, 0, BANNER + current(KB100), 5, true},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += "[" + a + "] ";
        SCOPED_TRACE(label + "C free=" + std::to_string(c.free_c) + " B free=" + std::to_string(c.free_b));
        RunResult r = run(c.args, c.free_c, c.free_b);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(fs::exists(marker()), c.runs);
    }
}

// The interpreter sees exactly the words sorago was given: several are each quoted and
// read once, one is a command line, an empty one the command of one blank. DOS path
// words reach the command as host paths.
TEST_F(Sorago, CommandRunsAsTheWordsItWasGiven) {
    fs::create_directory(root / "b" / "SUB");
    test_support::write_file(root / "b" / "SUB" / "NOTE.TXT", "note\n");
    struct Case {
        std::vector<std::string> words;
        std::string out;  // what the command writes
    } cases[] = {
        {{"printf", "[%s]", "a", "b  c", "it's", "$(touch ran)", "`touch ran`", "*"}, "[a][b  c][it's][$(touch ran)][`touch ran`][*]"},
        {{"sh", "-c", "echo ran; echo \"$0\"", "x y"}, "ran\nx y\n"},
        {{"printf", "[%s]", "B:\\SUB\\NOTE.TXT", "Z:\\X"}, "[" + (root / "b/SUB/NOTE.TXT").string() + "][Z:\\X]"},
        {{"cat", "B:\\SUB\\NOTE.TXT"}, "note\n"},
        {{"printf '[%s]' 'a  b' | tr a A"}, "[A  b]"},  // one word: a command line
        {{"cat B:\\SUB\\NOTE.TXT"}, "note\n"},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-S", "-R"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        RunResult r = run(args, 0, 0);
        EXPECT_EQ(r.out, c.out) << c.words[0];
        EXPECT_EQ(r.code, 5) << c.words[0];
        EXPECT_FALSE(fs::exists(marker())) << c.words[0];
    }
}

// An empty argument is the command of one blank: the interpreter gets it with -c and
// returns, rather than starting on its own and waiting for input.
TEST_F(Sorago, EmptyArgumentRunsTheInterpreterWithOneBlank) {
    const fs::path args = root / "args.txt";
    test_support::write_file(root / "comspec", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + args.string() + "'\n");
    fs::permissions(root / "comspec", fs::perms::owner_all);
    RunResult r = run({"-S", "-R", ""}, 0, 0, "LANG=C", ("COMSPEC=" + (root / "comspec").string()).c_str());
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(test_support::read_file(args), "[-c][ ]");
}

// MS-DOS always has an interpreter: without COMSPEC the command runs through /bin/sh;
// COMSPEC set to nothing runs nothing, and the condition still holds.
TEST_F(Sorago, ComspecUnsetOrEmpty) {
    RunResult r = run({"-R", "touch", "ran"}, 51200, 0, "LANG=C", nullptr);
    EXPECT_EQ(r.out, BANNER + current(51200));
    EXPECT_EQ(r.code, 5);
    EXPECT_TRUE(fs::exists(marker()));
    r = run({"-R", "touch", "ran"}, 51200, 0, "LANG=C", "COMSPEC=");
    EXPECT_EQ(r.out, BANNER + current(51200));
    EXPECT_EQ(r.code, 5);
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(Sorago, JapaneseTextIsConvertedUnderUtf8Locale) {
    RunResult r = run({"-DB", "-F100"}, 0, 102400, "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.out, BANNER + "\033[36mBドライブの空き容量は102400バイト\n\033[0m");
    EXPECT_EQ(r.code, 5);
    r = run({"-Fx"}, 0, 0, "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.out, BANNER + "\033[31mパラメータエラー（空き容量指定）\n\033[0m");
    r = run({"-S", "-H"}, 0, 0, "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.out, sjis_to_utf8(usage()));
    EXPECT_NE(r.out.find("[options]   -Dn (n:A～Z):ドライブ名\n"), std::string::npos);
}

// From a UTF-8 terminal or, through a batch file, in Shift-JIS: the label is printed
// and the command run with its Japanese intact. The second bytes of テスト (65h, 67h)
// are not small letters to the upper-casing of -D.
TEST_F(Sorago, JapaneseArgumentsInEitherEncoding) {
    RunResult r = run({"-M", "-DBテスト", "-R", "touch", "日本語.txt"}, 0, 512, "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.out, "Sorago Version 1.03\nBテストドライブの空き容量は512バイト\n");
    EXPECT_TRUE(fs::exists(root / "c" / "日本語.txt"));
    r = run({"-M", std::string("-DB") + sjis("テスト"), "-R"}, 0, 512, "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.out, "Sorago Version 1.03\nBテストドライブの空き容量は512バイト\n");
    r = run({"-M", std::string("-DB") + sjis("テスト"), "-R"}, 0, 512);
    EXPECT_EQ(r.out, "Sorago Version 1.03\nB" + std::string(sjis("テストドライブの空き容量は512バイト")) + "\n");
}

// NO_COLOR set (and not empty) is -M; the locale's codeset is written where it has
// Japanese, into a pipe too; under C a pipe gets the program's own Shift-JIS bytes.
TEST_F(Sorago, NoColourAndTheLocalesCodeset) {
    const std::string plain = "Sorago Version 1.03\n" + std::string(sjis("カレントドライブの空き容量は512バイト")) + "\n";
    struct Case {
        std::vector<std::string> env;
        std::string out;
    } cases[] = {
        {{"NO_COLOR=1"}, plain},
        {{"NO_COLOR="}, BANNER + current(512)},
        {{}, BANNER + current(512)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C", "K8_DRIVES=C=" + (root / "c").string() + ",free=512"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        RunResult r = test_support::run_program(
            {.program = K8_BINARY_DIR "/sorago", .args = {"-F1"}, .env = env, .cwd = (root / "c").string()});
        EXPECT_EQ(r.out, c.out) << (c.env.empty() ? "" : c.env[0]);
        EXPECT_EQ(r.code, 5);
    }

    // An EUC-JP locale of our own (LOCPATH), when this machine can make one.
    const fs::path locales = root / "locales";
    const std::string make = "localedef -i ja_JP -f EUC-JP '" + (locales / "ja_JP.EUC-JP").string() + "' >/dev/null 2>&1";
    fs::create_directory(locales);
    if (std::system(make.c_str()) != 0 || !fs::exists(locales / "ja_JP.EUC-JP" / "LC_CTYPE"))
        GTEST_SKIP() << "localedef cannot make ja_JP.EUC-JP here (package locales)";
    RunResult r = test_support::run_program(
        {.program = K8_BINARY_DIR "/sorago",
         .args = {"-M", "-F1"},
         .env = {"PATH=/usr/bin:/bin", "LOCPATH=" + locales.string(), "LANG=ja_JP.EUC-JP",
                 "K8_DRIVES=C=" + (root / "c").string() + ",free=512"},
         .cwd = (root / "c").string()});
    // カレント…バイト in EUC-JP.
    EXPECT_EQ(r.out, "Sorago Version 1.03\n\xA5\xAB\xA5\xEC\xA5\xF3\xA5\xC8\xA5\xC9\xA5\xE9\xA5\xA4\xA5\xD6"
                     "\xA4\xCE\xB6\xF5\xA4\xAD\xCD\xC6\xCE\xCC\xA4\xCF" "512\xA5\xD0\xA5\xA4\xA5\xC8\n");
}

}  // namespace
