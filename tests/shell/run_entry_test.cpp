// The temporary batch file of each way of running something, byte for byte (CR LF,
// Shift-JIS), written in-process and checked after the program has ended with 99; the
// prompts cancelled, the batch file that cannot be made or written, and the tool
// commands run through the interpreter.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "shell/run_entry.h"
#include "shell/startup.h"
#include "ui/settings.h"
#include "shell_support.h"

using namespace k8test;
namespace fs = std::filesystem;

namespace {

const std::string RETURN_LINES = "C:\r\nCD \\WORK\r\nK8\r\n";

// What the child of a death test checks on the screen when it ends waiting for a key
// that the script does not have (a message box, a pause prompt).
std::string awaited_text;
void report_awaited_text() {
    bool found = false;
    for (int row = 1; row <= 25 && !found; ++row) found = screen_text(1, row, 80).find(awaited_text) != std::string::npos;
    _exit(found ? 42 : 43);
}

// What the child of a death test reports when it ends with 99: whether the screen
// had been handed back to the console first.
void report_console_restored() {
    _exit(machine().con_fkey_line == 1 && machine().cursor_shown == 1 ? 42 : 43);
}

void type(const std::string& utf8) {
    for (uint16_t key : text_keys(utf8)) key_buffer_push(key);
}
void press_return() { key_buffer_push(0x1C0D); }
void press_esc() { key_buffer_push(0x001B); }

class RunEntry : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        work_dir = dos_path(dir) + "\\";
        start_shell();
    }
    void TearDown() override {
        dos_fail_nth(DOS_FAULT_WRITE, 0);
        dos_fail_nth(DOS_FAULT_CLOSE, 0);
        free_menu_data();
        restore_screen();
        remove_tree(dir);
    }
    // The menu data file with an A line naming the fixture directory (or the given
    // line) in front, loaded as the shell loads it; the sub-menu of the first top item.
    void load(const std::vector<std::string>& body, bool final_line_end = true,
              const std::string& a_line = "") {
        std::vector<std::string> lines = {a_line.empty() ? "A;" + work_dir : a_line};
        lines.insert(lines.end(), body.begin(), body.end());
        load_menu_file(dir, lines, final_line_end);
    }
    std::string batch() { return read_file(dir + "/K8TEMP.BAT"); }
    bool batch_exists() { return fs::exists(fs::symlink_status(dir + "/K8TEMP.BAT")); }
    // Nothing but the menu data file (and what the test put there) is left in the directory.
    int files_in_dir() {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().filename() != "K8MENU.DAT";
        return n;
    }
    std::string dir, work_dir;
};

// The statement runs in a child process that ends with 99; the keys it took are still
// waiting in this one and are dropped.
#define EXPECT_RUNS(statement)                                                          \
    do {                                                                                \
        EXPECT_EXIT(statement, ::testing::ExitedWithCode(EXIT_RUN_BATCH), "");          \
        machine().key_count = 0;                                                        \
    } while (0)

// The statement ends up waiting for a key with the text on the screen.
#define EXPECT_WAITS_SHOWING(statement, utf8)                                           \
    do {                                                                                \
        awaited_text = utf8_to_sjis(utf8);                                              \
        EXPECT_EXIT(                                                                    \
            {                                                                           \
                std::atexit(report_awaited_text);                                       \
                statement;                                                              \
            },                                                                          \
            ::testing::ExitedWithCode(42), "waiting for a key");                        \
        machine().key_count = 0;                                                        \
    } while (0)

struct EntryCase {
    const char* name;
    std::vector<std::string> commands;  // the lines after "s;ITEM"
    std::vector<std::string> typed;     // one parameter per prompt
    std::string expected;               // batch text before the return lines (UTF-8)
    bool final_line_end = true;
};

TEST_F(RunEntry, SubMenuItemsWriteTheirCommandLinesThenTheReturnLines) {
    const EntryCase cases[] = {
        {"parameter", {"CD \\WP", "WP #;"}, {"LETTER.DOC"}, "CD \\WP\r\nWP LETTER.DOC\r\n"},
        // A line beginning with "#;" would be a marker line; one blank in front keeps it a command.
        {"placeholder and comment", {" #; ;;the typed command"}, {"DIR"}, " DIR \r\n"},
        {"placeholder only in the comment", {"ECHO HI ;; #;"}, {"X"}, "ECHO HI \r\n"},
        {"second placeholder stays", {"COPY #; #;"}, {"A"}, "COPY A #;\r\n"},
        {"double-byte parameter", {"TYPE #;"}, {"文書.TXT"}, "TYPE 文書.TXT\r\n"},
        {"empty parameter", {"DIR #;"}, {""}, "DIR \r\n"},
        {"block ended by ;;", {"ECHO 1", ";; note", "ECHO 2"}, {}, "ECHO 1\r\n"},
        {"not ended by /*", {"ECHO 1", "/* note", "ECHO 2"}, {}, "ECHO 1\r\nECHO 2\r\n"},
        {"next item at once", {"s;OTHER", "ECHO 2"}, {}, ""},
        {"last line without line end", {"ECHO 表"}, {}, "ECHO 表", false},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> body = {"t;TOP", "s;ITEM"};
        body.insert(body.end(), c.commands.begin(), c.commands.end());
        load(body, c.final_line_end);
        for (const std::string& t : c.typed) {
            type(t);
            press_return();
        }
        EXPECT_RUNS(run_entry(0, ENTRY_SUB_ITEM));
        EXPECT_EQ(batch(), utf8_to_sjis(c.expected) + RETURN_LINES);
        free_menu_data();
    }
}

TEST_F(RunEntry, CancellingTheSecondPromptRunsNothingAndTheNextChoiceAsksAgain) {
    load({"t;TOP", "s;TWO", "ECHO #;", "ECHO #;"});
    type("A");
    press_return();
    press_esc();
    run_entry(0, ENTRY_SUB_ITEM);  // returns: nothing to run
    EXPECT_EQ(machine().key_count, 0);
    EXPECT_FALSE(batch_exists());
    EXPECT_EQ(files_in_dir(), 0);
    type("B");
    press_return();
    type("C");
    press_return();
    EXPECT_RUNS(run_entry(0, ENTRY_SUB_ITEM));
    EXPECT_EQ(batch(), "ECHO B\r\nECHO C\r\n" + RETURN_LINES);
}

TEST_F(RunEntry, FunctionKeyEntries) {
    load({"k;Dir", "DIR /W", "CLS", "k;Two", "t;TOP", "s;ITEM", "ECHO 1", "ECHO 2"});
    EXPECT_RUNS(run_entry(0, ENTRY_FUNCTION_KEY));
    EXPECT_EQ(batch(), "DIR /W\r\nCLS\r\n" + RETURN_LINES);
    // The program ends with the console as it found it.
    EXPECT_EXIT(
        {
            std::atexit(report_console_restored);
            run_entry(0, ENTRY_FUNCTION_KEY);
        },
        ::testing::ExitedWithCode(42), "");
    // A key with no k line in the file has no command lines.
    EXPECT_RUNS(run_entry(7, ENTRY_FUNCTION_KEY));
    EXPECT_EQ(batch(), RETURN_LINES);
    // The file's very first line is a k line like any other.
    free_menu_data();
    load({"ECHO FIRST", "t;TOP"}, true, "k;First");
    copy_text(shell_settings.batch_path, sizeof shell_settings.batch_path, (work_dir + "K8TEMP.BAT").c_str());
    EXPECT_RUNS(run_entry(0, ENTRY_FUNCTION_KEY));
    EXPECT_EQ(batch(), "ECHO FIRST\r\n" + RETURN_LINES);
}

TEST_F(RunEntry, EditorAndFileTool) {
    struct Case {
        const char* tool_line;
        int open_menu_file;
        const char* menu_file;  // as the shell names it
        std::string first_line;
        int alternate = 0;
    } cases[] = {
        {"Q;MIFES", 1, "K8MENU.DAT", "MIFES " + work_dir + "K8MENU.DAT+42"},
        {"Q;mifes -x ;;", 1, "C:\\X\\M.DAT", "mifes -x  C:\\X\\M.DAT+42"},
        {"Q;VI ;; not MIFES", 1, "M.DAT", "VI  " + work_dir + "M.DAT+42"},
        {"Q;VI", 1, "SUB\\M.DAT", "VI SUB\\M.DAT"},
        {"Q;VI", 1, "表.DAT", "VI " + work_dir + "表.DAT"},  // 表 ends in 5Ch
        {"Q;VI ;; editor", 0, "K8MENU.DAT", "VI "},
        {"e;VI", 1, "K8MENU.DAT", "VI " + work_dir + "K8MENU.DAT", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool_line);
        // The item's line is line 42 of the file: the A line, the tool line, 38 comment
        // lines and the top item come before it.
        std::vector<std::string> body(38, "/* padding */");
        body.insert(body.begin(), c.tool_line);
        body.push_back("t;TOP");
        body.push_back("s;ITEM");
        body.push_back("ECHO");
        load(body);
        shell_settings.alternate_markers = static_cast<int16_t>(c.alternate);
        copy_text(shell_settings.menu_file, sizeof shell_settings.menu_file, utf8_to_sjis(c.menu_file).c_str());
        const int line = menu_lines[sub_items[0].line_index].line_number;
        ASSERT_EQ(line, 42);
        EXPECT_RUNS(launch_editor(line, c.open_menu_file));
        EXPECT_EQ(batch(), utf8_to_sjis(c.first_line) + "\r\n" + RETURN_LINES);
        free_menu_data();
    }
    // An editor line as the file's very first line is found like any other.
    load({"t;TOP"}, true, "Q;MYEDIT");
    shell_settings.alternate_markers = 0;
    copy_text(shell_settings.batch_path, sizeof shell_settings.batch_path, (work_dir + "K8TEMP.BAT").c_str());
    EXPECT_RUNS(launch_editor(1, 0));
    EXPECT_EQ(batch(), "MYEDIT\r\n" + RETURN_LINES);
    free_menu_data();
    // A menu file name ending in a lone first byte has no directory in it, whatever
    // the field holds after its end.
    load({"Q;VI", "t;TOP"});
    shell_settings.alternate_markers = 0;
    std::memcpy(shell_settings.menu_file, "M\x8A\0\\", 5);
    EXPECT_RUNS(launch_editor(1, 1));
    EXPECT_EQ(batch(), "VI " + work_dir + "M\x8A\r\n" + RETURN_LINES);
    free_menu_data();
    load({"R;FD /S ;; file tool", "f;FILER", "Q;VI", "t;TOP"});
    shell_settings.alternate_markers = 0;
    EXPECT_RUNS(launch_file_tool());
    EXPECT_EQ(batch(), "FD /S \r\n" + RETURN_LINES);
    shell_settings.alternate_markers = 1;
    EXPECT_RUNS(launch_file_tool());
    EXPECT_EQ(batch(), "FILER\r\n" + RETURN_LINES);
}

TEST_F(RunEntry, NoFileToolLineRunsNothing) {
    load({"t;TOP", "s;ITEM", "ECHO"});
    launch_file_tool();
    EXPECT_FALSE(batch_exists());
    EXPECT_EQ(files_in_dir(), 0);
}

// Without a Q line, or with one that names no command, E opens the user's editor on
// the file the menu was read from, by its absolute DOS path (k8 gives the host path).
TEST_F(RunEntry, UserEditorWithoutAnEditorLine) {
    struct Case {
        const char* visual;  // nullptr: unset
        const char* editor;
        const char* tool_line;
        int open_menu_file;
        const char* command;
    } cases[] = {
        {"nano -w", "emacs", nullptr, 1, "nano -w"},
        {"", "emacs", nullptr, 1, "emacs"},
        {nullptr, "emacs -nw", "Q;", 1, "emacs -nw"},
        {nullptr, nullptr, "Q; ;; no editor named", 1, "vi"},
        {nullptr, nullptr, nullptr, 0, "vi"},  // CTRL+f1: the editor alone
        {"ed", nullptr, "e;", 0, "ed"},
        {nullptr, "e", nullptr, 0, "e"},  // a one-letter name is no empty one
        {"v", "emacs", nullptr, 0, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        c.visual ? setenv("VISUAL", c.visual, 1) : unsetenv("VISUAL");
        c.editor ? setenv("EDITOR", c.editor, 1) : unsetenv("EDITOR");
        std::vector<std::string> body = {"t;TOP", "s;ITEM"};
        if (c.tool_line) body.insert(body.begin(), c.tool_line);
        load(body);
        // The shell names the file relative to the current directory, as on its command line.
        shell_settings.alternate_markers = c.tool_line && c.tool_line[0] == 'e' ? 1 : 0;
        const std::string expected = c.command + (c.open_menu_file ? " " + work_dir + "K8MENU.DAT" : std::string());
        EXPECT_RUNS(launch_editor(7, c.open_menu_file));
        EXPECT_EQ(batch(), expected + "\r\n" + RETURN_LINES);
        free_menu_data();
    }
    unsetenv("VISUAL");
    unsetenv("EDITOR");
}

TEST_F(RunEntry, TheEditorGetsTheAbsolutePathOfARelativelyNamedMenuFile) {
    unsetenv("VISUAL");
    setenv("EDITOR", "vi", 1);
    load({"t;TOP"});
    char cwd[DOS_MAX_PATH];
    ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
    ASSERT_EQ(dos_chdir(work_dir.c_str()), 0);
    char here[DOS_MAX_PATH];
    ASSERT_EQ(dos_get_cwd(0, here, sizeof here), 0);
    copy_text(shell_settings.menu_file, sizeof shell_settings.menu_file, "k8menu.dat");
    ASSERT_EQ(read_menu_lines(), MENU_READ_OK);
    ASSERT_EQ(dos_chdir((std::string("C:\\") + cwd).c_str()), 0);
    EXPECT_RUNS(launch_editor(1, 1));
    EXPECT_EQ(batch(), std::string("vi C:\\") + here + "\\k8menu.dat\r\n" + RETURN_LINES);
    unsetenv("EDITOR");
}

const char* const FINDER_TAIL =
    "if  errorlevel 77 goto EXCUTE\r\nif  errorlevel 55 goto CAP\r\nif  errorlevel 1  goto END\r\n\r\n"
    ":EXCUTE\r\n%WORK%$$RKAN$$ >NUL\r\n:CAP\r\nCAP -dE %WORK%$$RKAN$$.CAP\r\ndel %WORK%$$RKAN$$.CAP\r\n"
    "goto END\r\n:END\r\nK8\r\n";

TEST_F(RunEntry, FinderBatch) {
    load({"Z;-a", "t;TOP"});
    type("LS 漢");
    press_return();
    EXPECT_RUNS(launch_finder());
    EXPECT_EQ(batch(), "set WORK=" + work_dir + "\r\nset RKAN_ENV= -w%WORK%\r\nROKAN -K8 -a " + utf8_to_sjis("LS 漢") +
                           "\r\n" + FINDER_TAIL);
    press_esc();
    fs::remove(dir + "/K8TEMP.BAT");
    launch_finder();
    EXPECT_FALSE(batch_exists());
}

TEST_F(RunEntry, EmptyWorkDirectoryMeansTheCurrentDirectory) {
    load({"t;TOP", "s;ITEM", "ECHO"}, true, "/* no work directory */");
    ASSERT_STREQ(shell_settings.batch_path, "K8TEMP.BAT");
    type("CMD");
    press_return();
    EXPECT_RUNS({
        dos_chdir(dos_path(dir).c_str());
        launch_finder();
    });
    EXPECT_EQ(batch(), "set WORK=\r\nset RKAN_ENV= -w%WORK%\r\nROKAN -K8  CMD\r\n" + std::string(FINDER_TAIL));
}

TEST_F(RunEntry, BatchFileThatCannotBeMadeShowsTheMessageAndTheShellStays) {
    const char* const PLAIN = "コマンド実行用のバッチファイルが作成できません。";
    struct Case {
        const char* name;
        int joke;
        bool finder;
        const char* message;
        bool editor = false;  // the user's editor, for want of an editor line
    } cases[] = {
        {"entry", 0, false, PLAIN},
        {"user editor", 0, false, PLAIN, true},
        {"entry, joke", 1, false, "コマンド実行用のバッチファイルができんではないか！"},
        {"finder", 0, true, PLAIN},
        {"finder, joke", 1, true, "コマンド実行用のバッチファイルが作成できん！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({"t;TOP", "s;ITEM", "ECHO"}, true, "A;" + work_dir + "NODIR\\");
        shell_settings.joke_mode = static_cast<int16_t>(c.joke);
        for (int pass = 0; pass < 2; ++pass) {
            if (c.finder) {
                type("LS");
                press_return();
            }
            auto act = [&] {
                if (c.finder)
                    launch_finder();
                else if (c.editor)
                    launch_editor(1, 1);
                else
                    run_entry(0, ENTRY_SUB_ITEM);
            };
            if (pass == 0) {
                EXPECT_WAITS_SHOWING(act(), c.message);
                continue;
            }
            press_return();  // the message's key; then back to the menu
            press_return();  // not taken: the message shows once
            act();
            EXPECT_EQ(machine().key_count, 1);
            machine().key_count = 0;
        }
        free_menu_data();
    }
}

TEST_F(RunEntry, WriteErrorLeavesNoBatchFileAndTheShellStays) {
    for (DosFault fault : {DOS_FAULT_WRITE, DOS_FAULT_CLOSE}) {
        SCOPED_TRACE(fault);
        const int nth = fault == DOS_FAULT_WRITE ? 2 : 1;
        load({"t;TOP", "s;ITEM", "ECHO 1", "ECHO 2"});
        EXPECT_WAITS_SHOWING(
            {
                dos_fail_nth(fault, nth);
                run_entry(0, ENTRY_SUB_ITEM);
            },
            "コマンド実行用のバッチファイルが作成できません。");
        press_return();
        dos_fail_nth(fault, nth);
        run_entry(0, ENTRY_SUB_ITEM);
        dos_fail_nth(fault, 0);
        EXPECT_EQ(machine().key_count, 0);
        EXPECT_FALSE(batch_exists());
        EXPECT_EQ(files_in_dir(), 0);
        free_menu_data();
    }
}

TEST_F(RunEntry, LinkAtTheBatchNameIsReplacedNotFollowed) {
    load({"t;TOP", "s;ITEM", "ECHO MINE"});
    write_file(dir + "/VICTIM", "keep");
    chmod((dir + "/VICTIM").c_str(), 0666);
    fs::create_symlink(dir + "/VICTIM", dir + "/K8TEMP.BAT");
    EXPECT_RUNS(run_entry(0, ENTRY_SUB_ITEM));
    EXPECT_EQ(read_file(dir + "/VICTIM"), "keep");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/K8TEMP.BAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(batch(), "ECHO MINE\r\n" + RETURN_LINES);
}

TEST(SubstituteParameter, LimitOfTheLine) {
    struct Case {
        std::string line, text, expected;
        int replaced;
    } cases[] = {
        {"WP #; END\n", "A.DOC", "WP A.DOC END\n", 1},
        {"NONE\n", "X", "NONE\n", 0},
        {std::string(200, 'a') + "#;", std::string(56, 'b'), std::string(200, 'a') + std::string(56, 'b'), 1},
        {std::string(200, 'a') + "#;", std::string(57, 'b'), std::string(200, 'a') + "#;", 0},
    };
    for (const Case& c : cases) {
        char line[MAX_SUBSTITUTED_LINE + 1];
        copy_text(line, sizeof line, c.line.c_str());
        EXPECT_EQ(substitute_parameter(line, sizeof line, "#;", c.text.c_str()), c.replaced) << c.line;
        EXPECT_EQ(std::string(line), c.expected);
    }
    // A result that fits the limit but not the buffer also leaves the line.
    char small[8] = "A #; B";
    EXPECT_EQ(substitute_parameter(small, sizeof small, "#;", "LONG"), 0);
    EXPECT_STREQ(small, "A #; B");
}

TEST_F(RunEntry, ToolCommandsRunThroughTheInterpreter) {
    const std::string out = dir + "/OUT.TXT";
    const char* old = getenv("COMSPEC");
    const std::string saved = old ? old : "";
    setenv("COMSPEC", "/bin/sh", 1);
    const std::string command = "echo ran > " + out;
    shell_settings.pause_mode = 0;
    copy_text(shell_settings.header_text, sizeof shell_settings.header_text, "HEADER");
    run_tool_command(command.c_str());
    EXPECT_EQ(read_file(out), "ran\n");
    // The main screen is back when the command has run.
    EXPECT_EQ(screen_text(16, 1, 6), "HEADER");
    // An interpreter set to nothing runs nothing; the pause prompt then shows on the
    // shell's screen, which no command has taken.
    fs::remove(out);
    setenv("COMSPEC", "", 1);
    EXPECT_WAITS_SHOWING(
        {
            shell_settings.pause_mode = 1;
            run_tool_command(command.c_str());
        },
        "*** HIT ANY KEY !! ***");
    EXPECT_FALSE(fs::exists(out));
    if (old) setenv("COMSPEC", saved.c_str(), 1);
    else unsetenv("COMSPEC");
}

}  // namespace
