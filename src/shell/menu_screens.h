// The main screen, the top-menu and sub-menu windows with their key loops, the waiting
// loop that keeps the clock and function-key line current, and the idle action.
#pragma once

#include <cstdint>

#include "screen/text_screen.h"

// Selection of a menu window: current = first_visible + cursor_row.
struct TopMenuState {
    int16_t current;
    int16_t first_visible;
    int16_t cursor_row;
};

// Kept for the whole run, so the top menu reopens on the item last selected.
extern TopMenuState top_menu_state;

// Clears both planes and draws the whole main screen: palette, frames, header.
void draw_main_screen();
// Redraws the text and frames of the main screen without clearing the graphics plane.
void redraw_main_screen();

// 1 to quit the shell, 0 to have the caller redraw the main screen and call it again.
int top_menu_loop(int x, int y, int width, int rows, int last_item, TextColour normal_colour,
                  TextColour selection_colour);
// 1 to go back to the top window, 0 when an action has been carried out.
int submenu_loop(int x, int y, int width, int rows, int last_item, TextColour normal_colour,
                 TextColour selection_colour);

// Polls until a key waits (1) or the idle action has run (0).
int wait_for_key_or_idle();
// The dot screen or idle_command, then the main screen drawn again.
void idle_action();
