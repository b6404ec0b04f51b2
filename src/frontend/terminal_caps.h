// What the user's terminal can show, from its environment (COLORTERM, TERM and its
// terminfo entry, the variables a multiplexer or emulator sets) and K8_BLOCKS.
#pragma once

#include "frontend/terminal_render.h"

struct TerminalCaps {
    bool truecolor;           // COLORTERM=truecolor or 24bit
    int ansi_colours;         // 8 or 16 when that is all the terminal has, else 0
    bool erase_drops_colour;  // GNU screen
    bool erase_breaks_wide;   // mlterm
    BlockMode blocks;
    bool blocks_narrow;       // tmux (which keeps its own cells) and kitty
};

// term: the TERM value.
TerminalCaps terminal_caps(const char* term);

// Sets up the renderer for the terminal.
void render_init_for(RenderState* st, const TerminalCaps& caps, int term_cols, int term_rows);
