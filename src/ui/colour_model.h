// The colours of the shell: three text colours and the sixteen entries of the graphics
// palette, each known by the label the colour editing screen shows, and the colour file
// that keeps them between runs.
#pragma once

#include <cstdint>

#include "screen/text_screen.h"

// One palette entry: intensities 0 (off) to 15 (full); a file's number outside is read as the nearest.
struct PaletteEntry {
    int16_t red, green, blue;
};

constexpr int PALETTE_SIZE = 16;

struct ColourSettings {
    TextColour normal_text_colour;  // 標準文字色
    TextColour cursor_text_colour;  // 選択カーソル文字色 (used with reverse video added)
    TextColour memo_text_colour;    // メモウィンドウ文字色
    PaletteEntry palette[PALETTE_SIZE];
};

extern ColourSettings colour_settings;

// Palette numbers by colour item: the graphic colour each element is drawn in.
constexpr int PAL_MEMO_RULE = 0;      // メモウィンドウ罫線
constexpr int PAL_MAIN_BACK = 1;      // メイン背景色
constexpr int PAL_SHADOW = 2;         // 影
constexpr int PAL_LIGHT = 3;          // 光
constexpr int PAL_LOGO_1 = 4;         // ロゴ使用色１
constexpr int PAL_TOP_TITLE = 5;      // トップメニュー表題背景色
constexpr int PAL_TITLE_BACK = 6;     // 表題バック
constexpr int PAL_TOP_ITEMS = 7;      // トップメニュー項目背景色
constexpr int PAL_SUB_ITEMS = 8;      // サブメニュー項目背景色
constexpr int PAL_SUB_TITLE = 9;      // サブメニュー表題背景色
constexpr int PAL_MEMO_1 = 10;        // メモ１背景色; memo window k (1-5) is 9 + k
constexpr int PAL_LOGO_2 = 15;        // ロゴ使用色２

// Reverse video, added to 選択カーソル文字色 for selection bars.
constexpr TextColour COLOUR_REVERSE = 0x20;

// Colour items 0 to 18 in the editing screen's order: the three text colours, then
// palette entries 0 to 15.
constexpr int COLOUR_ITEM_COUNT = 19;
// Shift-JIS label of an item (nullptr outside 0..18).
const char* colour_item_label(int item);

// The text colours at the moment of drawing.
TextColour normal_text_colour();
TextColour cursor_text_colour();
TextColour memo_text_colour();

// The defaults into colour_settings; the hardware is not touched.
void set_default_colours();
// All sixteen entries to the graphics palette (code green*256 + red*16 + blue).
void apply_palette();
// Start-up form (explicit_name 0): the file is work_dir followed by name; a missing file
// silently gives the defaults. explicit_name 1: the name as given; a missing file shows
// the open-failure message and keeps the colours. Returns 0 when the file was read,
// -1 when it could not be opened.
int load_colour_file(const char* name, int explicit_name);
// Writes colour_settings in the 19-line format, replacing the file whole; a failure
// shows the open-failure message and leaves any old file as it was. 0, or -1.
int write_colour_file(const char* full_name);
// Asks whether to save, and on Y or RETURN writes work_dir followed by colour_file.
void save_colour_file();
// Removes what a save of the start-up colour file killed part-way left beside it.
void remove_colour_file_leftovers();
