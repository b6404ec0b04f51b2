/*
 * Runs the session's program on a pty and shows what it prints as a grid of character cells.
 * Output goes from console_read into libvterm, whose callbacks mark the shared state in con as
 * changed; console_compose then paints the whole grid and clears the mark. Input goes the other
 * way: console_key and console_text hand keys to libvterm, which encodes them and calls on_output
 * to write them to the pty. console_start has to come first, since it makes the terminal that
 * reading, drawing and typing use.
 */
#include "frontend/window_console.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/png_snapshot.h"
#include "platform/machine.h"

namespace {

// Reading stops after this much at a time, so that a flood of output leaves the
// window its events.
constexpr size_t READ_SHARE = 256 * 1024;
// The 80 x 25 cells fill the picture exactly: 80 * 8 = 640 and 25 * 16 = 400.
constexpr int CELL_W = 8, CELL_H = 16;

struct Console {
    int fd = -1;
    pid_t pid = -1;
    // screen and state below are obtained from vt and belong to it.
    VTerm* vt;
    VTermScreen* screen;
    VTermState* state;
    bool changed = true;
    bool cursor_visible = true;
    // Kept for console_reset_modes, which may leave the alternate screen only when it is on.
    bool altscreen = false;
};

Console con;

// The machine's eight text colours, and a grey for the dark bright black.
const uint32_t COLOURS[16] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
                              0x777777, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The casts keep the low byte of each shift: 0xFFFF00 >> 8 is 0xFFFF, which becomes green 0xFF.
VTermColor rgb(uint32_t c) {
    VTermColor v;
    vterm_color_rgb(&v, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
    return v;
}

// A cell's colour may be a palette index, so the screen first turns it into RGB; c is a copy, and
// the cell keeps its own form.
uint32_t colour_of(VTermColor c) {
    vterm_screen_convert_color_to_rgb(con.screen, &c);
    return static_cast<uint32_t>(c.rgb.red) << 16 | c.rgb.green << 8 | c.rgb.blue;
}

int on_damage(VTermRect, void*) {
    con.changed = true;
    return 1;
}

int on_move_cursor(VTermPos, VTermPos, int visible, void*) {
    con.cursor_visible = visible;
    con.changed = true;
    return 1;
}

// Returning 1 accepts the property; libvterm takes 0 as a refusal and does not store the new
// value.
int on_term_prop(VTermProp prop, VTermValue* value, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        con.cursor_visible = value->boolean;
        con.changed = true;
    } else if (prop == VTERM_PROP_ALTSCREEN) {
        con.altscreen = value->boolean;
    }
    return 1;
}

// The order is libvterm's: damage, moverect, movecursor, settermprop, then four that are not
// handled. Without moverect, scrolled text is reported as damage, so on_damage sees it too.
const VTermScreenCallbacks CALLBACKS = {on_damage, nullptr, on_move_cursor, on_term_prop, nullptr, nullptr, nullptr, nullptr};

// What the terminal answers (keys typed, replies to queries) goes to the program.
void on_output(const char* s, size_t len, void*) {
    while (len > 0 && con.fd >= 0) {
        ssize_t r = write(con.fd, s, len);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;  // a program that reads nothing loses what it is not reading
        s += r;
        len -= static_cast<size_t>(r);
    }
}

// Paints one cell into a picture GFX_WIDTH pixels wide. Row 1, column 2, pixel row 3 begins at (16
// + 3) * 640 + 16 = 12176.
void draw_cell(uint32_t* px, int row, int col, const VTermScreenCell& cell, bool cursor) {
    uint32_t fg = colour_of(cell.fg), bg = colour_of(cell.bg);
    if (cell.attrs.reverse) std::swap(fg, bg);
    // A second swap undoes the first, so the cursor still stands out on a reversed cell.
    if (cursor) std::swap(fg, bg);
    // The terminal's width decides how many pixels are painted, not the glyph's, so that the
    // columns stay aligned.
    const int width = cell.width == 2 ? 2 : 1;
    uint16_t rows[16] = {};
    bool wide = false;
    uint32_t cp = cell.chars[0];
    // An empty cell (0) or a blank needs no glyph and paints background only; a character the font
    // lacks shows as a question mark.
    if (cp > ' ' && !font_glyph(cp, rows, &wide)) font_glyph('?', rows, &wide);
    for (int y = 0; y < CELL_H; y++) {
        uint16_t bits = cp > ' ' ? rows[y] : 0;
        if (cell.attrs.underline && y == CELL_H - 1) bits = 0xFFFF;
        uint32_t* line = px + (row * CELL_H + y) * GFX_WIDTH + col * CELL_W;
        // Bit 15 is the leftmost pixel, so a narrow cell uses the upper eight bits. The second
        // test keeps a wide cell in the last column from running into the next pixel row.
        for (int x = 0; x < CELL_W * width && col * CELL_W + x < GFX_WIDTH; x++)
            line[x] = (bits & (0x8000 >> x)) ? fg : bg;
    }
}

}  // namespace

// The terminal is set up in full before the fork, so the first output already finds its callbacks
// and colours. Only a failed fork returns -1: when the program cannot be executed, the child
// writes the message to the pty, where the console shows it, and ends with 127.
int console_start(char* const argv[], const std::string& socket_path) {
    con.vt = vterm_new(CONSOLE_ROWS, CONSOLE_COLUMNS);
    vterm_set_utf8(con.vt, 1);
    vterm_output_set_callback(con.vt, on_output, nullptr);
    con.state = vterm_obtain_state(con.vt);
    con.screen = vterm_obtain_screen(con.vt);
    vterm_screen_set_callbacks(con.screen, &CALLBACKS, nullptr);
    vterm_screen_enable_altscreen(con.screen, 1);
    vterm_screen_reset(con.screen, 1);
    for (int i = 0; i < 16; i++) {
        VTermColor c = rgb(COLOURS[i]);
        vterm_state_set_palette_color(con.state, i, &c);
    }
    VTermColor fg = rgb(0xFFFFFF), bg = rgb(0x000000);
    vterm_state_set_default_colors(con.state, &fg, &bg);

    struct winsize size {};
    size.ws_row = CONSOLE_ROWS;
    size.ws_col = CONSOLE_COLUMNS;
    size.ws_xpixel = GFX_WIDTH;
    size.ws_ypixel = GFX_HEIGHT;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::fprintf(stderr, "%s: cannot make a terminal for the session: %s\n", program_invocation_short_name,
                     std::strerror(errno));
        return -1;
    }
    if (pid == 0) {
        setenv("K8_DISPLAY", "window", 1);
        setenv("K8_WINDOW", socket_path.c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("COLORTERM", "truecolor", 1);
        // Programs that trust these variables would take the size of the terminal k8menu-window
        // was started from, not that of this pty.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // The window process ignores SIGPIPE, and an ignored signal stays ignored across exec.
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[0], argv);
        std::fprintf(stderr, "%s: cannot start %s: %s\n", program_invocation_short_name, argv[0], std::strerror(errno));
        // _exit leaves out the exit handlers copied from the parent, which are not the child's to
        // run.
        _exit(127);
    }
    // A program started later must not inherit the master: the pty would stay open after
    // console_hangup closes it here.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // Without O_NONBLOCK the loop in console_read would stop the window once the pty is empty, and
    // on_output would wait for a program that does not read.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    con.fd = master;
    con.pid = pid;
    return 0;
}

int console_fd() { return con.fd; }
pid_t console_pid() { return con.pid; }

bool console_read() {
    if (con.fd < 0) return false;
    char chunk[16384];
    size_t taken = 0;
    // Sixteen full chunks make up the share; what is left stays in the pty, and the caller's next
    // poll reports it.
    while (taken < READ_SHARE) {
        ssize_t r = read(con.fd, chunk, sizeof chunk);
        if (r > 0) {
            vterm_input_write(con.vt, chunk, static_cast<size_t>(r));
            taken += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) break;
        return false;  // EIO: every holder of the terminal has closed it
    }
    vterm_screen_flush_damage(con.screen);
    return true;
}

bool console_changed() { return con.changed; }

// Every cell is drawn again, whatever changed, so px needs no earlier content.
void console_compose(uint32_t* px) {
    VTermPos cursor;
    vterm_state_get_cursorpos(con.state, &cursor);
    for (int row = 0; row < CONSOLE_ROWS; row++) {
        for (int col = 0; col < CONSOLE_COLUMNS; col++) {
            VTermScreenCell cell;
            if (!vterm_screen_get_cell(con.screen, VTermPos{row, col}, &cell)) continue;
            bool at_cursor = con.cursor_visible && cursor.row == row && cursor.col == col;
            draw_cell(px, row, col, cell, at_cursor);
            // draw_cell has painted both halves of a wide character; drawing the next column would
            // cover the right one.
            if (cell.width == 2) col++;
        }
    }
    con.changed = false;
}

void console_reset_modes() {
    // Leaving the alternate screen also puts the cursor back where it was saved: done
    // only when it is on.
    if (con.altscreen) vterm_input_write(con.vt, "\033[?1049l", 8);
    static const char RESET[] = "\033[?25h\033[0m";
    // The sequences go to libvterm as if the program had printed them, and the text on the screen
    // stays. The - 1 leaves out the closing zero byte.
    vterm_input_write(con.vt, RESET, sizeof RESET - 1);
    vterm_screen_flush_damage(con.screen);
    con.changed = true;
}

// Plain characters do nothing here: they arrive as text events through console_text and would
// otherwise be typed twice.
void console_key(const SDL_Keysym& k) {
    int mod = VTERM_MOD_NONE;
    if (k.mod & KMOD_SHIFT) mod |= VTERM_MOD_SHIFT;
    if (k.mod & KMOD_CTRL) mod |= VTERM_MOD_CTRL;
    if (k.mod & KMOD_ALT) mod |= VTERM_MOD_ALT;
    VTermModifier m = static_cast<VTermModifier>(mod);
    VTermKey key = VTERM_KEY_NONE;
    switch (k.sym) {
    case SDLK_RETURN: key = VTERM_KEY_ENTER; break;
    case SDLK_KP_ENTER: key = VTERM_KEY_KP_ENTER; break;
    case SDLK_TAB: key = VTERM_KEY_TAB; break;
    case SDLK_BACKSPACE: key = VTERM_KEY_BACKSPACE; break;
    case SDLK_ESCAPE: key = VTERM_KEY_ESCAPE; break;
    case SDLK_UP: key = VTERM_KEY_UP; break;
    case SDLK_DOWN: key = VTERM_KEY_DOWN; break;
    case SDLK_LEFT: key = VTERM_KEY_LEFT; break;
    case SDLK_RIGHT: key = VTERM_KEY_RIGHT; break;
    case SDLK_INSERT: key = VTERM_KEY_INS; break;
    case SDLK_DELETE: key = VTERM_KEY_DEL; break;
    case SDLK_HOME: key = VTERM_KEY_HOME; break;
    case SDLK_END: key = VTERM_KEY_END; break;
    case SDLK_PAGEUP: key = VTERM_KEY_PAGEUP; break;
    case SDLK_PAGEDOWN: key = VTERM_KEY_PAGEDOWN; break;
    default:
        // The function keys' codes run on without a gap, so F1 gives 1 and F12 gives 12.
        if (k.sym >= SDLK_F1 && k.sym <= SDLK_F12) key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(k.sym - SDLK_F1 + 1));
        break;
    }
    if (key != VTERM_KEY_NONE) {
        vterm_keyboard_key(con.vt, key, m);
        return;
    }
    // CTRL with a character types no text event: the character with the modifier
    // (CTRL+C is 03h, the terminal's interrupt).
    if ((k.mod & KMOD_CTRL) && k.sym >= 0x20 && k.sym < 0x7F)
        vterm_keyboard_unichar(con.vt, static_cast<uint32_t>(k.sym), m);
}

// Decodes UTF-8 one character at a time. E3 81 82 has two extra bytes: E3 & 0F is 3, then 3 << 6 |
// 1 is C1h, and C1h << 6 | 2 is 3042h. A malformed sequence drops the rest of the text.
void console_text(const char* utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        uint32_t cp = *s;
        int extra = cp < 0x80 ? 0 : (cp & 0xE0) == 0xC0 ? 1 : (cp & 0xF0) == 0xE0 ? 2 : (cp & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return;
        cp = extra == 0 ? cp : cp & (0x3F >> extra);
        for (int i = 1; i <= extra; i++) {
            // The closing zero fails this test too, so a sequence cut short is not read past its
            // end.
            if ((s[i] & 0xC0) != 0x80) return;
            cp = cp << 6 | (s[i] & 0x3F);
        }
        vterm_keyboard_unichar(con.vt, cp, VTERM_MOD_NONE);
        s += extra + 1;
    }
}

std::string console_text_rows() {
    std::string out;
    for (int row = 0; row < CONSOLE_ROWS; row++) {
        char line[CONSOLE_COLUMNS * 4 + 1];
        size_t n = vterm_screen_get_text(con.screen, line, sizeof line - 1, VTermRect{row, row + 1, 0, CONSOLE_COLUMNS});
        while (n > 0 && line[n - 1] == ' ') n--;
        out.append(line, n);
        out += '\n';
    }
    return out;
}

void console_hangup() {
    // forkpty made the program the leader of its own session, so its pid also names its process
    // group.
    if (con.pid > 0) kill(-con.pid, SIGHUP);
    if (con.fd >= 0) close(con.fd);
    // With -1 here on_output and console_read do nothing and a second hangup closes nothing; pid
    // stays, so the caller can still wait for the program.
    con.fd = -1;
}
