/*
 * Runs a keyboard loop that edits the shared colour_settings in place: three text colours and a
 * palette of red, green and blue values. Each pass of edit_colours turns an item and a component
 * number into a screen cell and a pointer to the value, shows the cursor there and waits for a
 * key. Palette changes reach the display through apply_palette, while text colours show once the
 * sample is drawn again. The prompts, the help and the file list draw over the screen, so redraw
 * follows them. RETURN and ESC merely report how the editor was left.
 */
#include "colour/colour_editor.h"

#include <cstring>

#include "filesel/file_selector.h"
#include "graphics/frames.h"
#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "ui/colour_model.h"
#include "ui/prompt.h"
#include "ui/services.h"
#include "ui/settings.h"

namespace {

constexpr int ITEM_FIRST = 1, ITEM_LAST = 19;   // 1-3 text colours, 4-19 palette 0-15
constexpr int COMPONENT_RED = 1, COMPONENT_BLUE = 3;
constexpr int VALUE_COLUMN = 67;                 // red; green 71, blue 75
constexpr int COMPONENT_STEP = 4;
constexpr int VALUE_MAX = 15;
constexpr TextColour COLOUR_CURSOR = 0x27;
constexpr TextColour COLOUR_CURSOR_OFF = 7;
constexpr int COLOUR_NAME_SIZE = 128;

// show_colour_help draws these from row 5 in a box made for exactly 17 lines; a line added here
// needs a higher box and a larger cleared area there.
const char* const HELP_LINES[] = {
    "",
    "●カラー変更画面ヘルプ",
    "",
    "　【キー操作】",
    "  [↑]/[↓]    :カーソル移動（色を変えたいアイテムの切り替え）",
    "  [←]/[→]    :カーソル移動（カレントパレットの切り替え）",
    "  [R]/[G]/[B]  :カレントパレットを直接指定",
    "  [INS]/[DEL]  :カーソルの値を増加/減少させる",
    "  [ESC]        :カラーデータをセーブしないで終了",
    "  [RET]        :カラーデータのセーブ",
    "  [ROLLUP]     :全アイテムのカレントパレットの値を増加させる",
    "  [ROLLDOWN]   :全アイテムのカレントパレットの値を減少させる",
    "  [I] or [HOME]:色を初期値に戻す",
    "  [S]          :カラーデータセーブ（ファイル名指定）",
    "  [L]          :カラーデータロード（ファイル名指定）",
    "　[HELP]       :この画面を表示",
    "　　　　　　　　　　　　　　　　　　　　　　　　　　HIT ANY KEY!!  ",
};

const char* text(const char* plain, const char* joke) {
    return sjis(shell_settings.joke_mode ? joke : plain);
}

// A text colour is a single number, so its cursor stays in column 67 whichever component is
// current. For a palette item blue, for instance, is at 67 + (3 - 1) * 4 = 75.
int value_column(int item, int component) {
    return item <= 3 ? VALUE_COLUMN : VALUE_COLUMN + (component - 1) * COMPONENT_STEP;
}

// Palette components are signed in the record and text colours unsigned; the editor
// compares both as unsigned 16-bit values.
uint16_t* component_of(PaletteEntry& entry, int component) {
    // C++ allows an int16_t to be accessed as uint16_t, its unsigned counterpart. A stored -1
    // compares as 65535, above VALUE_MAX, so INS and ROLLUP leave it alone.
    int16_t* field = component == 1 ? &entry.red : component == 2 ? &entry.green : &entry.blue;
    return reinterpret_cast<uint16_t*>(field);
}

// Items 4 to 19 map to palette[0] to palette[15]; for items 1 to 3 the component is ignored. The
// pointer leads straight into colour_settings, so a change through it needs no copying back.
uint16_t* value_of(int item, int component) {
    ColourSettings& c = colour_settings;
    if (item == 1) return &c.normal_text_colour;
    if (item == 2) return &c.cursor_text_colour;
    if (item == 3) return &c.memo_text_colour;
    return component_of(c.palette[item - 4], component);
}

// Shown as the colour file holds it: a 16-bit value read as signed.
int shown(uint16_t value) { return static_cast<int16_t>(value); }

// All three heads are drawn plain first, which takes the reverse off the one that was current
// before. edit_colours has to call this on each pass, because draw_colour_values clears row 6 with
// the rest of its panel.
void draw_component_heads(int component) {
    static const char* const HEADS[3] = {"Ｒ", "Ｇ", "Ｂ"};
    static const TextColour COLOURS[3] = {2, 4, 1};
    for (int i = 0; i < 3; ++i)
        printf_at_colour(VALUE_COLUMN + i * COMPONENT_STEP, 6, COLOURS[i], "%s", sjis(HEADS[i]));
    const int i = component - 1;
    printf_at_colour(VALUE_COLUMN + i * COMPONENT_STEP, 6, COLOURS[i] | COLOUR_REVERSE, "%s", sjis(HEADS[i]));
}

void redraw() {
    clear_rect(1, 1, 79, 23);
    draw_colour_sample();
    draw_colour_values();
}

// work_dir followed by name, cut to what the prompt box takes.
void prompt_start_text(char* buffer, const char* name) {
    // Nothing is put between the two parts, so work_dir has to end in its own separator. Together
    // they may take 255 bytes here; the cut to the prompt's size comes afterwards.
    char joined[COLOUR_NAME_SIZE * 2];
    std::strcpy(joined, shell_settings.work_dir);
    std::strcat(joined, name);
    copy_text(buffer, PROMPT_MAX_INPUT + 1, joined);
}

// Each entry stops at its own bound, so differences can be lost: 14 and 15 rolled up become 15 and
// 15, and rolled down again 14 and 14. The text colours are not touched.
void roll_palette(int component, int step) {
    for (PaletteEntry& entry : colour_settings.palette) {
        uint16_t* value = component_of(entry, component);
        if (step > 0 ? *value < VALUE_MAX : *value > 0) *value = static_cast<uint16_t>(*value + step);
    }
    apply_palette();
    draw_colour_values();
}

}  // namespace

int edit_colours() {
    int item = ITEM_FIRST;
    int component = COMPONENT_RED;
    clear_rect(1, 1, 79, 23);
    draw_shell_screen();
    draw_colour_sample();
    draw_colour_values();
    for (;;) {
        // Row 6 belongs to the component heads, so items 1 to 3 sit on rows 3 to 5 and the palette
        // on rows 7 to 22: item 3 gives 3 + 3 - 1 = 5, item 4 gives 4 + 3 = 7. draw_colour_values
        // has the same rows written out, and both must change together.
        const int row = item + 3 - (item <= 3 ? 1 : 0);
        const int column = value_column(item, component);
        uint16_t* value = value_of(item, component);
        draw_component_heads(component);
        colour_rect(column, row, column + 1, row, COLOUR_CURSOR);
        const ScanCode key = key_read_scan();
        const auto cursor_off = [&] { colour_rect(column, row, column + 1, row, COLOUR_CURSOR_OFF); };
        // The sample's words keep the text colour they were printed with, so a changed text colour
        // needs them printed again. A palette change does not: the reprogrammed entry alters what
        // is already on the screen.
        const auto value_changed = [&] {
            printf_at_colour(column, row, COLOUR_CURSOR, "%02d", shown(*value));
            apply_palette();
            if (item <= 3) draw_colour_sample();
        };
        switch (key) {
        case SCAN_ESC:
            // The normal text colour may itself have been edited, so it is set afresh for whatever
            // is printed after the editor.
            set_colour(normal_text_colour());
            return 0;
        case SCAN_RETURN:
            set_colour(normal_text_colour());
            return 1;
        case SCAN_UP:
            if (item > ITEM_FIRST) {
                cursor_off();
                --item;
            }
            break;
        case SCAN_DOWN:
            if (item < ITEM_LAST) {
                cursor_off();
                ++item;
            }
            break;
        case SCAN_LEFT:
            if (component > COMPONENT_RED) {
                cursor_off();
                --component;
            }
            break;
        case SCAN_RIGHT:
            if (component < COMPONENT_BLUE) {
                cursor_off();
                ++component;
            }
            break;
        // On a text colour this moves only the highlighted head; INS and DEL go on changing the
        // text colour itself.
        case SCAN_R:
        case SCAN_G:
        case SCAN_B:
            cursor_off();
            component = key == SCAN_R ? 1 : key == SCAN_G ? 2 : 3;
            break;
        case SCAN_INS:
            if (*value < VALUE_MAX) {
                ++*value;
                value_changed();
            }
            break;
        case SCAN_DEL:
            // Tested before the step because the value is unsigned: 1 taken from 0 would give
            // 65535.
            if (*value > 0) {
                --*value;
                value_changed();
            }
            break;
        case SCAN_ROLL_UP:
            roll_palette(component, 1);
            break;
        case SCAN_ROLL_DOWN:
            roll_palette(component, -1);
            break;
        case SCAN_I:
        case SCAN_HOME:
            set_default_colours();
            apply_palette();
            draw_colour_sample();
            draw_colour_values();
            break;
        case SCAN_S:
            save_colours_as();
            redraw();
            break;
        case SCAN_L:
            // SHIFT as it is at the moment L is taken.
            if (key_shift_state() & SHIFT_BIT_SHIFT) load_colours_by_name();
            else load_colours_from_list();
            redraw();
            break;
        case SCAN_H:
        case SCAN_HELP:
            show_colour_help();
            redraw();
            break;
        default:
            break;
        }
    }
}

void draw_colour_sample() {
    set_colour(normal_text_colour());
    draw_frame_panel_cells(2, 2, 32, 23);
    clear_rect(2, 2, 32, 23);
    draw_menu_window(3, 3, 20, 8, PAL_TOP_TITLE, PAL_TOP_ITEMS);
    draw_menu_window(3, 10, 20, 15, PAL_SUB_TITLE, PAL_SUB_ITEMS);
    // The boxes stand four rows apart from row 3, and the memo words in samples one row below each
    // top, at 4, 8, 12, 16 and 20. Those five are written out, so the table has to follow a change
    // of MEMO_WINDOW_COUNT.
    for (int k = 0; k < MEMO_WINDOW_COUNT; ++k) draw_list_box(22, 3 + k * 4, 2, 6, PAL_MEMO_1 + k);
    draw_frame_panel_cells(3, 17, 20, 21);
    draw_sunken_panel(32, 272, 144, 288, PAL_TITLE_BACK);
    draw_sunken_panel(32, 304, 144, 320, PAL_TOP_ITEMS);
    struct Sample {
        TextColour colour;
        int col, row;
        const char* text;
    };
    const TextColour normal = normal_text_colour();
    const TextColour bar = cursor_text_colour() + COLOUR_REVERSE;
    const Sample samples[] = {
        {normal, 5, 4, "ＴＯＰ"},        {bar, 5, 6, "選択行　　　　"},  {normal, 5, 7, "通常行"},
        {normal, 5, 11, "ＳＵＢ"},       {bar, 5, 13, "選択行　　　　"}, {normal, 5, 14, "通常行"},
        {memo_text_colour(), 24, 4, "メモ１"},  {memo_text_colour(), 24, 8, "メモ２"},
        {memo_text_colour(), 24, 12, "メモ３"}, {memo_text_colour(), 24, 16, "メモ４"},
        {memo_text_colour(), 24, 20, "メモ５"}, {normal, 5, 18, "ラインエディタ"},
    };
    for (const Sample& s : samples) {
        set_colour(s.colour);
        locate(s.col, s.row);
        put_string(sjis(s.text));
    }
}

void draw_colour_values() {
    set_colour(normal_text_colour());
    clear_rect(34, 2, 79, 23);
    draw_frame_panel_cells(34, 2, 79, 23);
    for (int row = 3; row <= 5; ++row) {
        draw_raised_panel_cells(36, row, 65, row);
        draw_raised_panel_cells(66, row, 69, row);
    }
    for (int row = 7; row <= 22; ++row) {
        draw_raised_panel_cells(36, row, 65, row);
        draw_raised_panel_cells(66, row, 69, row);
        draw_raised_panel_cells(70, row, 73, row);
        draw_raised_panel_cells(74, row, 77, row);
    }
    // Labels count from 0, the text colours first and the palette from 3 on, so an item of
    // edit_colours has the label item - 1.
    for (int i = 0; i < 3; ++i) printf_at_colour(37, 3 + i, 4, "%s", colour_item_label(i));
    for (int i = 0; i < PALETTE_SIZE; ++i) printf_at_colour(37, 7 + i, 5, "%s", colour_item_label(3 + i));
    printf_at_colour(71, 3, 0x16, "[HELP]:");
    printf_at_colour(71, 4, 0x16, "Guidance");
    const ColourSettings& c = colour_settings;
    printf_at_colour(67, 3, 7, "%02d", shown(c.normal_text_colour));
    printf_at_colour(67, 4, 7, "%02d", shown(c.cursor_text_colour));
    printf_at_colour(67, 5, 7, "%02d", shown(c.memo_text_colour));
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteEntry& e = c.palette[i];
        printf_at_colour(67, i + 7, 7, "%02d", e.red);
        printf_at_colour(71, i + 7, 7, "%02d", e.green);
        printf_at_colour(75, i + 7, 7, "%02d", e.blue);
    }
}

void show_colour_help() {
    set_colour(normal_text_colour());
    clear_rect(4, 4, 77, 22);
    draw_list_box(4, 4, 17, 70, PAL_MEMO_1);
    int row = 5;
    for (const char* line : HELP_LINES) printf_at_colour(6, row++, memo_text_colour(), "%s", sjis(line));
    // The key that ends the help is dropped, so it does not act as an editor command as well.
    key_read_scan();
}

// ESC at the prompt leaves before the question. The question comes for any name, whether or not
// such a file exists, and a key other than Y or RETURN drops the save.
void save_colours_as() {
    char name[PROMPT_MAX_INPUT + 1];
    prompt_start_text(name, shell_settings.colour_file);
    if (prompt_box(text("セーブするカラーファイル名を入力して下さい。", "セーブするカラーファイル名を入力するがよい"),
                   name) == SCAN_ESC)
        return;
    show_message(6, text("カラーデータをセーブしますか？[Y]/N", "カラーデータを保存したいと言うのか？[Y]/N"));
    const ScanCode key = key_read_scan();
    if (key != SCAN_Y && key != SCAN_RETURN) return;
    write_colour_file(name);
}

void load_colours_by_name() {
    char name[PROMPT_MAX_INPUT + 1];
    prompt_start_text(name, "");
    if (prompt_box(text("ロードするカラーファイル名を入力して下さい。", "ロードするカラーファイル名を入力するがよい"),
                   name) == SCAN_ESC)
        return;
    load_colour_file(name, 1);
}

void load_colours_from_list() {
    set_colour(normal_text_colour());
    clear_rect(1, 2, 80, 24);
    draw_raised_panel_cells(1, 2, 80, 24);
    char full_name[COLOUR_NAME_SIZE];
    if (choose_colour_file(full_name) == 1) {
        load_colour_file(full_name, 1);
        // Set again because the loaded file may have brought another normal text colour, and the
        // list's rows are cleared with it.
        set_colour(normal_text_colour());
        clear_rect(1, 3, 80, 16);
    }
}

// Gives 0 both for a cancelled selection (-1) and for a selector that could not be opened (0). One
// element in chosen is enough, as select_file ends at the first mark.
int choose_colour_file(char* full_name) {
    char start[COLOUR_NAME_SIZE + 8];
    std::strcpy(start, shell_settings.work_dir);
    std::strcat(start, "*.COL");
    FileEntry chosen[1];
    char directory[SELECTOR_DIRECTORY_SIZE];
    // 80 columns of names never fit; open_selector cuts the number to what the screen holds.
    const int result = select_file(chosen, start, directory, 1, 80, 3, 17);
    console_puts("\033[>5h");
    if (result < 1) return 0;
    // The directory text keeps its trailing separator, so the name follows directly: "A:\COL\" and
    // "X.COL" make "A:\COL\X.COL".
    std::strcpy(full_name, directory);
    std::strcat(full_name, chosen[0].name);
    return 1;
}
