#include "shell/run_entry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "shell/menu_data.h"
#include "shell/menu_screens.h"
#include "shell/startup.h"
#include "ui/prompt.h"
#include "ui/services.h"
#include "ui/settings.h"

namespace {

constexpr TextColour ERROR_COLOUR = 2;
constexpr const char* PLACEHOLDER = "#;";
// A stored piece holds at most 127 bytes; with a parameter it may grow to the limit.
constexpr int LINE_BUFFER_SIZE = MAX_SUBSTITUTED_LINE + 1;
// Editor command, blank, work directory, menu file name, "+" and a line number.
constexpr int COMMAND_BUFFER_SIZE = 3 * SETTINGS_TEXT_SIZE + 16;

// Finds an ASCII character as a character of the Shift-JIS text, not as the second
// byte of a double-byte one ("表" ends in 5Ch, which is no directory separator).
bool has_char(const char* text, char wanted) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (is_sjis_lead(*p)) {
            if (p[1] == '\0') break;
            ++p;
        } else if (*p == static_cast<unsigned char>(wanted)) {
            return true;
        }
    }
    return false;
}

void show_create_failure(const char* joke_text) {
    show_message_and_wait(ERROR_COLOUR, shell_settings.joke_mode
                                            ? sjis(joke_text)
                                            : sjis("コマンド実行用のバッチファイルが作成できません。"));
}

// The batch file is made whole beside its place and only then takes it, so a caller
// never finds a partial one; an old file (or a link planted at the fixed name) is
// removed first, and the new one is the user's own, mode 0600.
DosFile* create_batch(const char* joke_text) {
    dos_delete(shell_settings.batch_path);
    DosFile* batch = dos_replace_begin_private(shell_settings.batch_path);
    if (batch == nullptr) show_create_failure(joke_text);
    return batch;
}

// Hands the finished batch file over and ends the program; a file that could not be
// written completely is reported as not created and the shell stays.
void finish_batch(DosFile* batch, const char* joke_text) {
    if (dos_replace_commit(batch) != 0) {
        show_create_failure(joke_text);
        return;
    }
    restore_screen();
    shell_exit(EXIT_RUN_BATCH);
}

void write_return_lines(DosFile* batch) {
    const ShellSettings& s = shell_settings;
    dos_printf(batch, "%s\n", s.start_drive);
    dos_printf(batch, "CD %s\n", s.start_dir);
    dos_puts(batch, "K8\n");
}

// The first ";;" of the line's own text: one that the typed parameter (parameter_length
// bytes at parameter_at) holds, or that begins or ends inside it, is text like any other.
char* find_comment(char* line, size_t parameter_at, size_t parameter_length) {
    for (char* at = std::strstr(line, ";;"); at != nullptr; at = std::strstr(at + 1, ";;")) {
        const size_t first = static_cast<size_t>(at - line);
        const bool typed = parameter_length > 0 && first + 1 >= parameter_at && first < parameter_at + parameter_length;
        if (!typed) return at;
    }
    return nullptr;
}

// The typed command for the finder batch, whose line rokan's own batch file repeats:
// each % doubled, so that this batch file gives it on as typed and only the batch
// file that runs it expands it, once.
std::string finder_command_text(const char* typed) {
    std::string text;
    for (const char* p = typed; *p != '\0'; ++p) {
        text += *p;
        if (*p == '%') text += '%';
    }
    return text;
}

const char* const RUN_JOKE = "コマンド実行用のバッチファイルができんではないか！";
const char* const FINDER_JOKE = "コマンド実行用のバッチファイルが作成できん！";

// The outside tool of a marked line: its command, and with open_menu_file the menu data
// file and, for MIFES, the line number. Returns only when nothing was run.
void launch_marked_tool(char marker, int line_number, int open_menu_file) {
    const ShellSettings& s = shell_settings;
    DosFile* batch = create_batch(RUN_JOKE);
    if (batch == nullptr) return;
    const int index = find_marked_line(marker);
    if (index < 0) {
        dos_close(batch);
        return;
    }
    const char* text = menu_lines[index].text;
    const char* from_third = std::strlen(text) >= 2 ? text + 2 : "";
    char command[COMMAND_BUFFER_SIZE];
    copy_text(command, sizeof command, from_third);
    strip_line_end(command);
    cut_comment(command);
    if (open_menu_file) {
        std::strcat(command, " ");
        if (has_char(s.menu_file, '/') && !has_char(s.menu_file, ':') && !has_char(s.menu_file, '\\') &&
            menu_file_dos_path[0] != '\0') {
            // A name given as a host path (-F/home/u/.config/k8menu/K8MENU.DAT), which
            // the options upper-cased: the file that was read, by its DOS path, which
            // reaches the editor as its host path.
            std::strcat(command, menu_file_dos_path);
        } else {
            if (!has_char(s.menu_file, ':') && !has_char(s.menu_file, '\\')) std::strcat(command, s.work_dir);
            std::strcat(command, s.menu_file);
        }
        char upper[SETTINGS_TEXT_SIZE];
        copy_text(upper, sizeof upper, from_third);
        sjis_upper_case(upper, std::strlen(upper));
        if (std::strstr(upper, "MIFES"))
            std::snprintf(command + std::strlen(command), sizeof command - std::strlen(command), "+%d",
                          line_number);
    }
    dos_puts(batch, command);
    dos_printf(batch, "\n%s\n", s.start_drive);
    dos_printf(batch, "CD %s\n", s.start_dir);
    dos_puts(batch, "K8\n");
    finish_batch(batch, RUN_JOKE);
}

}  // namespace

int substitute_parameter(char* line, size_t size, const char* placeholder, const char* text) {
    char* at = std::strstr(line, placeholder);
    if (at == nullptr) return 0;
    const size_t line_length = std::strlen(line);
    const size_t placeholder_length = std::strlen(placeholder);
    const size_t text_length = std::strlen(text);
    const size_t result_length = line_length + text_length - placeholder_length;
    if (result_length > static_cast<size_t>(MAX_SUBSTITUTED_LINE) || result_length + 1 > size) return 0;
    std::memmove(at + text_length, at + placeholder_length, std::strlen(at + placeholder_length) + 1);
    std::memcpy(at, text, text_length);
    return 1;
}

void run_entry(int index, int kind) {
    const ShellSettings& s = shell_settings;
    DosFile* batch = create_batch(RUN_JOKE);
    if (batch == nullptr) return;
    // A function key without a k line has no command lines.
    const int own_line = kind == ENTRY_FUNCTION_KEY ? s.function_keys[index].line_index : sub_items[index].line_index;
    const int first = own_line < 0 ? last_menu_line + 1 : own_line + 1;
    for (int i = first; i <= last_menu_line && menu_lines[i].marker == ' '; ++i) {
        char line[LINE_BUFFER_SIZE];
        copy_text(line, sizeof line, menu_lines[i].text);
        // Where the typed parameter stands in the line, if anywhere.
        size_t parameter_at = 0, parameter_length = 0;
        if (std::strstr(line, PLACEHOLDER)) {
            char parameter[PROMPT_MAX_INPUT + 1] = "";
            const char* message = s.joke_mode ? sjis("パラメータを入力するがよい") : sjis("パラメータを入力して下さい。");
            if (prompt_box(message, parameter) == SCAN_ESC) {
                dos_close(batch);
                return;
            }
            if (substitute_parameter(line, sizeof line, PLACEHOLDER, parameter)) {
                parameter_at = std::strstr(menu_lines[i].text, PLACEHOLDER) - menu_lines[i].text;
                parameter_length = std::strlen(parameter);
            }
        }
        if (char* comment = find_comment(line, parameter_at, parameter_length)) std::strcpy(comment, "\n");
        dos_puts(batch, line);
    }
    write_return_lines(batch);
    finish_batch(batch, RUN_JOKE);
}

// true when the marked line is missing or gives no command (blanks, a comment).
static bool no_command_on(char marker) {
    const int index = find_marked_line(marker);
    if (index < 0) return true;
    const char* text = menu_lines[index].text;
    char command[COMMAND_BUFFER_SIZE];
    copy_text(command, sizeof command, std::strlen(text) >= 2 ? text + 2 : "");
    cut_comment(command);
    return command[std::strspn(command, " \t\n")] == '\0';
}

// The user's own editor, as Linux programs choose it: $VISUAL, else $EDITOR, else vi;
// with open_menu_file, on the file the menu was read from, named by its DOS path.
static void launch_user_editor(int open_menu_file) {
    const ShellSettings& s = shell_settings;
    const char* editor = dos_getenv("VISUAL");
    if (editor == nullptr || editor[0] == '\0') editor = dos_getenv("EDITOR");
    if (editor == nullptr || editor[0] == '\0') editor = "vi";
    DosFile* batch = create_batch(RUN_JOKE);
    if (batch == nullptr) return;
    std::string command = host_text_to_sjis(editor);
    if (open_menu_file && menu_file_dos_path[0] != '\0') command += std::string(" ") + menu_file_dos_path;
    dos_puts(batch, command.c_str());
    dos_printf(batch, "\n%s\n", s.start_drive);
    dos_printf(batch, "CD %s\n", s.start_dir);
    dos_puts(batch, "K8\n");
    finish_batch(batch, RUN_JOKE);
}

void launch_editor(int line_number, int open_menu_file) {
    const char marker = shell_settings.alternate_markers == 1 ? 'e' : 'Q';
    if (no_command_on(marker)) launch_user_editor(open_menu_file);
    else launch_marked_tool(marker, line_number, open_menu_file);
}

void launch_file_tool() { launch_marked_tool(shell_settings.alternate_markers == 1 ? 'f' : 'R', 0, 0); }

void run_tool_command(const char* command) {
    release_console();
    // The prompt appears below the command's output, on the screen that shows it.
    dos_run_command(command);
    if (shell_settings.pause_mode == 1) {
        console_puts("*** HIT ANY KEY !! ***\n");
        key_read_scan();
    }
    clear_screen(3);
    console_puts("\033[>5h");
    console_puts("\033[>1h");
    draw_main_screen();
}

void launch_finder() {
    const ShellSettings& s = shell_settings;
    char command[PROMPT_MAX_INPUT + 1] = "";
    const char* message = s.joke_mode ? sjis("コマンドを入力するがよい") : sjis("コマンドを入力して下さい。");
    if (prompt_box(message, command) == SCAN_ESC) return;
    DosFile* batch = create_batch(FINDER_JOKE);
    if (batch == nullptr) return;
    dos_printf(batch, "set WORK=%s\n", s.work_dir);
    dos_puts(batch, "set RKAN_ENV= -w%WORK%\n");
    dos_printf(batch, "ROKAN -K8 %s %s\n", s.finder_options, finder_command_text(command).c_str());
    dos_puts(batch, "if  errorlevel 77 goto EXCUTE\nif  errorlevel 55 goto CAP\nif  errorlevel 1  goto END\n\n:EXCUTE\n");
    dos_puts(batch, "%WORK%$$RKAN$$ >NUL\n:CAP\nCAP -dE %WORK%$$RKAN$$.CAP\ndel %WORK%$$RKAN$$.CAP\ngoto END\n:END\n");
    dos_puts(batch, "K8\n");
    finish_batch(batch, FINDER_JOKE);
}
