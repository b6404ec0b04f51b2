#include "ui/colour_model.h"

#include <cstring>

#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/text_encoding.h"
#include "screen/keyboard.h"
#include "ui/fields.h"
#include "ui/services.h"
#include "ui/settings.h"

ColourSettings colour_settings = {7, 5, 0, {}};

static const PaletteEntry DEFAULT_PALETTE[PALETTE_SIZE] = {
    {0, 0, 0},   {5, 5, 5},  {3, 3, 3},  {9, 9, 9},  {0, 6, 15},   {6, 7, 5},
    {4, 4, 6},   {4, 6, 6},  {0, 4, 4},  {7, 0, 3},  {6, 8, 9},    {5, 9, 7},
    {9, 7, 6},   {6, 6, 8},  {11, 11, 11}, {13, 15, 0},
};

static const char* const ITEM_LABELS[COLOUR_ITEM_COUNT] = {
    "標準文字色", "選択カーソル文字色", "メモウィンドウ文字色",
    "メモウィンドウ罫線", "メイン背景色", "影", "光", "ロゴ使用色１",
    "トップメニュー表題背景色", "表題バック", "トップメニュー項目背景色",
    "サブメニュー項目背景色", "サブメニュー表題背景色",
    "メモ１背景色", "メモ２背景色", "メモ３背景色", "メモ４背景色", "メモ５背景色",
    "ロゴ使用色２",
};

// A full colour file name is limited to this many bytes.
constexpr size_t COLOUR_NAME_MAX = 127;
// One read of the file: at most 126 bytes, the rest of a longer line is the next line.
constexpr int COLOUR_LINE_SIZE = 127;
// The 19 lines of a colour file are short; more than this is not a colour file.
constexpr size_t COLOUR_FILE_MAX_BYTES = 64u << 10;

const char* colour_item_label(int item) {
    if (item < 0 || item >= COLOUR_ITEM_COUNT) return nullptr;
    return sjis(ITEM_LABELS[item]);
}

TextColour normal_text_colour() { return colour_settings.normal_text_colour; }
TextColour cursor_text_colour() { return colour_settings.cursor_text_colour; }
TextColour memo_text_colour() { return colour_settings.memo_text_colour; }

void set_default_colours() {
    colour_settings.normal_text_colour = 7;
    colour_settings.cursor_text_colour = 5;
    colour_settings.memo_text_colour = 0;
    std::memcpy(colour_settings.palette, DEFAULT_PALETTE, sizeof DEFAULT_PALETTE);
}

// Every colour item holds 0 to 15, as the editor allows: a number of the file outside
// that is read as the nearest end, so it is shown and saved as the value in effect.
constexpr int COLOUR_VALUE_MAX = 15;

static int16_t colour_value(const char* text) {
    return static_cast<int16_t>(read_number_in_range(text, 0, COLOUR_VALUE_MAX));
}

// Four bits of the palette code each, whatever the record was given.
static int component(int16_t value) {
    return value < 0 ? 0 : value > COLOUR_VALUE_MAX ? COLOUR_VALUE_MAX : value;
}

void apply_palette() {
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteEntry& e = colour_settings.palette[i];
        set_palette_entry(i, component(e.green) * 256 + component(e.red) * 16 + component(e.blue));
    }
}

static void show_open_failure() {
    show_message_and_wait(2, shell_settings.joke_mode ? sjis("愚か者め　カラーデータファイルが開けん！")
                                                      : sjis("カラーデータファイルがオープンできません。"));
}

// work_dir followed by name into out; false when the result passes the name limit.
static bool join_work_dir(const char* name, char* out) {
    size_t dir_len = std::strlen(shell_settings.work_dir);
    size_t name_len = std::strlen(name);
    if (dir_len + name_len > COLOUR_NAME_MAX) return false;
    std::memcpy(out, shell_settings.work_dir, dir_len);
    std::memcpy(out + dir_len, name, name_len + 1);
    return true;
}

int load_colour_file(const char* name, int explicit_name) {
    char full[COLOUR_NAME_MAX + 1];
    bool named;
    if (explicit_name) {
        named = std::strlen(name) <= COLOUR_NAME_MAX;
        if (named) copy_text(full, sizeof full, name);
    } else {
        named = join_work_dir(name, full);
    }
    DosFile* file = named ? dos_open(full, DOS_OPEN_READ) : nullptr;
    if (!file) {
        if (explicit_name) {
            show_open_failure();
        } else {
            set_default_colours();
            apply_palette();
        }
        return -1;
    }
    UserTextFile text;
    read_user_text(file, COLOUR_FILE_MAX_BYTES, &text);
    dos_close(file);
    // A missing line or field keeps the value the item had before.
    char line[COLOUR_LINE_SIZE];
    TextColour* text_colours[3] = {&colour_settings.normal_text_colour,
                                   &colour_settings.cursor_text_colour,
                                   &colour_settings.memo_text_colour};
    bool more = true;
    for (TextColour* colour : text_colours) {
        more = more && user_text_read_line(&text, line, sizeof line);
        if (more) *colour = static_cast<TextColour>(colour_value(line));
    }
    for (PaletteEntry& entry : colour_settings.palette) {
        more = more && user_text_read_line(&text, line, sizeof line);
        if (!more) break;
        char* cursor = line;
        char* red = next_token(&cursor, ",");
        char* green = red ? next_token(&cursor, ",") : nullptr;
        char* blue = green ? next_token(&cursor, "\n") : nullptr;
        if (red) entry.red = colour_value(red);
        if (green) entry.green = colour_value(green);
        if (blue) entry.blue = colour_value(blue);
    }
    apply_palette();
    return 0;
}

int write_colour_file(const char* full_name) {
    // The file is replaced whole: a save that fails part-way leaves the old one intact.
    DosFile* file = std::strlen(full_name) <= COLOUR_NAME_MAX ? dos_replace_begin(full_name) : nullptr;
    if (!file) {
        show_open_failure();
        return -1;
    }
    const ColourSettings& c = colour_settings;
    dos_printf(file, "%d\n%d\n%d\n", static_cast<int16_t>(c.normal_text_colour),
               static_cast<int16_t>(c.cursor_text_colour), static_cast<int16_t>(c.memo_text_colour));
    for (const PaletteEntry& e : c.palette) dos_printf(file, "%d,%d,%d\n", e.red, e.green, e.blue);
    if (dos_replace_commit(file) != 0) {
        show_open_failure();
        return -1;
    }
    return 0;
}

void remove_colour_file_leftovers() {
    char full[COLOUR_NAME_MAX + 1];
    if (join_work_dir(shell_settings.colour_file, full)) dos_remove_leftovers(full);
}

void save_colour_file() {
    show_message(6, shell_settings.joke_mode ? sjis("カラーデータを保存したいと言うのか？[Y]/N")
                                             : sjis("カラーデータをセーブしますか？[Y]/N"));
    ScanCode key = key_read_scan();
    if (key != SCAN_Y && key != SCAN_RETURN) return;
    char full[COLOUR_NAME_MAX + 1];
    if (!join_work_dir(shell_settings.colour_file, full)) {
        show_open_failure();
        return;
    }
    write_colour_file(full);
}
