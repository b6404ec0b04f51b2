// The colour editing screen: a small model of the shell drawn in the current colours
// on the left, every colour item with its value on the right; the palette is
// reprogrammed as values change, so the whole screen shows the result at once. From
// here the colours can be reset, saved under a name and loaded by name or from a list.
#pragma once

// 1 when left with RETURN (the caller then asks whether to save), 0 with ESC. Changes
// stay in effect either way.
int edit_colours();

void draw_colour_sample();   // the left panel
void draw_colour_values();   // the right panel
void show_colour_help();     // returns after one key
void save_colours_as();      // name, confirmation, then the file is written
void load_colours_by_name();
void load_colours_from_list();
// 1 and the full name of the picked colour file in full_name (room for 128 bytes),
// or 0 when nothing was picked.
int choose_colour_file(char* full_name);
