// A user's own file written whole (the colour file), leftovers of killed runs, and a
// file-size limit. Cases where ownership matters run as nobody, for whom permissions
// hold, when the tests run as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "dos_fixture.h"

namespace {

constexpr uid_t NOBODY = 65534;

// Saves text to the DOS path as a colour file is saved: 0 when it was written.
int save(const char* dos_path, const char* text) {
    DosFile* f = dos_replace_begin(dos_path);
    if (!f) return -1;
    dos_puts(f, text);
    return dos_replace_commit(f);
}

// The tree made reachable by nobody, who owns the folder W (and whatever the body
// makes there); then body runs as nobody in a child with the tree as D:.
struct NobodyTree {
    DosTree t;
    NobodyTree() {
        chmod(t.root.c_str(), 0755);
        t.dir("W");
        if (chown(t.path("W").c_str(), NOBODY, NOBODY) != 0) {}
    }
    void mine(const std::string& rel) const {
        if (lchown(t.path(rel).c_str(), NOBODY, NOBODY) != 0) {}
    }
    int run(const std::function<int()>& body) const {
        return test_support::run_captured([&] {
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) return 125;
            t.start("W");
            return body();
        }).code;
    }
};

ino_t inode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(DosUserFiles, WhoseFileAndWhoseLinkDecideTheSave) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    NobodyTree n;
    const DosTree& t = n.t;
    t.file("W/RO.COL", "old");  // the user's own, read-only
    n.mine("W/RO.COL");
    chmod(t.path("W/RO.COL").c_str(), 0444);
    t.file("W/ROOTS.COL", "old");  // another user's, not writable by the user
    chmod(t.path("W/ROOTS.COL").c_str(), 0644);
    t.file("W/SHARED.COL", "old");  // another user's that the user may write
    chmod(t.path("W/SHARED.COL").c_str(), 0666);
    t.file("W/REAL.COL", "old");
    n.mine("W/REAL.COL");
    symlink("REAL.COL", t.path("W/LINK.COL").c_str());  // the user's link
    n.mine("W/LINK.COL");
    symlink("REAL.COL", t.path("W/PLANTED.COL").c_str());  // another user's link
    t.dir("RO");  // a folder the user cannot write, with the user's file in it
    t.file("RO/IN.COL", "old old old");
    n.mine("RO/IN.COL");
    const ino_t shared = inode_of(t.path("W/SHARED.COL")), in_ro = inode_of(t.path("RO/IN.COL"));

    EXPECT_EQ(n.run([] {
        return (save("D:\\W\\RO.COL", "new\n") == -1) + 2 * (save("D:\\W\\ROOTS.COL", "new\n") == -1) +
               4 * (save("D:\\W\\PLANTED.COL", "new\n") == -1) + 8 * (save("D:\\W\\LINK.COL", "new\n") == 0) +
               16 * (save("D:\\W\\SHARED.COL", "new\n") == 0) + 32 * (save("D:\\RO\\IN.COL", "new\n") == 0) +
               64 * [] {
                   // A rewrite in place given up before its commit writes nothing.
                   DosFile* f = dos_replace_begin("D:\\W\\SHARED.COL");
                   return f && dos_puts(f, "abandoned\n") == 0 && dos_close(f) == 0;
               }();
    }), 127);
    EXPECT_EQ(t.read("W/RO.COL"), "old");
    EXPECT_EQ(t.read("W/ROOTS.COL"), "old");
    // The user's link stays a link; its target has the text.
    EXPECT_TRUE(fs::is_symlink(t.path("W/LINK.COL")));
    EXPECT_EQ(t.read("W/REAL.COL"), "new\r\n");
    // Rewritten in place: the same file, its owner kept, the old tail cut off.
    EXPECT_EQ(t.read("W/SHARED.COL"), "new\r\n");
    EXPECT_EQ(inode_of(t.path("W/SHARED.COL")), shared);
    struct stat st;
    ASSERT_EQ(stat(t.path("W/SHARED.COL").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(t.read("RO/IN.COL"), "new\r\n");
    EXPECT_EQ(inode_of(t.path("RO/IN.COL")), in_ro);
    // Nothing was left beside them.
    for (const auto& e : fs::directory_iterator(t.path("W"))) EXPECT_NE(e.path().filename().string()[0], '.');
}

TEST(DosUserFiles, NewFileGetsTheUsualModeWorkFilesStayPrivate) {
    DosTree t;
    t.start();
    const mode_t old_mask = umask(022);
    EXPECT_EQ(save("D:\\K8MENU.COL", "x\n"), 0);
    umask(002);
    EXPECT_EQ(save("D:\\OTHER.COL", "x\n"), 0);
    DosFile* f = dos_replace_begin_private("D:\\K8TEMP.BAT");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_replace_commit(f), 0);
    umask(old_mask);
    struct stat st;
    ASSERT_EQ(stat(t.path("K8MENU.COL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat(t.path("OTHER.COL").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    ASSERT_EQ(stat(t.path("K8TEMP.BAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DosUserFiles, LeftoversOfAKilledRunAndNothingElseAreRemoved) {
    DosTree t;
    const char* gone[] = {".K8TEMP.BAT.a1B2c3", ".K8TEMP.BAT.ZZZZZZ"};
    const char* kept[] = {".K8TEMP.BAT.a1B2c", ".K8TEMP.BAT.a1B2c3x", ".K8TEMP.BAT.a1-2c3", ".OTHER.BAT.a1B2c3",
                          "K8TEMP.BAT.a1B2c3", ".K8TEMP.BAT.locked", ".K8TEMP.BAT.others"};
    for (const char* name : gone) t.file(name, "x");
    for (const char* name : kept) t.file(name, "x");
    t.file("victim", "x");
    symlink("victim", t.path(".K8TEMP.BAT.linked").c_str());
    t.dir(".K8TEMP.BAT.folder");
    // Another user's, and one that a running program is writing (it holds the lock).
    const bool root = geteuid() == 0;
    if (root && chown(t.path(".K8TEMP.BAT.others").c_str(), NOBODY, NOBODY) != 0) {}
    const int writing = open(t.path(".K8TEMP.BAT.locked").c_str(), O_RDONLY);
    ASSERT_EQ(flock(writing, LOCK_EX), 0);
    t.start();
    dos_remove_leftovers("D:\\K8TEMP.BAT");
    close(writing);
    for (const char* name : gone) EXPECT_FALSE(fs::exists(t.path(name))) << name;
    for (const char* name : kept) EXPECT_TRUE(fs::exists(t.path(name)) || (!root && std::string(name) == ".K8TEMP.BAT.others")) << name;
    EXPECT_TRUE(fs::is_symlink(t.path(".K8TEMP.BAT.linked")));
    EXPECT_TRUE(fs::exists(t.path("victim")));
    EXPECT_TRUE(fs::is_directory(t.path(".K8TEMP.BAT.folder")));
    // Writing the file clears what is beside it too.
    t.file(".$$RKAN$$.CAP.q9Q9q9", "x");
    DosFile* f = dos_replace_begin_private("D:\\$$RKAN$$.CAP");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_replace_commit(f), 0);
    EXPECT_FALSE(fs::exists(t.path(".$$RKAN$$.CAP.q9Q9q9")));
}

TEST(DosUserFiles, FileSizeLimitIsAFailedWriteNotTheEnd) {
    DosTree t;
    t.file("K8MENU.COL", "old");
    const int code = test_support::run_captured([&] {
        t.start();
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 125;
        const std::string big(10000, 'x');
        DosFile* f = dos_replace_begin("D:\\K8MENU.COL");
        if (!f) return 1;
        dos_puts(f, big.c_str());
        if (dos_replace_commit(f) != -1) return 2;
        f = dos_open("D:\\OUT.TXT", DOS_OPEN_CREATE);
        if (!f) return 3;
        dos_puts(f, big.c_str());
        return dos_close(f) == -1 ? 0 : 4;
    }).code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(t.read("K8MENU.COL"), "old");
    int others = 0;
    for (const auto& e : fs::directory_iterator(t.root)) others += e.path().filename().string()[0] == '.';
    EXPECT_EQ(others, 0);
}

}  // namespace
