// Drives, DOS names, path translation and directory search over a host tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <ctime>
#include <set>

#include "platform/charset.h"
#include "dos_fixture.h"

using ::testing::ElementsAre;

namespace {

// Mixed case, long and Japanese names, dot-names, two names that differ only in case,
// a symlinked directory, and entries DOS cannot show (dangling link, fifo).
void make_tree(const DosTree& t) {
    t.dir("Menu/Sub");
    t.file("Menu/a.col", "a");
    t.file("Menu/B.COL", "b");
    t.file("Menu/K8MENU.COL");
    // This name and the next are nine characters before the dot, one too many for a DOS base. Both
    // shorten to LONGNA, so the numbers ~1 and ~2 tell them apart in host order.
    t.file("LongName1.txt");
    t.file("LongName2.txt");
    t.file("archive.tar.gz");
    t.file("a b.txt");
    t.file("README");
    // FOO sorts before foo on the host and keeps the plain DOS name, so foo has to become FOO~1.
    // The pair needs a host file system that tells case apart.
    t.file("FOO");
    t.file("foo");
    t.file("日本語.txt");
    t.file("日本語のファイル名.txt");
    t.dir("ソフト");  // second bytes 5Ch: not path separators
    t.file("ソフト/表.txt");
    t.file(".bashrc");
    t.dir(".config");
    t.dir("node_modules");
    // The link target is relative to the tree itself, so the link works wherever the tree is made.
    // Listings show it as the directory LINK.
    symlink("Menu", t.path("link").c_str());
    symlink("nowhere", t.path("dangling").c_str());
    mkfifo(t.path("pipe").c_str(), 0600);
}

TEST(DosPaths, TableOfDosPathsAndTheHostPathEachReaches) {
    DosTree t;
    make_tree(t);
    t.start();
    struct Case {
        std::string dos;
        std::string host;  // relative to the tree
    } cases[] = {
        {"D:\\MENU\\A.COL", "Menu/a.col"},
        {"d:\\menu\\b.col", "Menu/B.COL"},
        {"D:/Menu/K8menu.col", "Menu/K8MENU.COL"},
        {"D:\\LONGNA~1.TXT", "LongName1.txt"},
        {"D:\\longna~2.txt", "LongName2.txt"},
        {"D:\\ARCHIV~1.GZ", "archive.tar.gz"},
        {"D:\\AB~1.TXT", "a b.txt"},
        {"D:\\NODE_M~1", "node_modules"},
        {"D:\\CONFIG~1", ".config"},
        // A host name as typed, and upper-cased as DOS programs pass names on.
        {"D:\\.config", ".config"},
        {"D:\\.CONFIG", ".config"},
        {"D:/LONGNAME1.TXT", "LongName1.txt"},
        {"D:\\node_modules", "node_modules"},
        {sjis("D:\\日本語のファイル名.TXT"), "日本語のファイル名.txt"},
        {"D:\\Foo", "FOO"},  // a DOS name first: FOO is the DOS name of FOO, not of foo
        {"D:\\FOO", "FOO"},
        {"D:\\FOO~1", "foo"},
        {"D:\\LINK\\A.COL", "link/a.col"},
        {sjis("D:\\日本語.TXT"), "日本語.txt"},
        {sjis("D:\\日本語~1.TXT"), "日本語のファイル名.txt"},
        {sjis("D:\\ソフト\\表.TXT"), "ソフト/表.txt"},
        {"D:\\MENU\\.\\SUB\\..\\B.COL", "Menu/B.COL"},
        {"D:\\MENU\\SUB\\..\\..\\..\\..\\README", "README"},  // never above the root
        {"D:\\\\MENU\\\\", "Menu"},
        {"D:\\MENU\\New File.txt", "Menu/New File.txt"},     // missing: spelling kept
        {sjis("D:\\新規.TXT"), "新規.TXT"},
        {"D:\\NOSUCH\\DEEPER", "NOSUCH/DEEPER"},
        {"D:\\", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host_of(c.dos), t.path(c.host)) << c.dos;
    EXPECT_EQ(host_of("E:\\X"), "<none>");
    EXPECT_EQ(host_of("C:\\usr"), "/usr");
}

TEST(DosPaths, RelativeAndDriveRelativeFormsFollowEachDrivesDirectory) {
    DosTree t;
    make_tree(t);
    t.start("Menu/Sub");
    // Two numberings meet here. dos_get_drive counts from 0 for A:, so 3 is D:, while dos_get_cwd
    // takes 0 for the current drive and counts A: as 1, so there 3 is C: and 5 is E:.
    EXPECT_EQ(dos_get_drive(), 3);
    char cwd[64];
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "MENU\\SUB");
    ASSERT_EQ(dos_get_cwd(3, cwd, sizeof cwd), 0);  // C: starts at its root
    EXPECT_STREQ(cwd, "");
    EXPECT_EQ(dos_get_cwd(5, cwd, sizeof cwd), -1);  // E: has no mapping
    // MENU\SUB is eight characters and needs nine bytes with its terminator, so a buffer of five
    // must be refused rather than filled with a cut path.
    EXPECT_EQ(dos_get_cwd(4, cwd, 5), -1);           // does not fit

    // From D:\MENU\SUB, one step up gives MENU, a leading backslash starts at the root, and a
    // drive letter without a backslash still starts from that drive's own directory.
    EXPECT_EQ(host_of("..\\A.COL"), t.path("Menu/a.col"));
    EXPECT_EQ(host_of("\\README"), t.path("README"));
    EXPECT_EQ(host_of("D:..\\..\\LINK"), t.path("link"));

    ASSERT_EQ(dos_chdir("C:\\usr"), 0);  // another drive's directory, this drive stays
    EXPECT_EQ(dos_get_drive(), 3);
    dos_set_drive(2);
    EXPECT_EQ(host_of("BIN"), "/usr/bin");
    EXPECT_EQ(host_of("D:B.COL"), t.path("Menu/Sub/B.COL"));
    dos_set_drive(7);  // H: unmapped: nothing changes
    EXPECT_EQ(dos_get_drive(), 2);
    dos_set_drive(3);

    // The directory is remembered under the link's name and not its target's, so the answer is
    // LINK rather than MENU.
    EXPECT_EQ(dos_chdir("\\link"), 0);
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "LINK");
    EXPECT_EQ(dos_chdir("..\\README"), -1);  // a file
    EXPECT_EQ(dos_chdir("NOSUCH"), -1);
    EXPECT_EQ(dos_chdir("\\node_modules"), 0);  // the long host name works too
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "NODE_M~1");
}

// The starting directory's DOS names: a name another spelling of it claims first is
// an alias, whichever way the start finds it.
TEST(DosPaths, StartingDirectoryNamedLikeItsListing) {
    // The host sorts capitals first. With Work and work side by side, Work claims WORK and work
    // becomes WORK~1, so starting in work/sub must report WORK~1\SUB. A lone menu has no rival and
    // is plain MENU.
    struct Case {
        std::vector<std::string> dirs;
        std::string start, cwd;
    } cases[] = {
        {{"Work/sub", "work/sub"}, "work/sub", "WORK~1\\SUB"},
        {{"Work", "work"}, "Work", "WORK"},
        {{"WORK", "work"}, "WORK", "WORK"},
        {{"WORK", "work"}, "work", "WORK~1"},
        {{"menu"}, "menu", "MENU"},
        {{"Folder", "folder/x"}, "folder/x", "FOLDER~1\\X"},
        {{"folders.d"}, "folders.d", "FOLDERS.D"},
        {{"node_modules/a"}, "node_modules/a", "NODE_M~1\\A"},
    };
    for (const Case& c : cases) {
        DosTree t;
        for (const std::string& d : c.dirs) t.dir(d);
        t.start(c.start);
        char cwd[64];
        ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
        EXPECT_EQ(cwd, c.cwd) << c.start;
        // The names agree with what a listing of the parent shows.
        EXPECT_EQ(host_of("\\" + c.cwd), t.path(c.start)) << c.start;
    }
}

TEST(DosPaths, HostFoldersInDosFormAndWhatIsNoFolder) {
    DosTree t;
    make_tree(t);
    t.start();
    char out[64];
    // A trailing slash on the host path is accepted and leaves no trailing backslash in the DOS
    // form.
    ASSERT_EQ(dos_path_of_host_dir(t.path("Menu/Sub/").c_str(), out, sizeof out), 0);
    EXPECT_STREQ(out, "D:\\MENU\\SUB");
    ASSERT_EQ(dos_path_of_host_dir(t.path("ソフト").c_str(), out, sizeof out), 0);
    EXPECT_STREQ(out, sjis("D:\\ソフト"));
    // The four refusals are a plain file, a missing path, a relative path and an empty string.
    // Only an absolute path of an existing directory has a DOS form.
    for (const std::string& none : {t.path("README"), t.path("nosuch"), std::string("Menu"), std::string()})
        EXPECT_EQ(dos_path_of_host_dir(none.c_str(), out, sizeof out), -1) << none;
    // D:\MENU\SUB has eleven characters and needs twelve bytes with its terminator.
    EXPECT_EQ(dos_path_of_host_dir(t.path("Menu/Sub").c_str(), out, 11), -1);  // one byte short
}

TEST(DosPaths, OverlongPathsAndUnconvertibleNamesFailCleanly) {
    DosTree t;
    make_tree(t);
    t.start();
    std::string deep = "D:";
    for (int i = 0; i < 3000; ++i) deep += "\\ABCDEFGH";
    char small[64];
    EXPECT_EQ(dos_to_host_path(deep.c_str(), small, sizeof small), -1);
    EXPECT_EQ(dos_chdir(deep.c_str()), -1);
    DosFind f;
    EXPECT_EQ(dos_find_first((deep + "\\*.*").c_str(), 0x10, &f), -1);
    EXPECT_EQ(host_of("D:\\\x81"), "<none>");  // half a double-byte character
    // A host name with no Shift-JIS form, typed in a UTF-8 terminal, comes as its own
    // bytes and names that entry.
    t.dir("絵文字😀/sub");
    EXPECT_EQ(host_of("D:\\絵文字😀\\SUB"), t.path("絵文字😀/sub"));
}

TEST(DosDrives, MalformedEntriesAreNamedOnStderrAndTheGoodOnesKept) {
    DosTree t;
    // Entries are separated by semicolons. Four are faulty: a digit for a drive, a letter without
    // a path, a missing directory, and a free size that is no number. Only E: is good.
    std::string spec = "9=/tmp;D;Q=/no/such/dir;E=" + t.root + ",free=102400;R=" + t.root + ",free=lots";
    setenv("K8_DRIVES", spec.c_str(), 1);
    testing::internal::CaptureStderr();
    dos_init();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("\"9=/tmp\""));
    EXPECT_THAT(err, testing::HasSubstr("\"D\""));
    EXPECT_THAT(err, testing::HasSubstr("\"Q=/no/such/dir\""));
    EXPECT_THAT(err, testing::HasSubstr("free=lots"));
    // One line for each of the four faulty entries, and none for E:.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4);
    // R: stays unmapped although its directory exists, because a bad option drops the whole entry.
    // Index 4 is E:, counting from A: as 0.
    for (int d = 0; d < 26; ++d) EXPECT_EQ(dos_drive_mapped(d), d == 4) << d;
    EXPECT_EQ(dos_get_drive(), 4);  // the host directory is on no drive: the first one

    unsetenv("K8_DRIVES");
    fs::current_path(t.root);
    dos_init();
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(host_of(""), t.root);  // the default C=/ starts in the host directory
}

TEST(DosFindTest, ListingsAreSortedDotsFirstAndFilteredByMask) {
    DosTree t;
    make_tree(t);
    t.start();
    // The root: no "." and "..", hidden names only with 02h, files always.
    EXPECT_EQ(names_of(list_dos("D:\\*.*", 0x10)),
              (std::vector<std::string>{"AB~1.TXT", "ARCHIV~1.GZ", "FOO", "FOO~1", "LINK", "LONGNA~1.TXT",
                                        "LONGNA~2.TXT", "MENU", "NODE_M~1", "README", sjis("ソフト"),
                                        sjis("日本語.TXT"), sjis("日本語~1.TXT")}));
    EXPECT_THAT(names_of(list_dos(sjis("D:\\ソフト\\*.TXT"), 0x20)), ElementsAre(sjis("表.TXT")));
    // 12h asks for directories (10h) and hidden entries (02h) together.
    auto hidden = list_dos("D:\\*.*", 0x12);
    std::vector<std::string> with_attr;
    for (const Listed& l : hidden)
        if (l.attr & DOS_ATTR_HIDDEN) with_attr.push_back(l.name + ":" + std::to_string(l.attr));
    // 34 is 22h, a hidden file with the archive bit. 18 is 12h, a hidden directory.
    EXPECT_THAT(with_attr, ElementsAre("BASHRC~1:34", "CONFIG~1:18"));
    // The 13 names listed above less the four directories LINK, MENU, NODE_M~1 and ソフト leave nine.
    EXPECT_EQ(list_dos("D:\\*.*", 0x00).size(), 9u);  // plain files only

    ASSERT_EQ(dos_chdir("MENU"), 0);
    auto menu = list_dos("*.*", 0x10);
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(names_of(menu), (std::vector<std::string>{".", "..", "A.COL", "B.COL", "K8MENU.COL", "SUB"}));
    EXPECT_EQ(menu[0].attr, 0x10);
    EXPECT_EQ(menu[1].attr, 0x10);
    EXPECT_EQ(menu[2].attr, 0x20);
    EXPECT_EQ(menu[5].attr, 0x10);
    // The attribute mask adds directories to a search but does not leave files out, so 10h and 20h
    // give the same three files here.
    EXPECT_THAT(names_of(list_dos("*.COL", 0x10)), ElementsAre("A.COL", "B.COL", "K8MENU.COL"));
    EXPECT_THAT(names_of(list_dos("*.COL", 0x20)), ElementsAre("A.COL", "B.COL", "K8MENU.COL"));
    // A pattern without a dot asks for an empty extension, so A.COL and its like are left out.
    EXPECT_THAT(names_of(list_dos("*", 0x10)), ElementsAre(".", "..", "SUB"));
    EXPECT_THAT(names_of(list_dos("?.COL", 0x20)), ElementsAre("A.COL", "B.COL"));
    EXPECT_THAT(names_of(list_dos("D:\\LINK\\*.*", 0x20)), ElementsAre("A.COL", "B.COL", "K8MENU.COL"));
    // Without a wildcard the directory itself is the match, not what it holds.
    EXPECT_THAT(names_of(list_dos("D:\\MENU", 0x10)), ElementsAre("MENU"));
    DosFind f;
    EXPECT_EQ(dos_find_first("*.XYZ", 0x10, &f), -1);
    EXPECT_EQ(dos_find_first("D:\\NOSUCH\\*.*", 0x10, &f), -1);
    EXPECT_EQ(dos_find_first("E:\\*.*", 0x10, &f), -1);
    ASSERT_EQ(dos_find_first("*.*", 0x10, &f), 0);
    dos_find_close(&f);  // abandoned early
    // A second close of the same search has to be accepted.
    dos_find_close(&f);
}

TEST(DosFindTest, AliasesAreStableAndEveryListedNameResolvesToItsOwnEntry) {
    DosTree t;
    make_tree(t);
    // The host order is 0, 1, 10, 11, 2, 3 and so on up to 9, so file 10 is third and file 7 is
    // tenth.
    for (int i = 0; i < 12; ++i) t.file("Program Files " + std::to_string(i) + ".txt");
    t.file(".ab.cdef");
    t.start();
    // 16h asks for directories, hidden and system entries, so the names with a leading dot are
    // checked too.
    auto first = names_of(list_dos("D:\\*.*", 0x16));
    EXPECT_EQ(first, names_of(list_dos("D:\\*.*", 0x16)));
    std::set<std::string> hosts;
    for (const std::string& name : first) {
        std::string host = host_of("D:\\" + name);
        struct stat st;
        EXPECT_EQ(stat(host.c_str(), &st), 0) << name;
        hosts.insert(host);
    }
    // The set drops repeats, so equal sizes mean that no two DOS names lead to the same host path.
    EXPECT_EQ(hosts.size(), first.size());
    // Numbered in host order, the base shortened once the number takes two digits.
    EXPECT_EQ(host_of("D:\\PROGRA~1.TXT"), t.path("Program Files 0.txt"));
    EXPECT_EQ(host_of("D:\\PROGRA~3.TXT"), t.path("Program Files 10.txt"));
    EXPECT_EQ(host_of("D:\\PROGR~10.TXT"), t.path("Program Files 7.txt"));
    // A leading dot is no part of the base, the last dot starts the extension.
    EXPECT_EQ(host_of("D:\\AB~1.CDE"), t.path(".ab.cdef"));
}

TEST(DosFindTest, RecordCarriesPackedLocalTimeCappedSizeAndWriteAccess) {
    DosTree t;
    t.file("memo.txt", std::string(1234, 'x'));
    t.file("big.dat");
    // Five GiB does not fit the record's 32-bit size, which must stop at its highest value instead
    // of wrapping to 1 GiB.
    truncate(t.path("big.dat").c_str(), 5LL << 30);
    const std::time_t when = test_support::local_time(2023, 7, 2, 12, 34, 56);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, t.path("memo.txt").c_str(), times, 0);
    chmod(t.path("memo.txt").c_str(), 0444);
    t.start();

    DosFind f;
    ASSERT_EQ(dos_find_first("D:\\MEMO.TXT", 0x20, &f), 0);
    EXPECT_EQ(f.record.size, 1234u);
    // The date packs years since 1980, month and day: 2023 gives 43. The time keeps seconds in
    // steps of two, so 56 is stored as 28.
    EXPECT_EQ(f.record.date, (43 << 9) | (7 << 5) | 2);
    EXPECT_EQ(f.record.time, (12 << 11) | (34 << 5) | 28);
    if (geteuid() != 0) {
        // 21h is the archive bit (20h) with read-only (01h), which comes from the 0444 mode.
        EXPECT_EQ(f.record.attr, 0x21);
    } else {
        EXPECT_EQ(f.record.attr, 0x20);  // root may write anything; another user may not
        // The child below gives up root, so it needs permission to enter and read the tree's top
        // directory.
        chmod(t.root.c_str(), 0755);
        EXPECT_EQ(test_support::run_captured([&] {
            // The group goes first, because a process that has given up root may no longer change
            // it. 125 and 126 mark a failed setup or search, apart from the attribute expected.
            if (setgid(65534) != 0 || setuid(65534) != 0) return 125;
            t.start();
            DosFind mine;
            return dos_find_first("D:\\MEMO.TXT", 0x20, &mine) == 0 ? int{mine.record.attr} : 126;
        }).code, 0x21);
    }
    EXPECT_EQ(dos_find_next(&f), -1);
    ASSERT_EQ(dos_find_first("D:\\BIG.DAT", 0x20, &f), 0);
    EXPECT_EQ(f.record.size, 0xFFFFFFFFu);
    EXPECT_EQ(f.record.attr, 0x20);
    dos_find_close(&f);

    // Dates outside what DOS can show are held at its first and last day.
    const struct {
        // The year field has seven bits, so 1980 to 2107 can be shown. 1975 becomes 21h, 1 January
        // 1980 at midnight, and 2200 becomes 31 December 2107 at 23:59:58, the last two-second
        // step.
        int year;
        uint16_t date, time;
    } years[] = {{1975, 0x21, 0},
                 {1980, (6 << 5) | 15, (10 << 11) | (20 << 5) | 15},
                 {2107, (127 << 9) | (6 << 5) | 15, (10 << 11) | (20 << 5) | 15},
                 {2200, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29}};
    for (const auto& y : years) {
        const std::time_t at = test_support::local_time(y.year, 6, 15, 10, 20, 30);
        struct timespec both[2] = {{at, 0}, {at, 0}};
        utimensat(AT_FDCWD, t.path("memo.txt").c_str(), both, 0);
        ASSERT_EQ(dos_find_first("D:\\MEMO.TXT", 0x20, &f), 0);
        EXPECT_EQ(f.record.date, y.date) << y.year;
        EXPECT_EQ(f.record.time, y.time) << y.year;
        dos_find_close(&f);
    }

    // The names-only search leaves size and date at zero. The file is still 0444, yet no read-only
    // bit appears, since that would need a look at the file itself.
    ASSERT_EQ(dos_find_first_names("D:\\MEMO.TXT", 0x20, &f), 0);
    EXPECT_EQ(f.record.size, 0u);
    EXPECT_EQ(f.record.date, 0);
    EXPECT_EQ(f.record.attr, 0x20);
    dos_find_close(&f);
}

TEST(DosFindTest, NameListingsStatOnlyLinksAndFullOnesEachEntryOnce) {
    DosTree t;
    make_tree(t);
    for (int i = 0; i < 50; ++i) t.file("Menu/f" + std::to_string(i) + ".col");
    t.start("Menu");
    // The counter runs on through the whole process, so each check compares it with a value taken
    // just before the listing.
    unsigned long long before = dos_entry_stat_count();
    auto names = list_dos("*.*", 0x10, true);
    // The 50 added files join the six entries MENU already shows, with the two dot entries among
    // them.
    EXPECT_EQ(names.size(), 56u);
    EXPECT_EQ(dos_entry_stat_count() - before, 0u);  // the directory told every kind

    before = dos_entry_stat_count();
    auto root_names = list_dos("D:\\*.*", 0x16, true);
    EXPECT_EQ(dos_entry_stat_count() - before, 2u);  // the two links, not the fifo
    // The 13 visible names and the two hidden ones. The dangling link costs a stat but is not
    // listed, and the fifo is dropped without one.
    EXPECT_EQ(root_names.size(), 15u);

    before = dos_entry_stat_count();
    auto full = list_dos("*.*", 0x10);
    EXPECT_EQ(full.size(), 56u);
    EXPECT_LE(dos_entry_stat_count() - before, full.size());
}

TEST(DosNames, WildcardsMatchNameAndExtensionSeparately) {
    // A star takes the rest of its part, so A*B.TXT matches AXYZ.TXT whatever follows the star. A
    // question mark may also stand for no character at the end, so A?.COL matches A.COL. Pattern
    // bases are cut to eight characters, so LONGNAMEX matches LONGNAME.
    struct Case {
        const char* pattern;
        const char* name;
        int matches;
    } cases[] = {
        {"*.COL", "A.COL", 1},       {"*.col", "K8MENU.COL", 1}, {"*.COL", "..", 0},
        {"*.COL", "COL", 0},         {"*.*", "README", 1},        {"*.*", "..", 1},
        {"*", "README", 1},          {"*", "A.COL", 0},           {"?.COL", "AB.COL", 0},
        {"A?.COL", "A.COL", 1},      {"A*B.TXT", "AXYZ.TXT", 1},  {"*.T*", "X.TXT", 1},
        {"README.", "README", 1},    {"FOO", "FOOBAR", 0},        {"LONGNAMEX.TXT", "LONGNAME.TXT", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    EXPECT_EQ(dos_name_matches("*.TXT", sjis("日本語.TXT")), 1);
    // A second byte that looks like "a" is not a letter to fold.
    EXPECT_EQ(dos_name_matches("\x83\x61.TXT", "\x83\x41.TXT"), 0);
}

}  // namespace
