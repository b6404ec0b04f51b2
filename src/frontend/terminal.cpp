#include "frontend/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/png_snapshot.h"
#include "frontend/terminal_caps.h"
#include "frontend/terminal_keys.h"
#include "frontend/terminal_render.h"
#include "frontend/terminal_sixel.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

// Buzzer switched on within this time of the last bell belongs to the same beep.
constexpr long long BELL_BURST_MS = 150;

// What the terminal must be given back, readable from a signal handler.
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t screen_active = 0;
volatile sig_atomic_t kitty_active = 0;
volatile sig_atomic_t pictures_active = 0;
struct termios saved_termios;
// The screen is cleared first: a terminal without an alternate screen (GNU screen
// by default) would keep the menu's picture under the command or the shell.
const char LEAVE_SCREEN[] = "\033[0m\033[H\033[2J\033[?25h\033[?1049l";
const char LEAVE_KITTY[] = "\033[<u";
int wake_pipe[2] = {-1, -1};
// The terminal and the wake pipe, registered once: a wait then costs the kernel no
// round of polling each descriptor, a good part of what an idle wake costs.
int wait_set = -1;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

struct Terminal {
    bool ready;
    bool display_open;   // the shell's screen is up
    bool suspended;      // a command runs with the terminal handed back
    bool query_sent;     // the keyboard protocol was asked about
    bool shift_from_key; // the shift byte holds a key's modifiers, not a report
    long long esc_deadline = -1;  // when a held Esc counts as the Esc key, or -1
    bool bell_rung;
    long long last_bell_ms;  // when the terminal's bell rang last
    bool bell_pending;       // to go out with the next frame
    KeyDecoder keys;
    PictureProbe pictures;  // the terminal's answer to the picture query
    SixelProbe sixel;       // its device attributes and cell size
    bool pictures_wanted;   // K8_PICTURES is not "off"
    bool sixel_wanted;      // ... and no multiplexer stands between us and the terminal
    std::string out;
    std::vector<uint16_t> words;
};

Terminal term;
RenderState render;

// Counts the stops of the process (SIGTSTP): a frame being written when one came is
// not written on after it, onto the screen the shell has by then.
volatile sig_atomic_t stops = 0;
// A frame is on its way to the terminal, so an escape sequence or string may be cut.
volatile sig_atomic_t frame_writing = 0;

// Writes all of bytes unless the terminal is gone. A write that a signal cuts short
// (the terminal reads slowly, its buffer is full, a resize comes) goes on with the rest;
// a terminal opened without blocking is waited for a while. Only async-signal-safe
// calls: the signal handlers write the restoring sequences with it. Stops at a stop of
// the process when stop_at is not -1 and no longer equals stops; false then.
bool write_fully(const char* bytes, size_t count, sig_atomic_t stop_at = -1) {
    while (count > 0) {
        if (stop_at != -1 && stop_at != stops) return false;
        ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
            int r = poll(&p, 1, 2000);
            if (r == 0 || (r < 0 && errno != EINTR)) return false;
            continue;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

void write_all(const char* bytes, size_t count) { write_fully(bytes, count); }

// Only async-signal-safe calls: this runs from the signal handlers too. Each flag is
// cleared once its sequence is out whole, so a handler that comes in the middle sends
// it again, whole.
void restore_terminal() {
    // ST first ends a control string a frame cut off; elsewhere it does nothing.
    if (frame_writing && (kitty_active || screen_active)) write_fully("\033\\", 2);
    if (pictures_active) {
        write_fully(PICTURE_DELETE, sizeof PICTURE_DELETE - 1);
        pictures_active = 0;
    }
    if (kitty_active) {
        write_fully(LEAVE_KITTY, sizeof LEAVE_KITTY - 1);
        kitty_active = 0;
    }
    if (screen_active) {
        write_fully(LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
        screen_active = 0;
    }
    if (raw_active) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
        raw_active = 0;
    }
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    restore_terminal();
    errno = saved_errno;
    signal(sig, SIG_DFL);
    raise(sig);
}

// What a stop gave back, to be taken again when the process goes on.
volatile sig_atomic_t stopped_raw = 0;
volatile sig_atomic_t stopped_screen = 0;
volatile sig_atomic_t stopped_kitty = 0;

void wake_main_loop() {
    char b = 0;
    (void)!write(wake_pipe[1], &b, 1);
}

// SIGTSTP (the shell's job control, kill -TSTP): the terminal goes back to the shell as
// we found it, then the process stops; once it goes on (SIGCONT) the main loop takes
// the terminal again and redraws all.
void on_stop_signal(int sig) {
    int saved_errno = errno;
    stops = stops + 1;
    if (raw_active) stopped_raw = 1;
    if (screen_active) stopped_screen = 1;
    if (kitty_active) stopped_kitty = 1;
    restore_terminal();
    frame_writing = 0;
    struct sigaction dfl, mine;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    // Here again: continued, or never stopped (an orphaned process group is not).
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(sig, &mine, nullptr);
    continued = 1;
    wake_main_loop();
    errno = saved_errno;
}

void on_wake_signal(int sig) {
    int saved_errno = errno;
    if (sig == SIGWINCH) resized = 1;
    if (sig == SIGCONT) continued = 1;
    char b = 0;
    (void)!write(wake_pipe[1], &b, 1);
    errno = saved_errno;
}

void install_signals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    // Every signal whose default ends the process, real-time ones included; SIGKILL
    // alone cannot be caught. One that is ignored already (by whoever started us,
    // nohup for one) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
                    SIGSYS, SIGPIPE, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,
                    SIGPWR, SIGSTKFLT}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    dos_ignore_file_size_signal();
    sa.sa_handler = on_wake_signal;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sigaction(SIGCONT, &sa, nullptr);
    struct sigaction old;
    if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        sa.sa_handler = on_stop_signal;
        sigaction(SIGTSTP, &sa, nullptr);
    }
}

void enter_raw() {
    if (raw_active) return;
    struct termios raw = saved_termios;
    // The keys the programs read as keys (CTRL+C, CTRL+S, CTRL+Z, ...) must not
    // stop or signal the process.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_active = 1;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

void leave_raw() {
    if (!raw_active) return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
    raw_active = 0;
}

void terminal_size(int* cols, int* rows) {
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        *cols = ws.ws_col;
        *rows = ws.ws_row;
    } else {
        *cols = 80;
        *rows = 25;
    }
}

// The process goes on after a stop: SIGTSTP gave the terminal back (stopped_ flags),
// or SIGSTOP left it as it was while the shell may have changed the modes and drawn
// on the screen. Either way the modes, the screen, the hidden cursor and the keyboard
// flags are set again and the whole frame drawn anew, at the size the terminal has now.
void take_terminal_again() {
    continued = 0;
    const bool raw = stopped_raw || raw_active;
    const bool screen = stopped_screen || screen_active;
    const bool kitty = stopped_kitty || kitty_active;
    stopped_raw = 0;
    stopped_screen = 0;
    stopped_kitty = 0;
    if (raw) {
        raw_active = 0;
        enter_raw();
    }
    if (!screen) return;
    std::string s = "\033[?1049h\033[?25l";
    if (kitty && !kitty_active) s += "\033[>" + std::to_string(KITTY_FLAGS) + "u";
    screen_active = 1;
    if (kitty) kitty_active = 1;
    pictures_active = render.pictures;  // the frame drawn anew sends the picture again
    write_all(s.data(), s.size());
    render.too_small_shown = false;
    resized = 1;
}

// The terminal's cell in pixels, from its answers or the size it gives the window.
bool sixel_cell(int* cell_w, int* cell_h) {
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
    return sixel_cell_size(term.sixel, ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel, cell_w, cell_h);
}

// A resize may come with another font: the cell size is read again.
void resize_sixel() {
    int w, h;
    if (render.sixel && sixel_cell(&w, &h) && (w != render.sixel_picture.cell_w || h != render.sixel_picture.cell_h))
        render_enable_sixel(&render, w, h);
}

void draw_frame() {
    // What the signals said comes first: a frame drawn after a stop and before the
    // terminal is taken again would land on the shell's screen.
    if (continued) take_terminal_again();
    if (resized) {
        resized = 0;
        int cols, rows;
        terminal_size(&cols, &rows);
        render_resize(&render, cols, rows);
        resize_sixel();
    }
    if (!term.display_open || term.suspended) return;
    term.out.clear();
    // A beep goes out with the frame that answers the key that caused it: one write.
    if (term.bell_pending) term.out += '\a';
    term.bell_pending = false;
    render_frame(&render, machine(), &term.out);
    if (term.out.empty()) return;
    frame_writing = 1;
    // A frame that did not get out whole leaves the terminal's contents unknown.
    if (!write_fully(term.out.data(), term.out.size(), stops)) render_invalidate(&render);
    frame_writing = 0;
}

void ring_pending_bell() {
    if (term.bell_pending) write_all("\a", 1);
    term.bell_pending = false;
}

void show_screen() {
    enter_raw();
    std::string s = "\033[?1049h\033[?25l";
    if (!term.query_sent) {
        // Asks whether the kitty keyboard protocol is spoken; every terminal
        // answers the device attributes request that follows.
        s += "\033[?u";
        if (term.pictures_wanted) s += PICTURE_QUERY;
        if (term.sixel_wanted) s += SIXEL_QUERY;
        s += "\033[c";
        term.query_sent = true;
    } else if (term.keys.kitty_supported) {
        s += "\033[>" + std::to_string(KITTY_FLAGS) + "u";
        kitty_active = 1;
    }
    screen_active = 1;
    pictures_active = render.pictures;
    write_all(s.data(), s.size());
    int cols, rows;
    terminal_size(&cols, &rows);
    render_resize(&render, cols, rows);
}

// Keys typed while the terminal is too small for the screen would act unseen.
void drop_keys_under_notice() {
    if (render_notice_shown(&render) && term.display_open && !term.suspended) term.words.clear();
}

void push_keys(Machine& m) {
    for (uint16_t w : term.words) key_buffer_push(w);
    const uint8_t mask = SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL | SHIFT_BIT_GRPH |
                         (term.keys.modifier_reports ? SHIFT_BIT_CAPS : 0);
    m.shift_keys = static_cast<uint8_t>((m.shift_keys & ~mask) | term.keys.shift | term.keys.caps);
    term.shift_from_key = !term.keys.modifier_reports;
}

// The terminal answered that it shows pictures: the graphics plane goes under the
// text from the next frame on.
void take_picture_answer(const char* bytes, size_t count) {
    if (!term.pictures_wanted || render.pictures) return;
    picture_probe_feed(&term.pictures, bytes, count);
    if (!term.pictures.answered) return;
    render_enable_pictures(&render);
    pictures_active = screen_active && !term.suspended;
}

// The device attributes list sixels and no kitty picture answer came before them:
// the display goes out as sixel pictures, at the terminal's cell size.
void take_sixel_answer(const char* bytes, size_t count) {
    if (!term.sixel_wanted || term.sixel.answered) return;
    sixel_probe_feed(&term.sixel, bytes, count);
    int w, h;
    if (!term.sixel.answered || !term.sixel.sixel || render.pictures || !sixel_cell(&w, &h)) return;
    // The pictures draw the text with the font of the PNG dump: without it, text stays text.
    uint16_t glyph[16];
    bool wide;
    if (!font_glyph('A', glyph, &wide)) return;
    render_enable_sixel(&render, w, h);
}

// Reads what the terminal sent; false when the terminal is gone.
bool read_input(Machine& m) {
    char buf[4096];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    term.words.clear();
    key_decoder_feed(&term.keys, buf, static_cast<size_t>(n), &term.words);
    drop_keys_under_notice();
    push_keys(m);
    take_picture_answer(buf, static_cast<size_t>(n));
    take_sixel_answer(buf, static_cast<size_t>(n));
    if (term.keys.kitty_supported && !kitty_active && screen_active && !term.suspended) {
        std::string s = "\033[>" + std::to_string(KITTY_FLAGS) + "u";
        write_all(s.data(), s.size());
        kitty_active = 1;
    }
    return true;
}

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void terminal_gone() {
    restore_terminal();
    std::fprintf(stderr, "%s: the terminal has gone away\n", program_invocation_short_name);
    std::_Exit(1);
}

void handle_wake() {
    char drain[64];
    while (read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
    draw_frame();
}

}  // namespace

int terminal_init() {
    const char* name = program_invocation_short_name;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: standard input and output are not a terminal (set K8_DISPLAY=headless to run without one)\n", name);
        return -1;
    }
    const char* t = std::getenv("TERM");
    if (t == nullptr || t[0] == '\0' || std::strcmp(t, "dumb") == 0) {
        std::fprintf(stderr, "%s: this terminal (TERM=%s) cannot show the menu screen (set K8_DISPLAY=headless to run without one)\n",
                     name, t ? t : "");
        return -1;
    }
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
        std::fprintf(stderr, "%s: cannot read the terminal's settings: %s\n", name, std::strerror(errno));
        return -1;
    }
    if (key_decoder_open(&term.keys, t) != 0) {
        std::fprintf(stderr, "%s: cannot set up key input for TERM=%s\n", name, t);
        return -1;
    }
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0 || (wait_set = epoll_create1(EPOLL_CLOEXEC)) < 0) {
        std::fprintf(stderr, "%s: %s\n", name, std::strerror(errno));
        return -1;
    }
    for (int fd : {STDIN_FILENO, wake_pipe[0]}) {
        struct epoll_event ev;
        std::memset(&ev, 0, sizeof ev);
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (epoll_ctl(wait_set, EPOLL_CTL_ADD, fd, &ev) != 0) {
            std::fprintf(stderr, "%s: cannot wait for terminal input: %s\n", name, std::strerror(errno));
            return -1;
        }
    }
    int cols, rows;
    terminal_size(&cols, &rows);
    render_init_for(&render, terminal_caps(t), cols, rows);
    const char* pictures = std::getenv("K8_PICTURES");
    term.pictures_wanted = pictures == nullptr || std::strcmp(pictures, "off") != 0;
    // tmux and GNU screen answer the questions themselves and pass no sixels on.
    term.sixel_wanted = term.pictures_wanted && !std::getenv("TMUX") && !std::getenv("STY");
    install_signals();
    std::atexit(restore_terminal);
    term.ready = true;
    return 0;
}

void terminal_display_open() {
    if (!term.ready || term.display_open) return;
    term.display_open = true;
    term.suspended = false;
    show_screen();
}

void terminal_display_close() {
    if (!term.ready || !term.display_open) return;
    ring_pending_bell();
    // The answer to the protocol query must not reach the shell the user returns to.
    Machine& m = machine();
    long long until = now_ms() + 200;
    while (term.query_sent && !term.keys.device_answered && now_ms() < until) {
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(until - now_ms())) <= 0) break;
        if (!read_input(m)) break;
    }
    restore_terminal();
    term.display_open = false;
    term.suspended = false;
}

void terminal_suspend() {
    if (!term.ready || !term.display_open || term.suspended) return;
    ring_pending_bell();
    restore_terminal();
    term.suspended = true;
}

// Called when the shell starts drawing again: the frame is shown at the next wait,
// once the drawing is done.
void terminal_resume() {
    if (!term.ready || !term.display_open || !term.suspended) return;
    term.suspended = false;
    show_screen();
}

void terminal_beep() {
    if (!term.ready) return;
    // One beep of a program may switch the buzzer on several times (bells written in
    // a row): the terminal's bell rings once for the burst. The key click never
    // comes here: a bell for every key would be no click.
    long long now = now_ms();
    if (term.bell_rung && now - term.last_bell_ms < BELL_BURST_MS) return;
    term.bell_rung = true;
    term.last_bell_ms = now;
    if (term.display_open && !term.suspended)
        term.bell_pending = true;
    else
        write_all("\a", 1);
}

void terminal_wait_input(int timeout_ms) {
    if (!term.ready) return;
    Machine& m = machine();
    // Outside the shell's screen a key is still read one at a time, unechoed.
    bool raw_here = !raw_active;
    if (raw_here) enter_raw();
    draw_frame();
    // Without reports of the modifier keys, a key's modifiers count as held until
    // the program has taken the key.
    if (term.shift_from_key && m.key_count == 0) {
        m.shift_keys &= static_cast<uint8_t>(~(SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL | SHIFT_BIT_GRPH));
        term.shift_from_key = false;
    }
    // An idle wake costs one epoll_wait and nothing more: the clock is read only
    // while an Esc waits for the rest of its sequence. A timed wait ends at the first wake;
    // the caller asks again when it wants to wait on.
    for (;;) {
        int wait = timeout_ms;
        if (key_decoder_waiting(&term.keys)) {
            long long now = now_ms();
            if (term.esc_deadline < 0) term.esc_deadline = now + KEY_ESC_WAIT_MS;
            if (now >= term.esc_deadline) {
                term.words.clear();
                key_decoder_flush(&term.keys, &term.words);
                drop_keys_under_notice();
                push_keys(m);
                term.esc_deadline = -1;
                if (!term.words.empty()) break;
                continue;
            }
            int esc_wait = static_cast<int>(term.esc_deadline - now);
            if (wait < 0 || esc_wait < wait) wait = esc_wait;
        } else {
            term.esc_deadline = -1;
        }
        struct epoll_event ready[2];
        int r = epoll_wait(wait_set, ready, 2, wait);
        if (r < 0 && errno != EINTR) break;
        bool input = false;
        for (int i = 0; i < r; i++) {
            if (ready[i].data.fd == wake_pipe[0]) handle_wake();
            else input = true;
        }
        if (input) {
            uint8_t shift_before = m.shift_keys;
            if (!read_input(m)) terminal_gone();
            if (!term.words.empty() || m.shift_keys != shift_before) break;
        }
        if (timeout_ms >= 0 || m.key_count > 0) break;
    }
    if (raw_here) leave_raw();
}
