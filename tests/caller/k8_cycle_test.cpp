// The caller k8 over the real menu: an entry chosen in a headless k8menu is run through
// K8TEMP.BAT and the menu comes back, until it is quit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace {

class K8Cycle : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = test_support::make_temp_dir("/tmp/k8cycleXXXXXX");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { ASSERT_TRUE(test_support::remove_tree(dir)); }
    void write_menu(const std::string& utf8) { test_support::write_cp932_crlf(dir + "/K8MENU.DAT", utf8); }
    std::string read(const std::string& name) { return test_support::read_file(dir + "/" + name); }
    std::string more_drives;  // ";D=..." after drive C
    std::string start_in;     // a folder below dir that k8 is started in
    // Runs k8 in the folder with the given keys for the first menu; returns its exit code.
    // A run that never ends (a batch that starts the menu again and again) is stopped.
    int run_k8(const std::string& keys, const std::string& args = "") {
        std::string cmd = "cd '" + dir + "/" + start_in + "' && env -u COMSPEC K8_DISPLAY=headless K8_DRIVES='C=" + dir +
                          more_drives + "' " + (keys.empty() ? "K8_KEYS_FILE='" + dir + "/keys.txt'" : "K8_KEYS='" + keys + "'") + " PATH='" K8_BINARY_DIR ":/usr/bin:/bin' timeout 60 " K8_BINARY_DIR
                          "/k8 " + args + " >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(K8Cycle, AnEntryRunsAndTheMenuComesBackUntilItIsQuit) {
    // The entry leaves a mark and gives the next menu the keys that quit it.
    write_menu("t;Tools\ns;Mark\nsh -c \"echo ran >> marks.txt\"\nSET K8_KEYS=ESC Y\n");
    EXPECT_EQ(run_k8("RETURN RETURN"), 0) << read("err.txt");
    EXPECT_EQ(read("marks.txt"), "ran\n");
    EXPECT_EQ(read("K8TEMP.BAT"), "") << "the menu deletes the batch file it ran";
}

TEST_F(K8Cycle, TheBatchFileIsFoundInTheWorkDirectoryOfTheMenuNamedByOptions) {
    ASSERT_EQ(system(("mkdir -p '" + dir + "/WORK'").c_str()), 0);
    write_menu("A;C:\\WORK\\\nt;Tools\ns;Mark\nsh -c \"echo ran >> marks.txt\"\nSET K8_KEYS=ESC Y\n");
    ASSERT_EQ(rename((dir + "/K8MENU.DAT").c_str(), (dir + "/OTHER.DAT").c_str()), 0);
    setenv("VUVIR", "-fother.dat", 1);
    int code = run_k8("RETURN RETURN");
    unsetenv("VUVIR");
    EXPECT_EQ(code, 0) << read("err.txt");
    EXPECT_EQ(read("marks.txt"), "ran\n");
}

TEST_F(K8Cycle, TheOptionsOfK8ReachTheMenuAndTheBatchFile) {
    // -Q quits at ESC without asking: the menu got both options, k8 the work directory.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/WORK'").c_str()), 0);
    write_menu("A;C:\\WORK\\\nt;Tools\ns;Mark\nsh -c \"echo ran >> marks.txt\"\nSET K8_KEYS=ESC\n");
    ASSERT_EQ(rename((dir + "/K8MENU.DAT").c_str(), (dir + "/OTHER.DAT").c_str()), 0);
    EXPECT_EQ(run_k8("RETURN RETURN", "-Fother.dat -QON"), 0) << read("err.txt");
    EXPECT_EQ(read("marks.txt"), "ran\n");
}

TEST_F(K8Cycle, WhatAnEntryStartsWith) {
    // k8's folder first on PATH once, the shell as COMSPEC when none is set, errorlevel 0.
    write_menu("t;Tools\ns;Env\nIF ERRORLEVEL 1 ECHO not cleared>env.txt\n"
               "sh -c \"echo $PATH $COMSPEC >> env.txt\"\nSET K8_KEYS=ESC Y\n");
    EXPECT_EQ(run_k8("RETURN RETURN"), 0) << read("err.txt");
    EXPECT_EQ(read("env.txt"), K8_BINARY_DIR ":/usr/bin:/bin /bin/sh\n");
}

TEST_F(K8Cycle, UnderItsSessionAWorkFolderOthersCanWriteHoldsNoWorkFile) {
    // The batch file lives in the session's own folder: the shared folder never sees it.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/SHARED'").c_str()), 0);
    ASSERT_EQ(chmod((dir + "/SHARED").c_str(), 0777), 0);
    write_menu("A;C:\\SHARED\\\nt;Tools\ns;Mark\nsh -c \"ls SHARED >> marks.txt; echo ran >> marks.txt\"\nSET K8_KEYS=ESC Y\n");
    EXPECT_EQ(run_k8("RETURN RETURN"), 0) << read("err.txt");
    EXPECT_EQ(read("marks.txt"), "ran\n");
}

// k8 copied beside a stand-in menu program that ends with the code it is given.
TEST_F(K8Cycle, TheMenusExitCodeDecidesWhatK8Does) {
    ASSERT_EQ(system(("mkdir -p '" + dir + "/bin' && cp " K8_BINARY_DIR "/k8 '" + dir + "/bin/'").c_str()), 0);
    test_support::write_file(dir + "/bin/k8menu", "#!/bin/sh\nexit $MENU_CODE\n");
    ASSERT_EQ(chmod((dir + "/bin/k8menu").c_str(), 0755), 0);
    const struct {
        const char* menu;
        const char* code;
        int k8_code;
        const char* err;
    } cases[] = {
        {"t;Top\n", "1", 0, ""},
        {"t;Top\n", "7", 7, ""},
        {"A;Z:\\\nt;Top\n", "99", 2, "k8: the batch file Z:\\K8TEMP.BAT is on no drive\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        write_menu(c.menu);
        std::string cmd = "cd '" + dir + "' && env -u COMSPEC MENU_CODE=" + c.code + " K8_DRIVES='C=" + dir +
                          "' PATH=/usr/bin:/bin '" + dir + "/bin/k8' >out.txt 2>err.txt";
        int status = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.k8_code);
        EXPECT_EQ(read("err.txt"), c.err);
    }
}

TEST_F(K8Cycle, TheFinderBatchRunsTheFoundCommand) {
    // CTRL+f10 asks for a command; the real rokan finds TOOLX.BAT and the batch runs it.
    // A batch file started from a batch file does not return, so the menu is not
    // started again after it.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/BIN'").c_str()), 0);
    {
        std::ofstream(dir + "/BIN/TOOLX.BAT", std::ios::binary)
            << "sh -c \"echo found >> found.txt\"\r\n";
    }
    write_menu("A;C:\\\nt;Tools\ns;Nothing\n");
    EXPECT_EQ(run_k8("C-F10 \"toolx\" RETURN"), 0) << read("err.txt") << read("out.txt");
    EXPECT_EQ(read("found.txt"), "found\n");
}

// A menu without a work directory: the finder batch says "set WORK=" and runs
// "$$RKAN$$", which is looked for in the folder k8 was started in, so rokan writes its
// work files there, at the drive's root and below it alike. The found program gets the
// typed words as the shell reads them once, and the menu comes back once.
TEST_F(K8Cycle, TheFinderWorksInAMenuWithoutAWorkDirectory) {
    ASSERT_EQ(system(("mkdir -p '" + dir + "/SUB/BIN'").c_str()), 0);
    const std::string quit = "echo ESC Y > '" + dir + "/keys.txt'";
    test_support::write_file(dir + "/SUB/BIN/foo",
                             "#!/bin/sh\nprintf '[%s]' \"$@\" >> '" + dir + "/args.txt'; echo >> '" + dir + "/args.txt'\n" + quit + "\n");
    ASSERT_EQ(chmod((dir + "/SUB/BIN/foo").c_str(), 0755), 0);
    setenv("PAGER", ("sh -c 'cat >> " + dir + "/args.txt; " + quit + "'").c_str(), 1);
    const struct {
        const char* start_in;
        const char* settings;  // lines before the menu's items
        std::string args;      // what the program (or the list's pager) got
    } cases[] = {
        {"", "", "[arg1][a  b]\n"},
        {"SUB", "", "[arg1][a  b]\n"},
        {"SUB/BIN", "", "[arg1][a  b]\n"},
        {"SUB", "Z;-CAP\n", "C:\\SUB\\BIN\\FOO arg1 'a  b' \nK8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("in /") + c.start_in + " " + c.settings);
        start_in = c.start_in;
        write_menu(std::string(c.settings) + "t;Tools\ns;Nothing\n");
        if (*c.start_in) std::rename((dir + "/K8MENU.DAT").c_str(), (dir + "/" + c.start_in + "/K8MENU.DAT").c_str());
        std::remove((dir + "/args.txt").c_str());
        std::ofstream(dir + "/keys.txt") << "C-F10 \"foo arg1 'a  b'\" RETURN";
        // 0: the menu came back and was quit with the keys the program left for it.
        EXPECT_EQ(run_k8(""), 0) << read("err.txt");
        EXPECT_EQ(read("args.txt"), c.args);
        EXPECT_EQ(read("err.txt").find("RKAN"), std::string::npos) << read("err.txt");
        if (*c.start_in) std::remove((dir + "/" + c.start_in + "/K8MENU.DAT").c_str());
    }
    unsetenv("PAGER");
}

TEST_F(K8Cycle, TextTypedAtTheFinderPromptIsEvaluatedOnce) {
    // The found program records its arguments and gives the next menu the keys that
    // quit it. The shell reads the typed text once: its quoting holds, and what it
    // quotes is not run.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/BIN'").c_str()), 0);
    test_support::write_file(dir + "/BIN/rec.exe",
                             "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > args.txt\necho ESC Y > keys.txt\n");
    ASSERT_EQ(chmod((dir + "/BIN/rec.exe").c_str(), 0755), 0);
    std::ofstream(dir + "/keys.txt") << "C-F10 \"rec '$(touch X)' 'a b'  C:\\BIN\\\" RETURN";
    write_menu("A;C:\\\nt;Tools\ns;Nothing\n");
    EXPECT_EQ(run_k8(""), 0) << read("err.txt") << read("out.txt");
    EXPECT_EQ(read("args.txt"), "[$(touch X)]\n[a b]\n[" + dir + "/BIN/]\n");
    EXPECT_FALSE(std::ifstream(dir + "/X").good()) << "the quoted command ran";
}

// What a program receives from text typed at a #; prompt and at the finder prompt: the
// batch file that runs it expands % once (its values as data: the DOS PATH's ";" runs
// nothing), and the shell reads the rest once: ";;" is no comment, quoted blanks stay.
TEST_F(K8Cycle, TypedTextReachesTheProgramAsTheShellReadsItOnce) {
    ASSERT_EQ(system(("mkdir -p '" + dir + "/BIN'").c_str()), 0);
    test_support::write_file(dir + "/BIN/rec.exe", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > args.txt\necho ESC Y > keys.txt\n");
    ASSERT_EQ(chmod((dir + "/BIN/rec.exe").c_str(), 0755), 0);
    write_menu("A;C:\\\nt;Tools\ns;Record\nC:\\BIN\\REC.EXE #; ;; the comment\n");
    setenv("K8TEST_VALUE", "v;$(touch X) `touch X` C:\\BIN", 1);
    setenv("K8TEST_FOLDERS", "C:\\BIN;C:\\", 1);  // a list of DOS folders, as PATH is
    // With "rec " before it at the finder prompt, 76 bytes: the most the prompt takes.
    const std::string longest = "'" + std::string(67, 'x') + "  y'";
    const struct {
        std::string typed;
        std::string args;
    } cases[] = {
        {"%K8TEST_FOLDERS%", "[" + dir + "/BIN;" + dir + "/]\n"},
        {"%K8TEST_VALUE% 'c  d'", "[v;$(touch]\n[X)]\n[`touch]\n[X`]\n[" + dir + "/BIN]\n[c  d]\n"},
        {"%% %%K8TEST_VALUE%% %K8TEST_NONE%x 50%", "[%]\n[%K8TEST_VALUE%]\n[x]\n[50]\n"},
        {"'a;;b' a';;'b", "[a;;b]\n[a;;b]\n"},
        {"$HOME '$HOME'", "[" + dir + "]\n[$HOME]\n"},
        {longest, "[" + std::string(67, 'x') + "  y]\n"},
    };
    const char* home = getenv("HOME");
    const std::string saved_home = home ? home : "";
    setenv("HOME", dir.c_str(), 1);
    for (const auto& c : cases) {
        for (bool finder : {false, true}) {
            SCOPED_TRACE(c.typed + (finder ? " (finder)" : " (#;)"));
            std::remove((dir + "/args.txt").c_str());
            std::ofstream(dir + "/keys.txt") << (finder ? "C-F10 \"rec " : "RETURN RETURN \"") + c.typed + "\" RETURN";
            EXPECT_EQ(run_k8(""), 0) << read("err.txt") << read("out.txt");
            EXPECT_EQ(read("args.txt"), c.args);
            EXPECT_FALSE(std::ifstream(dir + "/X").good()) << "a value ran";
        }
    }
    unsetenv("K8TEST_VALUE");
    unsetenv("K8TEST_FOLDERS");
    if (home) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
}

// sorago in a menu line gets its words from the shell, which reads the line once, and
// hands them on as they are: nothing of them is evaluated again.
TEST_F(K8Cycle, SoragoFromABatchLineRunsTheWordsItWasGiven) {
    ASSERT_EQ(system(("mkdir -p '" + dir + "/BIN'").c_str()), 0);
    test_support::write_file(dir + "/BIN/rec.exe", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > args.txt\necho ESC Y > keys.txt\n");
    ASSERT_EQ(chmod((dir + "/BIN/rec.exe").c_str(), 0755), 0);
    write_menu("A;C:\\\nt;Tools\ns;Room\nSORAGO -S -R C:\\BIN\\REC.EXE '$(touch X)' 'a  b' '' #;\n");
    std::ofstream(dir + "/keys.txt") << "RETURN RETURN \"'`touch X`' `echo e` C:\\BIN\" RETURN";
    EXPECT_EQ(run_k8(""), 0) << read("err.txt") << read("out.txt");
    EXPECT_EQ(read("args.txt"), "[$(touch X)]\n[a  b]\n[]\n[`touch X`]\n[e]\n[" + dir + "/BIN]\n");
    EXPECT_FALSE(std::ifstream(dir + "/X").good()) << "a word was evaluated again";
}

TEST_F(K8Cycle, TheEditorGetsTheHostPathOfTheMenuFile) {
    // E hands the editor of the Q; line the menu data file in the work directory of A;,
    // here on drive D, whose folder has a blank in its name.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/d drive/sub'").c_str()), 0);
    test_support::write_file(dir + "/ed", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > args.txt\necho ESC Y > keys.txt\n");
    ASSERT_EQ(chmod((dir + "/ed").c_str(), 0755), 0);
    std::ofstream(dir + "/keys.txt") << "E";
    write_menu("A;D:\\SUB\\\nQ;" + dir + "/ed\nt;Tools\ns;Nothing\n");
    more_drives = ";D=" + dir + "/d drive";
    EXPECT_EQ(run_k8("", ""), 0) << read("err.txt");
    EXPECT_EQ(read("args.txt"), "[" + dir + "/d drive/sub/K8MENU.DAT]\n");
}

// A menu named by its host path with -F (which k8menu upper-cases): k8menu finds it in
// its dot folder, and E gives the editor that file.
TEST_F(K8Cycle, AMenuNamedByItsHostPathOpensInTheEditor) {
    ASSERT_EQ(system(("mkdir -p '" + dir + "/.config/k8menu'").c_str()), 0);
    test_support::write_file(dir + "/ed", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > args.txt\necho ESC Y > keys.txt\n");
    ASSERT_EQ(chmod((dir + "/ed").c_str(), 0755), 0);
    std::ofstream(dir + "/keys.txt") << "E";
    test_support::write_cp932_crlf(dir + "/.config/k8menu/K8MENU.DAT", "Q;" + dir + "/ed\nt;Tools\ns;Nothing\n");
    // Drive C is dir: the path from its root is the one a user types from "/".
    EXPECT_EQ(run_k8("", "-F/.config/k8menu/K8MENU.DAT"), 0) << read("err.txt");
    EXPECT_EQ(read("args.txt"), "[" + dir + "/.config/k8menu/K8MENU.DAT]\n");
}

TEST_F(K8Cycle, TypeShowsAShiftJisFileInTheLocalesCodeset) {
    test_support::write_cp932_crlf(dir + "/NOTE.TXT", "日本語の行\n");
    write_menu("t;Tools\ns;Show\n@TYPE NOTE.TXT\nSET K8_KEYS=ESC Y\n");
    const char* old = getenv("LC_ALL");
    const std::string saved = old ? old : "";
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        setenv("LC_ALL", locale, 1);
        int code = run_k8("RETURN RETURN");
        if (old) setenv("LC_ALL", saved.c_str(), 1);
        else unsetenv("LC_ALL");
        EXPECT_EQ(code, 0) << read("err.txt");
        std::string expected = std::string(locale) == "C" ? test_support::to_cp932("日本語の行") : "日本語の行";
        EXPECT_NE(read("out.txt").find(expected + "\r\n"), std::string::npos) << read("out.txt");
    }
}

TEST_F(K8Cycle, TheFinderListIsShownWithThePagerWhenThereIsNoCap) {
    // The pager keeps the list and gives the next menu the keys that quit it.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/BIN' '" + dir + "/USR'").c_str()), 0);
    std::ofstream(dir + "/BIN/TOOLX.BAT") << "";
    std::ofstream(dir + "/USR/TOOLX.COM") << "";
    std::ofstream(dir + "/keys.txt") << "C-F10 \"toolx\" RETURN";
    write_menu("A;C:\\\nZ;-CAP\nt;Tools\ns;Nothing\n");
    setenv("PAGER", "sh -c 'cat > listed.txt; echo ESC Y > keys.txt'", 1);
    int code = run_k8("", "");
    unsetenv("PAGER");
    EXPECT_EQ(code, 0) << read("err.txt");
    EXPECT_EQ(read("listed.txt"), "C:\\USR\\toolx.COM \nK8\nC:\\BIN\\toolx.BAT \nK8\n");
    EXPECT_EQ(read("$$RKAN$$.CAP"), "") << "the finder batch deletes the list";
}

TEST_F(K8Cycle, HelpAndVersionNeedNoMenu) {
    EXPECT_EQ(run_k8("", "--version"), 0);
    EXPECT_NE(read("out.txt").find("k8 "), std::string::npos);
    EXPECT_EQ(run_k8("", "--help"), 0);
    EXPECT_NE(read("out.txt").find("usage: k8"), std::string::npos);
}

}  // namespace
