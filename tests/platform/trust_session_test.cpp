// The trust rule for batch files and lists, and the session folder that keeps the work
// files with fixed names: where they land, what other runs see, what a killed session
// leaves for the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "dos_fixture.h"
#include "platform/host_session.h"
#include "platform/host_trust.h"

namespace {

constexpr uid_t NOBODY = 65534;

bool is_root() { return geteuid() == 0; }

// How many descriptors this process holds: a judgement that leaves one open adds one.
size_t open_fds() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != ".";
    return n;
}

// Root's group is named after it and holds no other member (as installed).
bool root_group_is_roots_alone() {
    const group* gr = getgrgid(0);
    return gr && std::string(gr->gr_name) == "root" && !gr->gr_mem[0];
}

// Each way a file and the folders above it can be trusted or not; files and folders
// of another user need root to be made.
TEST(HostTrust, JudgesTheFileAndEveryFolderAboveIt) {
    DosTree t;
    struct Case {
        const char* what;
        bool needs_root;
        std::function<void()> make;  // makes X/Y/F.BAT
        std::string why;             // {} stands for the tree's root
    };
    const std::string r = t.root;
    const Case cases[] = {
        {"own file, own folders", false, [] {}, ""},
        {"sticky folder others can write", false, [&] { chmod(t.path("X").c_str(), 01777); }, ""},
        {"group of others may write the file", true,
         [&] { chown(t.path("X/Y/F.BAT").c_str(), 0, NOBODY); chmod(t.path("X/Y/F.BAT").c_str(), 0660); },
         "other users can write it"},
        // A user private group lets nobody else in, on the file as on a folder; one that
        // holds other users does.
        {"root's own group may write the file and its folder", true,
         [&] { chown(t.path("X/Y/F.BAT").c_str(), 0, 0); chmod(t.path("X/Y/F.BAT").c_str(), 0660);
               chown(t.path("X/Y").c_str(), 0, 0); chmod(t.path("X/Y").c_str(), 0770); },
         root_group_is_roots_alone() ? "" : "its folder " + r + "/X/Y can be written by other users and has no sticky bit"},
        {"others may write the file", false, [&] { chmod(t.path("X/Y/F.BAT").c_str(), 0602); }, "other users can write it"},
        {"a folder above others can write", false, [&] { chmod(t.path("X").c_str(), 0777); },
         "its folder " + r + "/X can be written by other users and has no sticky bit"},
        {"another user's file", true, [&] { chown(t.path("X/Y/F.BAT").c_str(), NOBODY, NOBODY); },
         "it is owned by another user"},
        // The owner of a folder can put any file back at a name, write bits or not.
        {"another user's folder, read-only", true,
         [&] { chown(t.path("X/Y").c_str(), NOBODY, NOBODY); chmod(t.path("X/Y").c_str(), 0555); },
         "its folder " + r + "/X/Y is owned by another user"},
        {"a folder above another user's", true, [&] { chown(t.path("X").c_str(), NOBODY, NOBODY); },
         "its folder " + r + "/X is owned by another user"},
        {"symbolic link", false,
         [&] { rename(t.path("X/Y/F.BAT").c_str(), t.path("X/Y/G.BAT").c_str());
               symlink("G.BAT", t.path("X/Y/F.BAT").c_str()); },
         "it is a symbolic link"},
        {"second link", false, [&] { link(t.path("X/Y/F.BAT").c_str(), t.path("X/F2.BAT").c_str()); },
         "it has more than one link"},
        {"folder", false, [&] { unlink(t.path("X/Y/F.BAT").c_str()); mkdir(t.path("X/Y/F.BAT").c_str(), 0700); },
         "it is not a regular file"},
        {"missing", false, [&] { unlink(t.path("X/Y/F.BAT").c_str()); }, "cannot open it: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && !is_root()) continue;
        test_support::remove_tree(t.path("X"));
        t.dir("X/Y");
        chmod(t.path("X").c_str(), 0755);
        t.file("X/Y/F.BAT", "K8\r\n");
        chmod(t.path("X/Y/F.BAT").c_str(), 0644);
        c.make();
        size_t fds = open_fds();
        EXPECT_EQ(host_untrusted_reason(t.path("X/Y/F.BAT")), c.why);
        // The file's own faults leave the folder trusted; the caller owns every file here.
        EXPECT_EQ(host_untrusted_folder_reason(t.path("X/Y")), c.why.rfind("its folder ", 0) == 0 ? c.why : "");
        EXPECT_EQ(host_unowned_reason(t.path("X/Y/F.BAT")), c.why);
        EXPECT_EQ(open_fds(), fds) << "a descriptor was left open";
        int fd;
        std::string why;
        HostTrust trust = host_open_trusted(t.path("X/Y/F.BAT"), &fd, &why);
        EXPECT_EQ(trust, c.why.empty() ? HOST_TRUSTED : c.what == std::string("missing") ? HOST_MISSING : HOST_UNTRUSTED);
        if (trust == HOST_TRUSTED) close(fd);
    }
    if (!is_root()) GTEST_SKIP() << "the cases of another user's files need root";
}

// A user whose primary group is the file's group writes it without being listed among
// the group's members: the group is then no private group.
TEST(HostTrust, APrivateGroupIsNoOtherUsersPrimaryGroup) {
    if (!is_root() || !root_group_is_roots_alone()) GTEST_SKIP() << "needs root and root's own group";
    DosTree t;
    t.dir("X");
    t.file("X/F.BAT", "K8\r\n");
    chown(t.path("X/F.BAT").c_str(), 0, 0);
    chmod(t.path("X/F.BAT").c_str(), 0660);
    const std::string users = t.path("passwd");
    struct Case {
        const char* lines;
        std::string why;
    };
    const Case cases[] = {
        {"root:x:0:0:root:/root:/bin/sh\n", ""},
        {"root:x:0:0:root:/root:/bin/sh\nother:x:1234:0::/:/bin/false\n", "other users can write it"},
        {"root:x:0:0:root:/root:/bin/sh\nother:x:1234:1234::/:/bin/false\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        t.file("passwd", c.lines);
        host_trust_set_passwd_file(users.c_str());
        EXPECT_EQ(host_untrusted_reason(t.path("X/F.BAT")), c.why);
        host_trust_set_passwd_file(nullptr);
    }
}

// A user other than root trusts root's files and folders as its own, but owns only its
// own: the finder's list must be the user's.
TEST(HostTrust, AnotherUserTrustsRootsFilesAndOwnsOnlyItsOwn) {
    if (!is_root()) GTEST_SKIP() << "needs root to act as another user";
    DosTree t;
    chmod(t.root.c_str(), 0755);
    t.dir("W");
    ASSERT_EQ(chown(t.path("W").c_str(), NOBODY, NOBODY), 0);
    t.file("ROOTS.CAP", "x");
    t.file("W/OWN.CAP", "x");
    ASSERT_EQ(chown(t.path("W/OWN.CAP").c_str(), NOBODY, NOBODY), 0);
    t.file("W/THEIRS.CAP", "x");
    ASSERT_EQ(chown(t.path("W/THEIRS.CAP").c_str(), 1, 1), 0);
    test_support::RunResult r = test_support::run_captured([&] {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) return 125;
        for (const char* name : {"ROOTS.CAP", "W/OWN.CAP", "W/THEIRS.CAP"})
            std::printf("%s: [%s] [%s]\n", name, host_untrusted_reason(t.path(name)).c_str(),
                        host_unowned_reason(t.path(name)).c_str());
        return std::fflush(stdout);
    });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "ROOTS.CAP: [] [it is not this user's own file]\n"
              "W/OWN.CAP: [] []\n"
              "W/THEIRS.CAP: [it is owned by another user] [it is owned by another user]\n");
}

// A session folder over a tree mapped as D:.
class Session : public ::testing::Test {
protected:
    DosTree t;
    std::string session;
    void SetUp() override {
        t.dir("TMP");
        t.dir("SUB");
        t.dir("SESSION");
        chmod(t.path("SESSION").c_str(), 0700);
        session = t.path("SESSION");
        setenv(SESSION_VARIABLE, session.c_str(), 1);
        t.start();
    }
    void TearDown() override { unsetenv(SESSION_VARIABLE); }
    static void write(const char* dos_path, const char* text) {
        DosFile* f = dos_replace_begin_private(dos_path);
        ASSERT_NE(f, nullptr) << dos_path;
        dos_puts(f, text);
        ASSERT_EQ(dos_replace_commit(f), 0);
    }
    static std::string read(const char* dos_path) {
        DosFile* f = dos_open(dos_path, DOS_OPEN_READ);
        if (!f) return "<none>";
        char buf[256];
        std::string text;
        while (dos_read_line(f, buf, sizeof buf)) text += buf;
        dos_close(f);
        return text;
    }
};

TEST_F(Session, KeepsTheFixedNamesOfEveryFolderAndNothingElse) {
    write("D:\\TMP\\K8TEMP.BAT", "tmp\n");
    write("D:\\SUB\\k8temp.bat", "sub\n");
    write("D:\\TMP\\$$RKAN$$.CAP", "list\n");
    write("D:\\TMP\\OTHER.BAT", "other\n");
    // One entry for each folder and name, in any letter case; the folders hold none.
    EXPECT_EQ(read("D:\\TMP\\k8temp.BAT"), "tmp\n");
    EXPECT_EQ(read("D:\\SUB\\K8TEMP.BAT"), "sub\n");
    EXPECT_EQ(read("D:\\TMP\\$$RKAN$$.CAP"), "list\n");
    EXPECT_FALSE(fs::exists(t.path("TMP/K8TEMP.BAT")));
    EXPECT_FALSE(fs::exists(t.path("TMP/$$RKAN$$.CAP")));
    EXPECT_EQ(t.read("TMP/OTHER.BAT"), "other\r\n");
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(session)) {
        ++entries;
        EXPECT_EQ(e.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(entries, 3u);
    // A host program is handed the session's file.
    std::string host = host_of("D:\\TMP\\$$RKAN$$.CAP");
    EXPECT_EQ(host.rfind(session + "/", 0), 0u) << host;
    EXPECT_EQ(test_support::read_file(host), "list\r\n");
    // Find first sees it under its DOS name; delete removes it.
    std::vector<Listed> listed = list_dos("D:\\TMP\\K8TEMP.BAT", 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "K8TEMP.BAT");
    EXPECT_EQ(dos_delete("D:\\TMP\\K8TEMP.BAT"), 0);
    EXPECT_EQ(read("D:\\TMP\\K8TEMP.BAT"), "<none>");
    EXPECT_TRUE(list_dos("D:\\TMP\\K8TEMP.BAT", 0).empty());
    EXPECT_EQ(read("D:\\SUB\\K8TEMP.BAT"), "sub\n");
}

// A host folder at a fixed name is hidden by the session's file of that name: the work
// file is written and read, and the name is no folder to change to.
TEST_F(Session, AHostFolderAtAFixedNameIsHiddenByTheSessionsFile) {
    t.dir("TMP/$$RKAN$$.BAT");
    dos_init();
    write("D:\\TMP\\$$RKAN$$.BAT", "found\n");
    EXPECT_EQ(read("D:\\TMP\\$$RKAN$$.BAT"), "found\n");
    EXPECT_EQ(dos_chdir("D:\\TMP\\$$RKAN$$.BAT"), -1);
    EXPECT_TRUE(fs::is_directory(t.path("TMP/$$RKAN$$.BAT")));
}

TEST_F(Session, AFolderThatIsNotPrivateIsNoSession) {
    for (mode_t mode : {0755, 0730}) {
        SCOPED_TRACE(mode);
        chmod(session.c_str(), mode);
        setenv(SESSION_VARIABLE, (session + "/").c_str(), 1);  // a value not judged before
        EXPECT_EQ(host_session_dir(), "");
        EXPECT_EQ(host_of("D:\\TMP\\K8TEMP.BAT"), t.path("TMP/K8TEMP.BAT"));
        setenv(SESSION_VARIABLE, session.c_str(), 1);
    }
    chmod(session.c_str(), 0700);
    setenv(SESSION_VARIABLE, (session + "/.").c_str(), 1);
    EXPECT_NE(host_session_dir(), "");
}

// The session's entry for a folder's fixed name: the folder's path spelt out, so that no
// two folders share one, or hashed when spelt out it would be too long for a name.
TEST(SessionEntry, OneForEachFolderAndNoTwoFoldersShareOne) {
    const struct {
        const char* folder;
        const char* name;
        const char* entry;
    } cases[] = {
        {"/a/bc", "K8TEMP.BAT", "S/+a+bc+K8TEMP.BAT"},
        {"/ab/c", "K8TEMP.BAT", "S/+ab+c+K8TEMP.BAT"},
        {"/09AZaz-_.", "$$RKAN$$.CAP", "S/+09AZaz-_.+$$RKAN$$.CAP"},
        {"/x y%+:@[`{\xe3\x81\x82", "$$RKAN$$.BAT", "S/+x%20y%25%2B%3A%40%5B%60%7B%E3%81%82+$$RKAN$$.BAT"},
    };
    for (const auto& c : cases) EXPECT_EQ(host_session_entry("S", c.folder, c.name), c.entry) << c.folder;
    const std::string longest = "/" + std::string(199, 'a');  // 200 bytes spelt out
    EXPECT_EQ(host_session_entry("S", longest, "K8TEMP.BAT"), "S/+" + longest.substr(1) + "+K8TEMP.BAT");
    std::string hashed[2];
    for (int i = 0; i < 2; ++i) {
        hashed[i] = host_session_entry("S", longest + (i ? "b" : "c"), "K8TEMP.BAT");
        EXPECT_EQ(hashed[i].size(), std::string("S/%0123456789abcdef+K8TEMP.BAT").size()) << hashed[i];
        EXPECT_EQ(host_session_entry("S", longest + (i ? "b" : "c"), "K8TEMP.BAT"), hashed[i]);
    }
    EXPECT_NE(hashed[0], hashed[1]);
}

// What k8 does with its session in a child: made under TMPDIR, named in K8_SESSION,
// gone at exit and on a signal; a killed one's folder goes at the next start.
TEST(SessionFolder, IsMadeNamedAndRemovedAndAKilledOnesIsRemovedNextTime) {
    DosTree t;
    // The children make their sessions in the tree; the test's own environment is put
    // back however it ends.
    struct Restore {
        ~Restore() { unsetenv("TMPDIR"); }
    } restore;
    setenv("TMPDIR", t.root.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    auto session_folders = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(t.root)) names.push_back(e.path().filename());
        return names;
    };
    // A run that ends by itself, and one that SIGTERM ends, leave nothing.
    for (int sig : {0, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        pid_t pid = fork();
        if (pid == 0) {
            std::string why;
            if (!host_session_start(&why)) _exit(3);
            const char* dir = getenv(SESSION_VARIABLE);
            struct stat st;
            if (!dir || stat(dir, &st) != 0 || (st.st_mode & 0777) != 0700) _exit(4);
            test_support::write_file(std::string(dir) + "/entry", "x");
            if (sig) raise(sig);
            exit(0);
        }
        int status;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(sig ? WIFSIGNALED(status) && WTERMSIG(status) == sig : WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(session_folders().empty());
    }
    // A killed run leaves its folder, a folder inside too; the next start removes it and
    // every folder of that form of this user's whose process is gone and that no k8
    // holds, and nothing else.
    pid_t pid = fork();
    if (pid == 0) {
        std::string why;
        if (host_session_start(&why)) raise(SIGKILL);
        _exit(3);
    }
    int status;
    waitpid(pid, &status, 0);
    ASSERT_EQ(session_folders().size(), 1u);
    std::string dead = session_folders()[0];
    test_support::write_file(t.path(dead + "/K8TEMP.BAT"), "x");
    t.dir(dead + "/SUB/DEEPER");
    test_support::write_file(t.path(dead + "/SUB/DEEPER/K8TEMP.BAT"), "x");
    const std::string gone = "k8-session." + std::to_string(pid);
    t.dir(gone + ".09AZaz");
    const std::string kept[] = {
        gone + ".0aZ9z", gone + ".0aZ9zAA", gone + ".abc-ef", gone + "_abcdef", "k8-session..abcdef",
        "k8-session." + std::to_string(getppid()) + ".cccccc",  // its process is there
        gone + ".LOCKED",                                       // a k8 whose number reads otherwise here
        gone + ".NOBODY",                                       // another user's (made so under root)
        gone + ".DEEPER",  // deeper than a session ever holds: left, and the removal ends
    };
    for (const std::string& name : kept) t.dir(name);
    t.dir(gone + ".DEEPER/A/B/C/D/E");
    int lock = open(t.path(gone + ".LOCKED").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    if (is_root()) {
        ASSERT_EQ(chown(t.path(gone + ".NOBODY").c_str(), NOBODY, NOBODY), 0);
    }
    t.dir("elsewhere");
    symlink(t.path("elsewhere").c_str(), t.path("k8-session.999999.aaaaaa").c_str());
    t.file("k8-session.999998.bbbbbb", "");
    pid = fork();
    if (pid == 0) {
        std::string why;
        exit(host_session_start(&why) ? 0 : 3);  // exit: the session goes with it
    }
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(t.path(dead)));
    EXPECT_FALSE(fs::exists(t.path(gone + ".09AZaz")));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::is_directory(t.path(name)) == (is_root() || name != gone + ".NOBODY")) << name;
    EXPECT_TRUE(fs::exists(t.path("elsewhere")));
    EXPECT_TRUE(fs::is_symlink(t.path("k8-session.999999.aaaaaa")));
    EXPECT_TRUE(fs::exists(t.path("k8-session.999998.bbbbbb")));
    // Called alone, it counts what it removed.
    t.dir(gone + ".AAAAAA");
    EXPECT_EQ(host_remove_dead_sessions(t.root), 1);
    EXPECT_EQ(host_remove_dead_sessions(t.path("none")), 0);
    close(lock);
}

// Where k8 makes its session: in $XDG_RUNTIME_DIR when that is this user's own and
// nobody else can write it, else under $TMPDIR when that is trusted, else under /tmp.
TEST(SessionFolder, IsMadeInTheRuntimeFolderOnlyWhenItIsTheUsers) {
    DosTree t;
    struct Restore {
        ~Restore() {
            unsetenv("TMPDIR");
            unsetenv("XDG_RUNTIME_DIR");
        }
    } restore;
    for (const char* d : {"RUN", "SHARED", "TMP", "THEIRS"}) t.dir(d);
    chmod(t.path("RUN").c_str(), 0700);
    chmod(t.path("SHARED").c_str(), 0777);
    symlink(t.path("RUN").c_str(), t.path("LINK").c_str());
    if (is_root()) {
        ASSERT_EQ(chown(t.path("THEIRS").c_str(), NOBODY, NOBODY), 0);
    }
    struct Case {
        const char* runtime;  // nullptr: unset; names in the tree are made absolute
        const char* tmpdir;
        const char* made_in;  // a name in the tree, or an absolute path
    };
    const Case cases[] = {
        {"RUN", "TMP", "RUN"},
        {"SHARED", "TMP", "TMP"},
        {"LINK", "TMP", "TMP"},
        {"THEIRS", "TMP", is_root() ? "TMP" : "THEIRS"},
        {"/RUN", "TMP", "TMP"},  // as written: a relative name
        {nullptr, "TMP", "TMP"},
        {nullptr, "SHARED", "/tmp"},
    };
    auto in_tree = [&](const char* name) { return name[0] == '/' ? std::string(name + 1) : t.path(name); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runtime ? c.runtime : "(unset)") + " " + c.tmpdir);
        if (c.runtime)
            setenv("XDG_RUNTIME_DIR", in_tree(c.runtime).c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", t.path(c.tmpdir).c_str(), 1);
        test_support::RunResult r = test_support::run_captured([] {
            std::string why;
            if (!host_session_start(&why)) return 3;
            std::string dir = getenv(SESSION_VARIABLE);
            std::printf("%s", dir.substr(0, dir.rfind('/')).c_str());
            host_session_end();  // the child ends with _exit
            return std::fflush(stdout);
        });
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.made_in[0] == '/' ? std::string(c.made_in) : t.path(c.made_in));
    }
}

}  // namespace
