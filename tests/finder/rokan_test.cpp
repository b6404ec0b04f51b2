// End-to-end runs of the built rokan over fixture trees mapped as drives through
// K8_DRIVES: the order of the "Searched:" lines, the lines written for a match, the
// exit codes, and input that is too long or a tree that loops.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "rokan_fixture.h"
#include "support/test_support.h"

namespace {

using namespace rokan_test;

TEST_F(RokanTest, ScanOrderFollowsTheChosenOrder) {
    make_order_tree();
    const std::vector<std::string> subtree{"C:\\", "C:\\B", "C:\\B\\B1", "C:\\A", "C:\\A\\A2", "C:\\A\\A1"};
    const std::vector<std::string> shallow{"C:\\", "C:\\A", "C:\\B", "C:\\A\\A1", "C:\\A\\A2", "C:\\B\\B1"};
    struct Case {
        std::vector<std::string> args;
        std::string env;
        std::vector<std::string> order;
    } cases[] = {
        {{"-R", "FOO"}, "", subtree},
        {{"-R", "-M1", "FOO"}, "", subtree},
        {{"-R", "-M2", "FOO"}, "", shallow},
        {{"-r", "-m1", "-m2", "FOO"}, "", shallow},  // in one text -M2 wins
        {{"-R", "-m1", "FOO"}, "-m2", subtree},      // the command line is read last
        {{"-R", "FOO"}, "-m2", shallow},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(searched_lines(r.out), c.order) << c.args[1] << " env " << c.env;
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.size() >= NOT_FOUND.size() && r.out.substr(r.out.size() - NOT_FOUND.size()) == NOT_FOUND);
    }
}

TEST_F(RokanTest, WithoutRootTheSearchCoversTheCurrentDirectoryAndBelow) {
    make_order_tree();
    RunResult r = run({"FOO"}, "", "", (root / "A").string());
    EXPECT_EQ(searched_lines(r.out), (std::vector<std::string>{"C:\\A", "C:\\A\\A2", "C:\\A\\A1"}));
    EXPECT_EQ(r.code, 1);
}

TEST_F(RokanTest, BatchFileNamesTheCommandAsTyped) {
    file("BIN/FOO.BAT");
    file("BIN/ZAP.BAT");  // the first and the last small letter
    file("100%/PCT.BAT");
    dir("TMP");
    struct Case {
        std::vector<std::string> args;
        std::string expected_line;
        bool k8;
    } cases[] = {
        {{"-R", "-K8", "-wc:\\tmp\\", "FOO"}, "C:\\BIN\\FOO.BAT ", true},
        {{"-R", "-K8", "-WC:\\TMP", "foo"}, "C:\\BIN\\foo.BAT ", true},
        {{"-R", "-WC:\\TMP", "Foo.bat", "a.txt", "-x"}, "C:\\BIN\\Foo.bat a.txt -x ", false},
        {{"-R", "-WC:\\TMP", "zap"}, "C:\\BIN\\zap.BAT ", false},
        // A % of a file name is doubled for the batch file; the arguments stay as given,
        // for the batch file to expand once.
        {{"-R", "-WC:\\TMP", "pct", "50% %%X%% 'c  d'"}, "C:\\100%%\\pct.BAT 50% %%X%% 'c  d' ", false},
    };
    for (const auto& c : cases) {
        fs::remove(root / "TMP/$$RKAN$$.BAT");
        RunResult r = run(c.args);
        EXPECT_EQ(r.code, 77) << c.expected_line;
        std::string expected = "echo off\r\n" + c.expected_line + "\r\n" + (c.k8 ? "K8\r\n" : "") + REMARK;
        EXPECT_EQ(read_file(root / "TMP/$$RKAN$$.BAT"), expected);
        // The directory holding the match is never reported: the run ends during its scan.
        if (c.expected_line.rfind("C:\\BIN\\", 0) == 0) {
            for (const auto& d : searched_lines(r.out)) EXPECT_NE(d, "C:\\BIN");
        }
    }
    struct stat st;
    ASSERT_EQ(lstat((root / "TMP/$$RKAN$$.BAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RokanTest, FirstListedEntryWinsWhateverItsExtension) {
    file("D/FOO.COM");
    file("D/FOO.BAT");
    file("D/FOO.EXE");
    RunResult r = run({"-R", "-wC:\\", "FOO"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nC:\\D\\FOO.BAT \r\n" + REMARK);
}

TEST_F(RokanTest, AnyExtensionMatchesWhenOneIsTyped) {
    file("DOC/README.TXT");
    file("DOC/README.COM");
    RunResult r = run({"-R", "-S", "-wC:\\", "readme.txt"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nC:\\DOC\\readme.txt \r\n" + REMARK);
}

TEST_F(RokanTest, ListModeCollectsEveryMatchAndKeepsItWhenNoneIsFound) {
    file("A/FOO.EXE");
    file("B/FOO.COM");
    file("B/FOO.BAT");
    dir("W");
    RunResult r = run({"-R", "-CAP", "-wC:\\W", "FOO"});
    EXPECT_EQ(r.code, 55);
    const std::string listed = "C:\\B\\FOO.BAT \r\nC:\\B\\FOO.COM \r\nC:\\A\\FOO.EXE \r\n";
    EXPECT_EQ(read_file(root / "W/$$RKAN$$.CAP"), listed);
    // The directory of every match is reported: the search goes on through it.
    EXPECT_EQ(searched_lines(r.out), (std::vector<std::string>{"C:\\", "C:\\W", "C:\\B", "C:\\A"}));

    r = run({"-R", "-cap", "-k8", "-wC:\\W", "FOO"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(read_file(root / "W/$$RKAN$$.CAP"),
              "C:\\B\\FOO.BAT \r\nK8\r\nC:\\B\\FOO.COM \r\nK8\r\nC:\\A\\FOO.EXE \r\nK8\r\n");

    r = run({"-R", "-CAP", "-wC:\\W", "NOTHING"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(read_file(root / "W/$$RKAN$$.CAP"),
              "C:\\B\\FOO.BAT \r\nK8\r\nC:\\B\\FOO.COM \r\nK8\r\nC:\\A\\FOO.EXE \r\nK8\r\n");
    EXPECT_EQ(r.out.find(NOT_FOUND), std::string::npos);
}

TEST_F(RokanTest, DriveListSearchesOnlyTheNamedDrivesFromTheirRoots) {
    fs::path d = drive("D"), e = drive("E"), a = drive("A"), z = drive("Z");
    fs::create_directories(d / "X");
    file("FOO.COM");  // on C, the current drive, which is not listed
    std::string drives = "C=" + root.string() + ";D=" + d.string() + ";E=" + e.string() + ";A=" + a.string() +
                         ";Z=" + z.string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> searched;
        int code;
    } cases[] = {
        {{"-dde", "FOO"}, {"D:\\", "D:\\X", "E:\\"}, 1},
        {{"-dEd", "FOO"}, {"E:\\", "D:\\", "D:\\X"}, 1},
        {{"-d", "FOO"}, {}, 1},
        {{"-d", "-cap", "FOO"}, {}, 55},
        // A letter without a drive is searched as nothing, not as whatever is current.
        {{"-dqe", "FOO"}, {"E:\\"}, 1},
        {{"-dza", "FOO"}, {"Z:\\", "A:\\"}, 1},  // the first and the last letter
        // Each drive of the list is a search of its own, a repeated one too.
        {{"-dded", "FOO"}, {"D:\\", "D:\\X", "E:\\", "D:\\", "D:\\X"}, 1},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args, "", drives, (root).string());
        EXPECT_EQ(searched_lines(r.out), c.searched) << c.args[0];
        EXPECT_EQ(r.code, c.code) << c.args[0];
    }
    // Each listed drive is selected in turn: the batch file, named without a
    // directory, lands in the root where the match is, not on the drive current before.
    std::ofstream(a / "FOO.COM");
    std::ofstream(z / "FOO.COM");
    for (auto [letter, where] : {std::pair<std::string, fs::path>{"C", root}, {"A", a}, {"QZ", z}}) {
        RunResult r = run({"-d" + letter, "FOO"}, "", drives, (d / "X").string());
        EXPECT_EQ(r.code, 77) << letter;
        EXPECT_EQ(read_file(where / "$$RKAN$$.BAT"),
                  "echo off\r\n" + letter.substr(letter.size() - 1) + ":\\FOO.COM \r\n" + REMARK);
        EXPECT_FALSE(fs::exists(d / "X/$$RKAN$$.BAT")) << letter;
    }
}

TEST_F(RokanTest, UsageEndsTheRunBeforeAnySearch) {
    file("FOO.COM");
    const std::string usage = std::string("\nRokan Ver1.00\n") + sjis("***使用方法***\n") +
                              sjis("ROKAN [パラメータ] [サーチするコマンド]\n") +
                              sjis("\t -R   : ルートからサーチする\n") +
                              sjis("\t -CAP : 該当ファイルを全てサーチし、CAP.EXEを起動する\n") +
                              sjis("\t -S   : 探索済みディレクトリ名を表示しない\n") +
                              sjis("\t -C   : 探索後、発見したコマンドのあるディレクトリに移動する\n") +
                              sjis("\t -H   : ヘルプ表示\n") + sjis("\t -Dxx : サーチドライブ指定（例： -dAB）\n") +
                              sjis("\t -M1  : 同一ディレクトリ配下を優先的に探索\n") +
                              sjis("\t -M2  : ディレクトリの浅い方を優先的に探索\n");
    for (auto [args, env] : {std::pair<std::vector<std::string>, std::string>{{"-h", "FOO"}, ""},
                             {{"-R", "-?"}, ""},
                             {{"FOO"}, "-R -H"}}) {
        RunResult r = run(args, env);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.code, 1);
    }
    EXPECT_FALSE(fs::exists(root / "$$RKAN$$.BAT"));
}

TEST_F(RokanTest, OptionsWithoutCommandAreAParameterError) {
    for (auto args : {std::vector<std::string>{}, {"-R"}, {"-R", "-CAP", "-S"}}) {
        RunResult r = run(args);
        EXPECT_EQ(r.out, PARAMETER_ERROR);
        EXPECT_EQ(r.code, 1);
    }
}

TEST_F(RokanTest, TooLongInputIsRefusedNotCut) {
    file("BIN/FOO.BAT");
    // "C:\DIRNAME1\...\DIRNAME8\": 75 characters, the most a work directory may have.
    std::string work = "C:\\", rel;
    for (int i = 1; i <= 8; ++i) {
        work += "DIRNAME" + std::to_string(i) + "\\";
        rel += "DIRNAME" + std::to_string(i) + "/";
    }
    dir(rel);
    const std::string found = "", not_found = NOT_FOUND, refused = PARAMETER_ERROR;
    struct Case {
        std::vector<std::string> args;
        std::string env;
        int code;
        std::string out;
    } cases[] = {
        {{"-R", "-S", "-w" + work, "FOO"}, "", 77, found},
        {{"-R", "-S", "-w" + work.substr(0, work.size() - 1), "FOO"}, "", 77, found},  // "\" appended
        {{"-R", "-S", "-w" + work + "Y", "FOO"}, "", 1, refused},
        {{"-S", "-d" + std::string(26, 'C'), "FOO"}, "", 77, found},
        {{"-S", "-d" + std::string(27, 'C'), "FOO"}, "", 1, refused},
        {{"-R", "-S", "-" + std::string(111, 'Z'), "FOO"}, "", 77, found},  // 119 with the blanks
        {{"-R", "-S", "-" + std::string(112, 'Z'), "FOO"}, "", 1, refused},
        // The environment's options have no command line buffer to fit.
        {{"FOO"}, "-R -S -" + std::string(120, 'Z'), 77, found},
        {{"-R", "-S", std::string(125, 'F')}, "", 1, not_found},
        {{"-R", "-S", std::string(126, 'F')}, "", 1, refused},
        {{"-R", "-S", "FOO", std::string(130, 'a')}, "", 77, found},  // 131 with its blank
        {{"-R", "-S", "FOO", std::string(130, 'a'), "b"}, "", 1, refused},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << c.args[c.args.size() > 2 ? 2 : 0].size();
        EXPECT_EQ(r.out, c.out) << c.args[c.args.size() > 2 ? 2 : 0].size();
    }
    EXPECT_EQ(read_file(root / rel / "$$RKAN$$.BAT"), "echo off\r\nC:\\BIN\\FOO.BAT \r\n" + REMARK);
}

TEST_F(RokanTest, DirectoryTooDeepForItsNameIsSkippedNotCut) {
    // C:\DIRNAME1\...\DIRNAME9 has 83 characters; cut to 79 it would name another
    // directory ("...\DIRN").
    std::string rel;
    for (int i = 1; i <= 9; ++i) rel += (i > 1 ? "/" : "") + std::string("DIRNAME") + std::to_string(i);
    file(rel + "/FOO.BAT");
    // Beside it, names that make paths of 79 and 80 characters.
    fs::path eighth = (root / rel).parent_path();
    fs::create_directory(eighth / "ABCD");
    fs::create_directory(eighth / "ABCDE");
    RunResult r = run({"-R", "FOO"});
    EXPECT_EQ(r.code, 1);
    std::vector<std::string> dirs = searched_lines(r.out);
    ASSERT_EQ(dirs.size(), 10u);
    EXPECT_EQ(dirs.back().size(), 79u);
    EXPECT_EQ(dirs[dirs.size() - 2].size(), 74u);
}

// A current directory of 199 characters does not fit the record of the home directory:
// it is not searched (not under a cut name either), and nothing of it spills into the
// command line written.
TEST_F(RokanTest, CurrentDirectoryTooDeepForTheRecordIsNotSearched) {
    std::string rel;
    for (int i = 10; i < 30; ++i) rel += "DIRNAME" + std::to_string(i) + "/";
    file(rel + "FOO.COM");
    file("FOO.COM");
    const std::string deep = (root / rel).string();
    RunResult r = run({"FOO"}, "", "", deep);
    EXPECT_EQ(r.out, NOT_FOUND);
    EXPECT_EQ(r.code, 1);
    r = run({"-R", "-S", "-wC:\\", "FOO"}, "", "", deep);
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nC:\\FOO.COM \r\n" + REMARK);
}

TEST_F(RokanTest, DotEntriesAreListedBelowTheRootOnly) {
    dir("A/B");
    RunResult r = run({"-R", "-S", "-CAP", "-wC:\\", ".."});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(read_file(root / "$$RKAN$$.CAP"), "C:\\A\\.. \r\nC:\\A\\B\\.. \r\n");
}

TEST_F(RokanTest, WebOfDirectoryLinksEndsAndEachRealDirectoryIsEnteredOnce) {
    dir("A/SUB");
    dir("B");
    file("B/REAL.BIN");
    file("B/FOO.BAT");
    fs::create_directory_symlink("..", root / "A/UP");             // a parent
    fs::create_directory_symlink("../../B", root / "A/SUB/TOB");   // a sibling
    fs::create_directory_symlink(root, root / "B/ROOT");           // the root
    fs::create_directory_symlink(".", root / "B/SELF");
    fs::create_directory_symlink("L2", root / "B/L1");             // a chain to A
    fs::create_directory_symlink("L3", root / "B/L2");
    fs::create_directory_symlink("../A", root / "B/L3");
    fs::create_directory_symlink("B", root / "LINKDIR");
    fs::create_symlink("../B/REAL.BIN", root / "A/FOO.COM");       // a file link matches
    RunResult r = run({"-R", "-M2", "-CAP", "-wC:\\", "FOO"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(searched_lines(r.out), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B", "C:\\A\\SUB"}));
    EXPECT_EQ(read_file(root / "$$RKAN$$.CAP"), "C:\\A\\FOO.COM \r\nC:\\B\\FOO.BAT \r\n");

    // Each drive of a -D list is a search of its own, a second drive inside the first too.
    std::string drives = "C=" + root.string() + ";D=" + (root / "A").string();
    r = run({"-dCD", "-M2", "FOO.TXT"}, "", drives);
    EXPECT_EQ(searched_lines(r.out), (std::vector<std::string>{"C:\\", "C:\\A", "C:\\B", "C:\\A\\SUB", "D:\\", "D:\\SUB"}));
    r = run({"-dDC", "-M2", "FOO.TXT"}, "", drives);
    EXPECT_EQ(searched_lines(r.out), (std::vector<std::string>{"D:\\", "D:\\SUB", "C:\\", "C:\\A", "C:\\B", "C:\\A\\SUB"}));
}

TEST_F(RokanTest, PseudoFileSystemIsEnteredOnlyAsTheDriveRoot) {
    struct statfs pts;
    if (statfs("/dev/pts", &pts) != 0 || pts.f_type != DEVPTS_SUPER_MAGIC) GTEST_SKIP() << "no devpts at /dev/pts";
    RunResult r = run({"-R", "-M2", "NOTHING"}, "", "C=/dev;D=/dev/pts");
    std::vector<std::string> dirs = searched_lines(r.out);
    ASSERT_FALSE(dirs.empty());
    EXPECT_EQ(dirs[0], "C:\\");
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), "C:\\PTS"), 0);
    r = run({"-dD", "-M2", "NOTHING"}, "", "C=/dev;D=/dev/pts");
    EXPECT_EQ(searched_lines(r.out), std::vector<std::string>{"D:\\"});
}

TEST_F(RokanTest, HostProgramsMatchAfterTheCommandFilesOfTheirDirectory) {
    auto program = [&](const std::string& rel, fs::perms mode) {
        file(rel, "#!/bin/sh\n");
        fs::permissions(root / rel, mode);
    };
    const fs::perms exec = fs::perms(0755), plain = fs::perms(0644);
    program("BIN1/foo", exec);
    file("BIN1/FOO.BAT");
    file("BIN2/FOO.COM");
    program("BIN3/Foo", exec);       // any letter case
    program("BIN4/foo", plain);      // not executable: not a command
    dir("BIN5/foo");                 // a directory is none either
    program("BIN6/real", exec);
    fs::create_symlink("real", root / "BIN6/foo");  // a link to a program is one
    RunResult r = run({"-R", "-M2", "-CAP", "-wC:\\", "foo"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(read_file(root / "$$RKAN$$.CAP"),
              "C:\\BIN1\\foo.BAT \r\nC:\\BIN1\\FOO \r\nC:\\BIN2\\foo.COM \r\nC:\\BIN3\\FOO \r\nC:\\BIN6\\FOO \r\n");

    // A name longer than a DOS name is found under its alias; an extension typed
    // asks for that file only.
    program("LONG/longprogram", exec);
    r = run({"-R", "-S", "-wC:\\", "LongProgram", "-x"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nC:\\LONG\\LONGPR~1 -x \r\n" + REMARK);
    r = run({"-R", "-S", "-CAP", "-wC:\\", "foo.sh"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(read_file(root / "$$RKAN$$.CAP"),
              "C:\\BIN1\\foo.BAT \r\nC:\\BIN1\\FOO \r\nC:\\BIN2\\foo.COM \r\nC:\\BIN3\\FOO \r\nC:\\BIN6\\FOO \r\n");

    // A drive's root lists no "." or "..": there the program can be the first entry.
    fs::path d = drive("D");
    test_support::write_file(d / "foo", "#!/bin/sh\n");
    fs::permissions(d / "foo", exec);
    r = run({"-dD", "-S", "-wC:\\", "foo"}, "", "C=" + root.string() + ";D=" + d.string());
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nD:\\FOO \r\n" + REMARK);
}

// A tree of 2,000 directories, the same each time: names of every length (aliases
// among them) and depths up to eight.
void make_wide_tree(const fs::path& root) {
    std::vector<fs::path> dirs{root};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    static const char* const NAMES[] = {"A", "BIN", "LIB", "SHARE", "DOC", "longer_name", "x86_64-linux", "SRC", "T"};
    for (int i = 0; i < 2000; ++i) {
        fs::path parent = dirs[next() % dirs.size()];
        if (std::distance(root.begin(), root.end()) + 8 < std::distance(parent.begin(), parent.end())) parent = root;
        fs::path d = parent / (std::string(NAMES[next() % 9]) + std::to_string(i % 97));
        if (!fs::create_directory(d)) continue;
        dirs.push_back(d);
        if (i % 7 == 0) std::ofstream(d / "README.TXT");
    }
}

TEST_F(RokanTest, ReadAheadGivesTheRunOfOneThread) {
    make_wide_tree(root);
    dir("WORK");
    std::ofstream(root / "FOO.BAT");  // found first in every order
    for (const char* order : {"-M1", "-M2"}) {
        // The late match sits in the last directory one thread searches whose DOS
        // path is its host path (no alias, upper-case names).
        walk_threads = "0";
        std::vector<std::string> all = searched_lines(run({"-R", order, "NOTHING"}).out);
        ASSERT_GT(all.size(), 1900u);
        auto plain = std::find_if(all.rbegin(), all.rend(), [](const std::string& d) { return d.find('~') == d.npos; });
        ASSERT_LT(std::distance(all.rbegin(), plain), 100);
        std::string last = plain->substr(3);
        std::replace(last.begin(), last.end(), '\\', '/');
        for (const auto& [command, mode] : std::vector<std::pair<std::string, std::string>>{
                 {"FOO", "-S"}, {"FOO", "-CAP"}, {"LATE", "-K8"}, {"LATE", "-CAP"}, {"README.TXT", "-CAP"}}) {
            SCOPED_TRACE(std::string(order) + " " + command + " " + mode);
            fs::path target = root / last / "LATE.COM";
            std::ofstream(target).close();
            std::vector<std::string> seen;
            for (const char* threads : {"0", "1", "4"}) {
                walk_threads = threads;
                fs::remove(root / "WORK/$$RKAN$$.BAT");
                fs::remove(root / "WORK/$$RKAN$$.CAP");
                RunResult r = run({"-R", order, mode, "-wC:\\WORK", command});
                std::string work = read_file(root / (mode == "-CAP" ? "WORK/$$RKAN$$.CAP" : "WORK/$$RKAN$$.BAT"));
                EXPECT_FALSE(work.empty());
                seen.push_back(std::to_string(r.code) + "\n" + r.out + work);
            }
            EXPECT_EQ(seen[1], seen[0]);
            EXPECT_EQ(seen[2], seen[0]);
            fs::remove(target);
        }
    }
}

// A directory whose listing takes several reads of the host: every subdirectory is
// searched, those of the last read too.
TEST_F(RokanTest, LargeDirectoryIsSearchedWhole) {
    for (int i = 0; i < 3000; ++i) dir("BIG/subdirectory_number_" + std::to_string(i));
    for (const char* threads : {"0", "2"}) {
        walk_threads = threads;
        EXPECT_EQ(searched_lines(run({"-R", "-M2", "NOTHING"}).out).size(), 3002u) << threads;
    }
}

TEST_F(RokanTest, UnreadableDirectoryDoesNotStopTheSearch) {
    // Taken last listed first: Z and the locked directory come before A.
    dir("Z/LOCKED");
    file("Z/LOCKED/FOO.COM");
    file("A/FOO.EXE");
    fs::permissions(root / "Z/LOCKED", fs::perms::none);
    fs::permissions(root.parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(root, fs::perms::all);  // the work file is written by whoever runs it
    RunResult r = run({"-R", "-wC:\\", "FOO"}, "", "", "", "C", true);
    EXPECT_EQ(searched_lines(r.out), (std::vector<std::string>{"C:\\", "C:\\Z", "C:\\Z\\LOCKED"}));
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"), "echo off\r\nC:\\A\\FOO.EXE \r\n" + REMARK);
}

TEST_F(RokanTest, MessagesReachAUtf8TerminalAsUtf8) {
    RunResult r = run({"-S", "FOO"}, "", "", "", "C.UTF-8");
    EXPECT_EQ(r.out, "ファイルが見つかりません\n");
    EXPECT_EQ(r.code, 1);
}

}  // namespace

TEST_F(RokanTest, ACommandTypedInUtf8IsFoundByItsShiftJisName) {
    file("BIN/表示.BAT");
    // 表 is 95 5C: 能 (94 5C) shares its second byte, 評 (95 5D) its first.
    file("A/能示.BAT");
    file("B/評示.BAT");
    RunResult r = run({"-R", "-S", "-wC:\\", "表示"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "$$RKAN$$.BAT"),
              std::string("echo off\r\nC:\\BIN\\") + sjis("表示") + ".BAT \r\n" + REMARK);
    r = run({"-R", "-S", "-CAP", "-wC:\\", "表示"});
    EXPECT_EQ(r.code, 55);
    EXPECT_EQ(read_file(root / "$$RKAN$$.CAP"), std::string("C:\\BIN\\") + sjis("表示") + ".BAT \r\n");
}

// 表 and ソ end in 5Ch, the byte of "\": a directory or a work directory named so is
// still followed by its "\".
TEST_F(RokanTest, ASecondByteLikeABackslashIsNoSeparator) {
    file("表/FOO.COM");
    dir("ソ");
    RunResult r = run({"-R", "-S", "-wC:\\ソ", "FOO"});
    EXPECT_EQ(r.code, 77);
    EXPECT_EQ(read_file(root / "ソ/$$RKAN$$.BAT"),
              std::string("echo off\r\nC:\\") + sjis("表") + "\\FOO.COM \r\n" + REMARK);
}
