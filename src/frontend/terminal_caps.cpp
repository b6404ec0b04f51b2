#include "frontend/terminal_caps.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// The colours terminfo gives the terminal, -1 when it does not know it.
int terminfo_colours(const char* term) {
    int err = 0;
    TERMINAL* saved = cur_term;
    if (setupterm(term, -1, &err) != OK) {
        set_curterm(saved);
        return -1;
    }
    int n = tigetnum("colors");
    TERMINAL* mine = set_curterm(saved);
    del_curterm(mine);
    return n;
}

}  // namespace

TerminalCaps terminal_caps(const char* term) {
    TerminalCaps c{};
    const char* ct = std::getenv("COLORTERM");
    c.truecolor = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
    // Inside tmux the colours go to tmux, which has all 256 whatever its TERM says,
    // and the terminals calling themselves xterm all have them; elsewhere (GNU
    // screen, the Linux console) an entry of 8 or 16 colours is believed.
    const bool in_tmux = env_set("TMUX");
    const bool xterm_like = term != nullptr && std::strncmp(term, "xterm", 5) == 0;
    if (!c.truecolor && !in_tmux && !xterm_like) {
        int n = terminfo_colours(term);
        if (n >= 0 && n < 256) c.ansi_colours = n >= 16 ? 16 : 8;
    }
    // GNU screen (STY) erases with its default background unless configured otherwise;
    // tmux within it draws for itself.
    c.erase_drops_colour = env_set("STY") && !in_tmux;
    c.erase_breaks_wide = env_set("MLTERM") && !in_tmux;
    c.blocks = block_mode_from(std::getenv("K8_BLOCKS"));
    // Characters of ambiguous width may be two columns wide in a terminal set up so
    // (mlterm in a Japanese locale, VTE, xterm -cjk_width); tmux keeps every cell
    // itself, one column wide, and kitty draws them narrow always.
    c.blocks_narrow = in_tmux || (term != nullptr && std::strcmp(term, "xterm-kitty") == 0);
    return c;
}

void render_init_for(RenderState* st, const TerminalCaps& caps, int term_cols, int term_rows) {
    render_init(st, caps.truecolor, term_cols, term_rows);
    st->ansi_colours = caps.ansi_colours;
    st->erase_drops_colour = caps.erase_drops_colour;
    st->erase_breaks_wide = caps.erase_breaks_wide;
    st->blocks = caps.blocks;
    st->blocks_narrow = caps.blocks_narrow;
}
