#include "shell/menu_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_config.h"
#include "platform/machine.h"
#include "platform/text_encoding.h"
#include "shell/startup.h"
#include "ui/services.h"

MenuLine menu_lines[MAX_MENU_LINES];
int last_menu_line = -1;

MenuItem top_items[MAX_TOP_ITEMS];
MenuItem sub_items[MAX_SUB_ITEMS];
static int top_item_count = 0;

// A piece is what one text-mode read gives: at most 127 bytes, its line end included.
constexpr int PIECE_SIZE = 128;
// More than a full table of pieces can take, even from UTF-8 (three bytes for one) and
// with many comment lines; the bound only keeps a device or a huge file out of memory.
constexpr size_t MENU_FILE_MAX_BYTES = 8u << 20;

TextConversion menu_file_conversion;
char menu_file_dos_path[DOS_MAX_PATH];

void cut_comment(char* text) {
    char* at = std::strstr(text, ";;");
    if (at) *at = '\0';
}

void strip_line_end(char* text) {
    for (size_t i = std::strlen(text); i > 1; --i) {
        if (text[i - 1] == '\n') {
            text[i - 1] = '\0';
            return;
        }
    }
}

void trim_trailing_blanks(char* text) {
    size_t n = std::strlen(text);
    while (n > 1 && (text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '\t'))
        text[--n] = '\0';
}

void free_menu_data() {
    for (int i = 0; i <= last_menu_line; ++i) {
        std::free(menu_lines[i].text);
        menu_lines[i].text = nullptr;
    }
    last_menu_line = -1;
    top_item_count = 0;
}

static char menu_file_opened[DOS_MAX_PATH];

const char* menu_file_location() { return menu_file_opened; }

// Opens dir, a separator when needed, and name; nullptr when the path does not fit.
static DosFile* open_in_dir(const char* dir, size_t dir_len, const char* name) {
    char full[DOS_MAX_PATH];
    const size_t name_len = std::strlen(name);
    const bool needs_sep = dir[dir_len - 1] != '\\' && dir[dir_len - 1] != ':';
    if (dir_len + (needs_sep ? 1 : 0) + name_len >= sizeof full) return nullptr;
    std::memcpy(full, dir, dir_len);
    size_t n = dir_len;
    if (needs_sep) full[n++] = '\\';
    std::memcpy(full + n, name, name_len + 1);
    DosFile* file = dos_open(full, DOS_OPEN_READ);
    if (file) copy_text(menu_file_opened, sizeof menu_file_opened, full);
    return file;
}

// The file as named, then in each directory of PATH, then in the user's configuration
// folder (so that one menu serves every directory).
static DosFile* open_menu_file(const char* name) {
    menu_file_opened[0] = '\0';
    if (!name[0]) return nullptr;
    DosFile* file = dos_open(name, DOS_OPEN_READ);
    if (file) {
        copy_text(menu_file_opened, sizeof menu_file_opened, name);
        return file;
    }
    const char* path = dos_getenv("PATH");
    while (path && *path) {
        const char* end = std::strchr(path, ';');
        size_t dir_len = end ? static_cast<size_t>(end - path) : std::strlen(path);
        if (dir_len > 0) {
            file = open_in_dir(path, dir_len, name);
            if (file) return file;
        }
        path += dir_len;
        if (*path == ';') ++path;
    }
    // A name with a drive or from the root names one place only.
    char config[DOS_MAX_PATH];
    if (std::strchr(name, ':') || name[0] == '\\') return nullptr;
    if (dos_path_of_host_dir(host_user_config_dir().c_str(), config, sizeof config) != 0) return nullptr;
    return open_in_dir(config, std::strlen(config), name);
}

static char classify(const char* piece) {
    if (piece[0] != '\0' && piece[1] == ';') return piece[0];
    return ' ';
}

// The path a file was opened by, made absolute with the current drive and directory
// (a relative name is relative to them while the file is read); "" when it does not fit.
static void absolute_dos_path(const char* path, char* out, size_t size) {
    char drive = static_cast<char>('A' + dos_get_drive());
    if (path[0] != '\0' && path[1] == ':') {
        drive = path[0];
        path += 2;
    }
    char cwd[DOS_MAX_PATH] = "";
    const bool rooted = path[0] == '\\' || path[0] == '/';
    if (!rooted) dos_get_cwd(drive >= 'a' ? drive - 'a' + 1 : drive - 'A' + 1, cwd, sizeof cwd);
    const int n = std::snprintf(out, size, "%c:\\%s%s%s", drive, cwd, cwd[0] ? "\\" : "", rooted ? path + 1 : path);
    if (n < 0 || static_cast<size_t>(n) >= size) out[0] = '\0';  // a cut path would name another file
}

MenuReadResult read_menu_lines() {
    free_menu_data();
    menu_file_conversion = TextConversion();
    menu_file_dos_path[0] = '\0';
    DosFile* file = open_menu_file(shell_settings.menu_file);
    if (!file) return MENU_READ_NO_FILE;
    absolute_dos_path(dos_file_path(file), menu_file_dos_path, sizeof menu_file_dos_path);
    UserTextFile text;
    // The whole file is held (and converted) at once: a file the memory cannot hold is
    // the same "too large" as a line that finds no room.
    try {
        read_user_text(file, MENU_FILE_MAX_BYTES, &text);
    } catch (const std::bad_alloc&) {
        dos_close(file);
        return MENU_READ_NO_MEMORY;
    }
    dos_close(file);
    menu_file_conversion = text.conversion;
    char piece[PIECE_SIZE];
    int count = 0;
    MenuReadResult result = MENU_READ_OK;
    while (user_text_read_line(&text, piece, sizeof piece)) {
        if (count < INT16_MAX) ++count;
        if (piece[0] == '/' && piece[1] == '*') continue;
        if (last_menu_line + 1 == MAX_MENU_LINES) {
            // Only a file that really goes on beyond the table is reported as cut short.
            result = MENU_READ_TABLE_FULL;
            break;
        }
        const size_t length = std::strlen(piece);
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (!copy) {
            result = MENU_READ_NO_MEMORY;
            break;
        }
        std::memcpy(copy, piece, length + 1);
        MenuLine& line = menu_lines[++last_menu_line];
        line.text = copy;
        line.marker = classify(piece);
        line.line_number = static_cast<int16_t>(count);
    }
    if (result == MENU_READ_OK && text.cut_short) result = MENU_READ_TABLE_FULL;
    return result;
}

void load_menu_data() {
    switch (read_menu_lines()) {
    case MENU_READ_NO_FILE:
        // Written after the screen has been handed back, so that clearing it cannot wipe
        // the message.
        restore_screen();
        console_puts(sjis("データファイルをオープンできません。\n"));
        shell_exit(EXIT_QUIT);
        break;
    case MENU_READ_NO_MEMORY:
        show_message_and_wait(2, sjis("読み込みファイルが大きすぎます。"));
        restore_screen();
        shell_exit(EXIT_QUIT);
        break;
    case MENU_READ_TABLE_FULL:
        show_message_and_wait(2, sjis("データファイルが大きすぎるため途中まで読み込み中止しました。"));
        break;
    case MENU_READ_OK:
        break;
    }
}

int find_marked_line(char marker) {
    for (int i = 0; i <= last_menu_line; ++i)
        if (menu_lines[i].marker == marker) return i;
    return -1;
}

// The stored line's text from the given byte on ("" when the line is shorter).
static const char* text_from(int index, size_t byte) {
    const char* text = menu_lines[index].text;
    return std::strlen(text) >= byte ? text + byte : "";
}

static void apply_text(char marker, char* field, int size) {
    int index = find_marked_line(marker);
    if (index < 0) return;
    char value[PIECE_SIZE];
    copy_text(value, sizeof value, text_from(index, 2));
    cut_comment(value);
    trim_trailing_blanks(value);
    // The trim keeps the first byte; a value that is only a line end or a blank
    // ("A;" alone on its line) means an empty setting, not a directory named "\n".
    if ((value[0] == '\n' || value[0] == ' ' || value[0] == '\t') && value[1] == '\0')
        value[0] = '\0';
    copy_text(field, size, value);
}

static void apply_flag(char marker, int16_t* field) {
    int index = find_marked_line(marker);
    if (index >= 0) *field = menu_lines[index].text[2] == '1' ? 1 : 0;
}

// x,y,rows,width,text) of a window line. A missing field leaves its value as it was.
// true when the line gave at least one field.
static bool apply_window(char marker, int16_t* x, int16_t* y, int16_t* rows, int16_t* width,
                         char* text, int text_size) {
    int index = find_marked_line(marker);
    if (index < 0) return false;
    char value[PIECE_SIZE];
    copy_text(value, sizeof value, text_from(index, 3));
    strip_line_end(value);
    // strip_line_end keeps the first byte: a line that ends after "(" has no fields.
    if (value[0] == '\n') value[0] = '\0';
    cut_comment(value);
    char* cursor = value;
    int16_t* numbers[4] = {x, y, rows, width};
    bool any = false;
    for (int16_t* number : numbers) {
        char* token = next_token(&cursor, ",");
        if (!token) return any;
        *number = read_number(token);
        any = true;
    }
    char* token = next_token(&cursor, ")");
    if (token) copy_text(text, text_size, token);
    return true;
}

static int16_t clamp16(int value, int low, int high) {
    if (value < low) value = low;
    if (value > high) value = high;
    return static_cast<int16_t>(value);
}

// A menu window spans columns x..x+width+3 and rows y..y+rows+3 and must stay on the
// 80 x 25 screen; its width also bounds the item records. Position is kept where it
// can be, the extent shrinks.
static void clip_menu_window(int16_t* x, int16_t* y, int16_t* rows, int16_t* width) {
    *width = clamp16(*width, 1, MAX_MENU_WIDTH);
    *x = clamp16(*x, 1, SCREEN_COLUMNS - 4);
    *width = clamp16(*width, 1, SCREEN_COLUMNS - 3 - *x);
    *y = clamp16(*y, 1, 25 - 4);
    *rows = clamp16(*rows, 1, 25 - 3 - *y);
}

// A memo frame spans columns x..x+width+3 and rows y..y+rows+1. A frame of no rows is a
// box without text: none of the file is shown.
static void clip_memo_window(MemoWindow* memo) {
    memo->x = clamp16(memo->x, 1, SCREEN_COLUMNS - 4);
    memo->width = clamp16(memo->width, 1, SCREEN_COLUMNS - 3 - memo->x);
    memo->y = clamp16(memo->y, 1, 25 - 2);
    memo->rows = clamp16(memo->rows, 0, 25 - 1 - memo->y);
}

void apply_settings() {
    ShellSettings& s = shell_settings;
    apply_text('A', s.work_dir, sizeof s.work_dir);
    apply_flag('C', &s.click_enabled);
    apply_text('D', s.header_text, sizeof s.header_text);
    apply_text('F', s.idle_command, sizeof s.idle_command);
    if (apply_window('G', &s.topmenu_x, &s.topmenu_y, &s.topmenu_rows, &s.topmenu_width,
                     s.topmenu_title, sizeof s.topmenu_title))
        clip_menu_window(&s.topmenu_x, &s.topmenu_y, &s.topmenu_rows, &s.topmenu_width);
    if (apply_window('H', &s.submenu_x, &s.submenu_y, &s.submenu_rows, &s.submenu_width,
                     s.submenu_title, sizeof s.submenu_title))
        clip_menu_window(&s.submenu_x, &s.submenu_y, &s.submenu_rows, &s.submenu_width);
    for (int k = 0; k < MEMO_WINDOW_COUNT; ++k) {
        MemoWindow& memo = s.memo[k];
        if (apply_window(static_cast<char>('I' + k), &memo.x, &memo.y, &memo.rows, &memo.width,
                         memo.file_name, sizeof memo.file_name))
            clip_memo_window(&memo);
    }
    int index = find_marked_line('N');
    if (index >= 0) s.memo_count = clamp16(read_number(text_from(index, 2)), 0, MEMO_WINDOW_COUNT);
    apply_flag('O', &s.joke_mode);
    apply_flag('P', &s.pause_mode);
    for (int t = 0; t < TOOL_COMMAND_COUNT; ++t)
        apply_text(static_cast<char>('S' + t), s.tool_command[t], sizeof s.tool_command[t]);
    apply_text('Z', s.finder_options, sizeof s.finder_options);

    char path[SETTINGS_TEXT_SIZE + 16];
    size_t n = std::strlen(s.work_dir);
    std::memcpy(path, s.work_dir, n);
    std::memcpy(path + n, "K8TEMP.BAT", sizeof "K8TEMP.BAT");
    copy_text(s.batch_path, sizeof s.batch_path, path);
}

void read_idle_minutes() {
    ShellSettings& s = shell_settings;
    int index = find_marked_line(s.alternate_markers ? 'z' : 'E');
    if (index < 0) return;
    s.idle_minutes = read_number(text_from(index, 2));
    s.idle_enabled = s.idle_minutes >= 1 && s.idle_minutes <= 9 ? 1 : 0;
}

// Text from the third byte, blank-padded and cut after width bytes (cut by bytes: a
// double-byte character at the edge is cut in half, as the file's author sees it).
static void format_item(char* out, const char* text, int width) {
    int n = 0;
    for (; n < width && text[n] != '\0'; ++n) out[n] = text[n];
    for (; n < width; ++n) out[n] = ' ';
    out[width] = '\0';
}

void build_function_keys() {
    int filled = 0;
    for (int i = 0; i <= last_menu_line && filled < MAX_FUNCTION_KEY_ENTRIES; ++i) {
        if (menu_lines[i].marker != 'k') continue;
        strip_line_end(menu_lines[i].text);
        FunctionKeyEntry& entry = shell_settings.function_keys[filled++];
        format_item(entry.label, text_from(i, 2), FUNCTION_KEY_LABEL_COLUMNS);
        entry.line_index = static_cast<int16_t>(i);
    }
}

int build_top_menu(int width) {
    width = clamp16(width, 1, MAX_MENU_WIDTH);
    top_item_count = 0;
    for (int i = 0; i <= last_menu_line && top_item_count < MAX_TOP_ITEMS; ++i) {
        if (menu_lines[i].marker != 't') continue;
        strip_line_end(menu_lines[i].text);
        MenuItem& item = top_items[top_item_count++];
        format_item(item.text, text_from(i, 2), width);
        item.line_index = static_cast<int16_t>(i);
    }
    return top_item_count - 1;
}

int build_sub_menu(int top_index, int width) {
    if (top_index < 0 || top_index >= top_item_count) return -1;
    width = clamp16(width, 1, MAX_MENU_WIDTH);
    int count = 0;
    for (int i = top_items[top_index].line_index + 1; i <= last_menu_line && count < MAX_SUB_ITEMS; ++i) {
        if (menu_lines[i].marker == 't') break;
        if (menu_lines[i].marker != 's') continue;
        strip_line_end(menu_lines[i].text);
        MenuItem& item = sub_items[count++];
        format_item(item.text, text_from(i, 2), width);
        item.line_index = static_cast<int16_t>(i);
    }
    return count - 1;
}
