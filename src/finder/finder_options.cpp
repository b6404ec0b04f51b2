// ROKAN's entry: options from RKAN_ENV and the command line, the usage text, the loop
// over the drives and the failing way out.
#include <cstring>
#include <string>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"

FinderSettings finder_settings;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int parameter_error() {
    console_puts(sjis("パラメータエラー\n"));
    return finder_fail();
}

// The value that follows the first occurrence of option, up to a blank or the end.
// 0 and the value in out; -1 when it does not fit out.
int option_value(const char* text, const char* option, char* out, size_t out_size) {
    const char* start = std::strstr(text, option) + std::strlen(option);
    size_t length = 0;
    while (start[length] != '\0' && !is_blank(start[length])) ++length;
    if (length >= out_size) return -1;
    std::memcpy(out, start, length);
    out[length] = '\0';
    return 0;
}

bool is_drive_letter(char c) { return c >= 'A' && c <= 'Z'; }

// A drive that has no letter of A to Z cannot be selected; like an unmapped drive it
// changes nothing.
void select_drive_letter(char letter) {
    if (is_drive_letter(letter)) dos_set_drive(letter - 'A');
}

// Appends text to buf (holding size bytes); false when it would not fit.
bool append_text(char* buf, size_t size, const char* text) {
    size_t used = std::strlen(buf);
    size_t more = std::strlen(text);
    if (used + more >= size) return false;
    std::memcpy(buf + used, text, more + 1);
    return true;
}

}  // namespace

void put_back_home() {
    dos_set_drive(finder_settings.home_drive);
    if (finder_settings.home_dir[0] != '\0') dos_chdir(finder_settings.home_dir);
}

bool ends_with_backslash(const char* text) {
    // 5Ch is also the second byte of many double-byte characters (表, ソ, 能).
    bool last_is_backslash = false;
    for (const char* p = text; *p != '\0'; ++p) {
        last_is_backslash = *p == '\\';
        if (is_sjis_lead(static_cast<uint8_t>(*p)) && p[1] != '\0') ++p;
    }
    return last_is_backslash;
}

int parse_finder_options(char* text) {
    FinderSettings& s = finder_settings;
    sjis_upper_case(text, std::strlen(text));
    if (std::strstr(text, "-R")) s.from_root = 1;
    if (std::strstr(text, "-D")) {
        s.from_root = 1;
        s.drive_mode = 1;
        if (option_value(text, "-D", s.drive_list, sizeof s.drive_list) != 0) return parameter_error();
    }
    if (std::strstr(text, "-W")) {
        char value[FINDER_OUTPUT_DIR_SIZE];
        if (option_value(text, "-W", value, sizeof value) != 0) return parameter_error();
        // An empty value names the current directory, as an empty relative path does,
        // and not the root of whatever drive is current when a match is written: the
        // finder batch of a menu without a work directory runs "%WORK%$$RKAN$$" in the
        // directory it started the finder from.
        s.work_in_home = value[0] == '\0';
        if (!s.work_in_home && !ends_with_backslash(value) && !append_text(value, sizeof value, "\\"))
            return parameter_error();
        std::strcpy(s.output_dir, value);
    }
    if (std::strstr(text, "-CAP")) s.list_mode = 1;
    if (std::strstr(text, "-M1")) s.search_order = SUBTREE_FIRST;
    if (std::strstr(text, "-M2")) s.search_order = SHALLOW_FIRST;
    if (std::strstr(text, "-S")) s.quiet = 1;
    if (std::strstr(text, "-C")) s.stay_in_found_dir = 1;
    if (std::strstr(text, "-K8")) s.rerun_shell = 1;
    if (std::strstr(text, "-H") || std::strstr(text, "-?")) return show_usage();
    return 0;
}

int show_usage() {
    console_puts("\n");
    console_puts("Rokan Ver1.00\n");
    console_puts(sjis("***使用方法***\n"));
    console_puts(sjis("ROKAN [パラメータ] [サーチするコマンド]\n"));
    console_puts(sjis("\t -R   : ルートからサーチする\n"));
    console_puts(sjis("\t -CAP : 該当ファイルを全てサーチし、CAP.EXEを起動する\n"));
    console_puts(sjis("\t -S   : 探索済みディレクトリ名を表示しない\n"));
    console_puts(sjis("\t -C   : 探索後、発見したコマンドのあるディレクトリに移動する\n"));
    console_puts(sjis("\t -H   : ヘルプ表示\n"));
    console_puts(sjis("\t -Dxx : サーチドライブ指定（例： -dAB）\n"));
    console_puts(sjis("\t -M1  : 同一ディレクトリ配下を優先的に探索\n"));
    console_puts(sjis("\t -M2  : ディレクトリの浅い方を優先的に探索\n"));
    return finder_fail();
}

int finder_fail() {
    free_pending_list();
    put_back_home();
    return FINDER_EXIT_FAIL;
}

void current_drive_name(char out[3]) {
    out[0] = static_cast<char>('A' + dos_get_drive());
    out[1] = ':';
    out[2] = '\0';
}

void drop_first_drive() {
    char* list = finder_settings.drive_list;
    if (list[0] != '\0') std::memmove(list, list + 1, std::strlen(list));
}

int run_finder(int argc, char** argv) {
    FinderSettings& s = finder_settings;
    s = FinderSettings{};
    s.search_order = SUBTREE_FIRST;

    s.home_drive = static_cast<uint16_t>(dos_get_drive());
    char cwd[DOS_MAX_PATH];
    // A current directory too deep for the record leaves home_dir empty: the home
    // drive is still put back, and a search of it from there finds no start node.
    if (dos_get_cwd(0, cwd, sizeof cwd) == 0 && std::strlen(cwd) + 3 < sizeof s.home_dir) {
        s.home_dir[0] = static_cast<char>('A' + s.home_drive);
        std::strcpy(s.home_dir + 1, ":\\");
        std::strcat(s.home_dir, cwd);
    }

    // The environment's text has no buffer of the command line's size to fit.
    if (const char* env = dos_getenv("RKAN_ENV")) {
        std::string env_text = env;
        if (int code = parse_finder_options(env_text.data())) return code;
    }

    int next = 1;
    char option_text[FINDER_OPTION_TEXT_SIZE] = "";
    for (; next < argc && argv[next][0] == '-'; ++next) {
        if (!append_text(option_text, sizeof option_text, argv[next]) ||
            !append_text(option_text, sizeof option_text, " "))
            return parameter_error();
    }
    if (int code = parse_finder_options(option_text)) return code;
    // A run killed while writing a work file left its temporary copy beside it.
    for (const char* name : {"$$RKAN$$.BAT", "$$RKAN$$.CAP"})
        dos_remove_leftovers((std::string(s.output_dir) + name).c_str());

    char start_name[3];
    if (s.drive_mode) {
        start_name[0] = s.drive_list[0];
        start_name[1] = ':';
        start_name[2] = '\0';
        select_drive_letter(s.drive_list[0]);
    } else {
        current_drive_name(start_name);
        s.drive_list[0] = start_name[0];
        s.drive_list[1] = '\0';
    }
    // With an empty -D list nothing is searched, so no start node is needed.
    if (s.drive_list[0] != '\0') {
        if (int code = start_pending_list(start_name)) return code;
    }

    if (next >= argc) return parameter_error();
    const char* command_typed = argv[next];
    if (std::strlen(command_typed) > FINDER_COMMAND_SIZE - 5) return parameter_error();
    char command[FINDER_COMMAND_SIZE];
    std::strcpy(command, command_typed);
    s.has_extension = std::strchr(command, '.') != nullptr;
    for (int i = next + 1; i < argc; ++i) {
        if (!append_text(s.command_args, sizeof s.command_args, argv[i]) ||
            !append_text(s.command_args, sizeof s.command_args, " "))
            return parameter_error();
    }

    while (s.drive_list[0] != '\0') {
        if (int code = search_drive(command)) return code;
        if (!s.drive_mode) break;
        drop_first_drive();
        if (s.drive_list[0] != '\0') {
            select_drive_letter(s.drive_list[0]);
            char name[3] = {s.drive_list[0], ':', '\0'};
            if (int code = start_pending_list(name)) return code;
        }
    }

    if (s.list_mode) {
        if (int code = finish_list()) return code;
        put_back_home();
        if (s.rerun_shell && !s.list_started) drop_old_list();
        return FINDER_EXIT_LIST;
    }
    console_puts(sjis("ファイルが見つかりません\n"));
    return finder_fail();
}
