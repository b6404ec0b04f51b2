#include "shell/memo.h"

#include <cstring>
#include <string>

#include "graphics/frames.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/text_encoding.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "shell/menu_data.h"
#include "ui/colour_model.h"
#include "ui/services.h"
#include "ui/settings.h"

namespace {

// Longest piece of a file line shown on one row; the rest of the line goes to the next.
constexpr int MEMO_LINE_BYTES = 126;

constexpr TextColour HIT_KEY_COLOUR = 0x23;  // magenta, reverse video
constexpr TextColour WIDTH_ERROR_COLOUR = 2;

// A lead byte that ends a line (a broken or binary file) would wait in the screen
// writer and pair with whatever is written next, anywhere on the screen; it is dropped.
void drop_lone_lead_byte(char* text) {
    size_t i = 0;
    while (text[i] != '\0') {
        if (is_sjis_lead(static_cast<unsigned char>(text[i])) && text[i + 1] == '\0') {
            text[i] = '\0';
            return;
        }
        i += is_sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    }
}

// A name with a drive or from the root names one place only.
bool is_relative(const char* name) {
    return name[0] != '\0' && name[0] != '\\' && name[0] != '/' && name[1] != ':';
}

// The folder of the menu data file read last, with its final separator ("C:\\A\\", or
// "C:\\A/" for a name given with slashes); "" when none was read. A second byte 5Ch is
// no separator.
std::string menu_file_folder() {
    size_t end = 0;
    for (size_t i = 0; menu_file_dos_path[i] != '\0'; ++i) {
        if (menu_file_dos_path[i] == '\\' || menu_file_dos_path[i] == '/') end = i + 1;
        else if (is_sjis_lead(static_cast<unsigned char>(menu_file_dos_path[i])) && menu_file_dos_path[i + 1] != '\0') ++i;
    }
    return std::string(menu_file_dos_path, end);
}

}  // namespace

DosFile* open_memo_file(const char* file_name) {
    DosFile* file = dos_open(file_name, DOS_OPEN_READ);
    if (file != nullptr || !is_relative(file_name)) return file;
    const std::string folder = menu_file_folder();
    if (folder.empty()) return nullptr;
    return dos_open((folder + file_name).c_str(), DOS_OPEN_READ);
}

void tabs_to_spaces(char* text) {
    for (; *text != '\0'; ++text)
        if (*text == '\t') *text = ' ';
}

void cut_to_width(char* text, int width) {
    if (width <= 0) {
        text[0] = '\0';
        return;
    }
    // A text shorter than the width is never changed; only one as long or longer holds
    // the bytes the walk looks at. One exactly as long may still end in the first half
    // of a character (a file line cut at the row's byte limit).
    if (std::strlen(text) < static_cast<size_t>(width)) return;
    bool first_half = false;
    for (int i = 0; i < width; ++i)
        first_half = is_sjis_lead(static_cast<unsigned char>(text[i])) && !first_half;
    text[first_half ? width - 1 : width] = '\0';
}

int draw_memo_window(int index) {
    const MemoWindow& memo = shell_settings.memo[index];
    set_colour(0);
    clear_rect(memo.x, memo.y, memo.x + memo.width + 3, memo.y + memo.rows + 1);
    draw_list_box(memo.x, memo.y, memo.rows, memo.width, PAL_MEMO_1 + index);

    DosFile* file = open_memo_file(memo.file_name);
    if (file == nullptr) return 0;
    UserTextFile text;
    read_user_text(file, MEMO_FILE_MAX_BYTES, &text);
    dos_close(file);
    char line[MEMO_LINE_BYTES + 2];
    for (int i = 0; i < memo.rows; ++i) {
        if (user_text_read_line(&text, line, MEMO_LINE_BYTES + 1) == nullptr) break;
        int width = memo.width;
        if (width > MEMO_MAX_WIDTH) {
            show_message_and_wait(WIDTH_ERROR_COLOUR, sjis("メモ表示幅設定エラー"));
            width = MEMO_MAX_WIDTH;
        }
        line[std::strcspn(line, "\n")] = '\0';
        tabs_to_spaces(line);
        cut_to_width(line, width);
        drop_lone_lead_byte(line);
        set_colour(memo_text_colour());
        locate(memo.x + 2, memo.y + 1 + i);
        put_string(line);
    }
    return 1;
}

void draw_memo_windows() {
    for (int k = 0; k < shell_settings.memo_count; ++k) draw_memo_window(k);
}

void wait_hit_key() {
    set_colour(HIT_KEY_COLOUR);
    locate(71, 1);
    put_string(" HIT KEY! ");
    key_read_scan();
    set_colour(normal_text_colour());
    locate(71, 1);
    put_string("          ");
}

void show_memo(int index) {
    draw_memo_window(index);
    if (shell_settings.pause_mode == 1) wait_hit_key();
}
