#include "frontend/window_session.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/window.h"
#include "frontend/window_console.h"
#include "frontend/window_protocol.h"
#include "platform/machine.h"

namespace {

// A shell that has given up its screen, or gone, leaves its picture up this long
// unless the console gets output first: a menu that runs no command with output
// shows no empty console between two of its runs.
constexpr Uint64 CONSOLE_DELAY_MS = 300;
// The console is drawn at most this often while output floods in.
constexpr Uint64 CONSOLE_FRAME_MS = 16;
// After the screenshot key, the shell has this long to draw its screen without the
// modifiers' labels.
constexpr Uint64 SNAP_WAIT_MS = 300;
// The program that the closed window hung up has this long to end before it is killed.
constexpr int HANGUP_GRACE_MS = 2000;

enum Shows { SHOWS_CONSOLE, SHOWS_MENU };

struct Session {
    Shows shows = SHOWS_CONSOLE;
    bool menu_wanted;         // the shell's screen is up
    Uint64 console_due;       // when the console takes over (0: not waiting for it)
    bool key_wait;            // the shell waits for a key outside its screen
    int listen_fd = -1, client_fd = -1;
    bool client_dead;
    bool client_fresh;        // connected, and has not yet said what it shows
    std::vector<SDL_Event> held;  // keys typed between two shells
    // Shells that a newer one has come over (a menu started from a command of
    // another): each takes the window back when the one above it has gone.
    std::vector<std::pair<int, WindowMessageReader>> parked;
    bool menu_stale;          // menu_px is not the picture the shell thinks it has
    WindowMessageReader reader;
    std::vector<uint32_t> menu_px, console_px;
    uint8_t shift_sent;       // the modifier bits the shell has
    uint8_t shift_held;
    Uint64 snap_due;          // a screenshot waits for the shell's frame (0: none)
    Uint64 last_console_frame;
    bool console_pending;
    std::string socket_path, socket_dir;
    bool own_dir;
    int wake[2] = {-1, -1};
    SDL_sem* ack;
    Uint32 io_event;          // with the io thread only
    int exit_code = -1;
};

Session s;

const char* program() { return program_invocation_short_name; }

void on_signal(int) {
    int saved = errno;
    char c = 0;
    if (write(s.wake[1], &c, 1) < 0) {
    }
    errno = saved;
}

volatile sig_atomic_t hang_up_asked = 0;
void on_end_signal(int sig) {
    hang_up_asked = sig;
    on_signal(sig);
}

// A private folder for the socket: the user's own runtime folder, else a new one.
bool make_socket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    std::string dir;
    if (runtime && runtime[0] == '/' && lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) == 0) {
        dir = runtime;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/k8menu-window.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) pattern = "/tmp/k8menu-window.XXXXXX";
        if (pattern.find("XXXXXX") != std::string::npos && mkdtemp(pattern.data()) == nullptr) return false;
        dir = pattern;
        s.socket_dir = dir;
        s.own_dir = true;
    }
    s.socket_path = dir + "/k8menu-window." + std::to_string(getpid());
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (s.socket_path.size() >= sizeof addr.sun_path) return false;
    std::strcpy(addr.sun_path, s.socket_path.c_str());
    unlink(s.socket_path.c_str());
    s.listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    mode_t old = umask(077);
    bool ok = s.listen_fd >= 0 && bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(s.listen_fd, 4) == 0;
    umask(old);
    return ok;
}

void remove_socket() {
    if (!s.socket_path.empty()) unlink(s.socket_path.c_str());
    if (s.own_dir) rmdir(s.socket_dir.c_str());
}

// Every way out of the window process hangs the session up and removes the socket.
void at_exit() {
    console_hangup();
    remove_socket();
}

// The files the session waits on besides the window system's events.
int io_fds(struct pollfd* p) {
    int n = 0;
    p[n++] = {s.wake[0], POLLIN, 0};
    p[n++] = {s.listen_fd, POLLIN, 0};
    if (s.client_fd >= 0) p[n++] = {s.client_fd, POLLIN, 0};
    if (console_fd() >= 0) p[n++] = {console_fd(), POLLIN, 0};
    return n;
}

// Where the window system gives no file to wait on (Wayland), a thread waits on the
// others, so that the main thread can sleep in SDL's event wait; each wake is one
// event, handled before the next poll.
int io_thread(void*) {
    for (;;) {
        struct pollfd p[4];
        int n = io_fds(p);
        if (poll(p, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR) return 0;
        SDL_Event e{};
        e.type = s.io_event;
        SDL_PushEvent(&e);
        SDL_SemWait(s.ack);
    }
}

void show_menu() {
    if (s.shows != SHOWS_MENU) window_set_title("k8menu");
    s.shows = SHOWS_MENU;
    s.console_due = 0;
    window_show(s.menu_px.data());
}

void route_key(const SDL_Event& e);

void show_console() {
    s.shows = SHOWS_CONSOLE;
    s.console_due = 0;
    console_compose(s.console_px.data());
    s.last_console_frame = SDL_GetTicks64();
    s.console_pending = false;
    window_show(s.console_px.data());
    window_set_title("k8menu: console");
    // Keys typed after the last shell went are the console's.
    std::vector<SDL_Event> held;
    held.swap(s.held);
    for (const SDL_Event& e : held) route_key(e);
}

void send_keys(uint8_t shift, const std::vector<uint16_t>& words) {
    if (s.client_fd < 0 || s.client_dead) return;
    std::string payload(1, static_cast<char>(shift));
    payload.append(reinterpret_cast<const char*>(words.data()), words.size() * 2);
    if (window_message_send(s.client_fd, WM_KEYS, payload.data(), payload.size(), true) != 0 && errno != EAGAIN) {
        s.client_dead = true;
        on_signal(0);
    }
    s.shift_sent = shift;
}

// A shell that is starting (its screen not up yet) takes the keys typed into the
// picture of the last one.
bool keys_to_shell() { return s.client_fd >= 0 && (s.menu_wanted || s.key_wait || s.client_fresh); }

void save_now() {
    if (s.shows == SHOWS_CONSOLE && console_changed()) show_console();
    window_save_picture(s.shows == SHOWS_CONSOLE ? console_text_rows() : "");
    s.snap_due = 0;
    if (s.shift_sent != s.shift_held && s.shows == SHOWS_MENU) send_keys(s.shift_held, {});
}

// The screenshot keys save the picture without the labels that SHIFT, CTRL or GRPH
// held with them show: the shell is given the modifiers let go and draws once more.
void screenshot() {
    const uint8_t labels = SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL | SHIFT_BIT_GRPH;
    if (s.shows == SHOWS_MENU && s.client_fd >= 0 && (s.shift_sent & labels)) {
        send_keys(static_cast<uint8_t>(s.shift_sent & ~labels), {});
        s.snap_due = SDL_GetTicks64() + SNAP_WAIT_MS;
        return;
    }
    save_now();
}

void take_frame(const std::string& payload) {
    WindowFrameHeader h;
    if (payload.size() < sizeof h) return;
    std::memcpy(&h, payload.data(), sizeof h);
    size_t rows = h.rows;
    if (h.first_row + rows > GFX_HEIGHT || payload.size() != sizeof h + rows * GFX_WIDTH * 4) return;
    std::memcpy(&s.menu_px[h.first_row * GFX_WIDTH], payload.data() + sizeof h, rows * GFX_WIDTH * 4);
    if (h.first_row == 0 && rows == GFX_HEIGHT) s.menu_stale = false;
    if (s.menu_stale) return;
    if (h.cursor_w > 0) window_set_input_rect(h.cursor_x, h.cursor_y, h.cursor_w, h.cursor_h);
    if (s.menu_wanted) show_menu();
    if (s.snap_due != 0) save_now();
}

void handle_messages();

void drop_client() {
    close(s.client_fd);
    s.client_fd = -1;
    s.client_dead = false;
    s.reader.buffer.clear();
    s.key_wait = false;
    s.menu_wanted = false;
    s.client_fresh = false;
    if (s.shows == SHOWS_MENU && s.console_due == 0) s.console_due = SDL_GetTicks64() + CONSOLE_DELAY_MS;
    // The shell under it, suspended while its command ran, is the window's again.
    if (!s.parked.empty()) {
        s.client_fd = s.parked.back().first;
        s.reader = std::move(s.parked.back().second);
        s.parked.pop_back();
        s.menu_stale = true;
        window_message_send(s.client_fd, WM_REDRAW, nullptr, 0, true);
    }
}

void handle_shell() {
    if (!window_message_read(s.client_fd, &s.reader)) s.client_dead = true;
    handle_messages();
    // A shell that had ended while it was parked is gone too.
    while (s.client_dead) {
        drop_client();
        if (s.client_fd >= 0 && !window_message_read(s.client_fd, &s.reader)) s.client_dead = true;
        if (s.client_fd >= 0) handle_messages();
    }
}

void handle_messages() {
    uint8_t type;
    std::string payload;
    while (window_message_next(&s.reader, &type, &payload)) {
        switch (type) {
        case WM_MENU: {
            const bool first = s.client_fresh;
            s.client_fresh = false;
            s.menu_wanted = true;
            s.key_wait = false;
            // What the last command left on the console (the alternate screen, say)
            // does not stay for the next one.
            console_reset_modes();
            // A shell back from its command may draw what the window has already.
            if (!first && !s.menu_stale) show_menu();
            s.shift_sent = 0;
            if (s.shift_held) send_keys(s.shift_held, {});
            break;
        }
        case WM_CONSOLE:
            s.client_fresh = false;
            s.menu_wanted = false;
            if (s.shows == SHOWS_MENU) s.console_due = SDL_GetTicks64() + CONSOLE_DELAY_MS;
            break;
        case WM_FRAME: take_frame(payload); break;
        case WM_BEEP: window_beep(); break;
        case WM_CLICK: window_click(); break;
        case WM_KEY_WAIT: s.key_wait = true; break;
        default: break;
        }
    }
}

void child_ended() {
    int status;
    if (waitpid(console_pid(), &status, WNOHANG) != console_pid()) return;
    s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A shell that has connected or gone, and what it has sent. Also called before a key
// is given to anyone, so that a key never goes to a shell that has ended already.
void take_shells() {
    const int before = s.client_fd;
    int fd = accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        // The shell there may have ended already (the last run of the menu, before
        // the next one); if not, the new one has come over it.
        if (s.client_fd >= 0) handle_shell();
        if (s.client_fd >= 0) {
            s.parked.emplace_back(s.client_fd, std::move(s.reader));
            s.reader.buffer.clear();
            s.menu_wanted = s.key_wait = false;
        }
        s.client_fd = fd;
        s.client_fresh = true;
    }
    if (s.client_fd >= 0) handle_shell();
    // The io thread, if there is one, polls the shell's socket that is now there.
    if (s.io_event != 0 && s.client_fd != before) on_signal(0);
    if (s.client_fd >= 0 && !s.held.empty()) {
        std::vector<SDL_Event> held;
        held.swap(s.held);
        for (const SDL_Event& e : held) route_key(e);
    }
}

void handle_io() {
    char drain[64];
    while (read(s.wake[0], drain, sizeof drain) > 0) {
    }
    take_shells();
    if (console_fd() >= 0) {
        if (!console_read()) console_hangup();
        if (console_changed()) {
            if (s.shows == SHOWS_MENU && !s.menu_wanted) show_console();
            s.console_pending = s.shows == SHOWS_CONSOLE;
        }
    }
    child_ended();
}

void route_key(const SDL_Event& e) {
    if (keys_to_shell()) {
        std::vector<uint16_t> words;
        if (e.type == SDL_KEYDOWN) {
            if (uint16_t k = window_key_word(e.key.keysym)) words.push_back(k);
        } else if (e.type == SDL_TEXTINPUT) {
            window_text_words(e.text.text, &words);
        }
        uint8_t shift = e.type == SDL_TEXTINPUT ? s.shift_held : window_modifier_bits(e.key.keysym.mod);
        if (!words.empty() || shift != s.shift_sent) send_keys(shift, words);
        if (!words.empty()) s.key_wait = false;
    } else if (s.shows == SHOWS_MENU && s.client_fd < 0) {
        if (e.type != SDL_KEYUP) s.held.push_back(e);
    } else if (e.type == SDL_KEYDOWN) {
        console_key(e.key.keysym);
    } else if (e.type == SDL_TEXTINPUT) {
        console_text(e.text.text);
    }
}

void handle_event(const SDL_Event& e, bool* closed) {
    switch (e.type) {
    case SDL_QUIT: *closed = true; break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) *closed = true;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys let go while the focus was elsewhere are let go here too.
            s.shift_held = static_cast<uint8_t>(window_modifier_bits(static_cast<Uint16>(SDL_GetModState())) &
                                                 SHIFT_BIT_CAPS);
            if (s.shows == SHOWS_MENU) send_keys(s.shift_held, {});
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            window_repaint();
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        s.shift_held = window_modifier_bits(e.key.keysym.mod);
        if (e.type == SDL_KEYDOWN && window_is_screenshot_key(e.key.keysym)) {
            screenshot();
            break;
        }
        take_shells();
        route_key(e);
        break;
    case SDL_TEXTINPUT:
        take_shells();
        route_key(e);
        break;
    default:
        if (s.io_event != 0 && e.type == s.io_event) {
            handle_io();
            SDL_SemPost(s.ack);
        }
        break;
    }
}

// The time until the next thing the loop does on its own, or -1.
int next_wait(Uint64 now) {
    long long wait = -1;
    auto sooner = [&](long long at) {
        long long left = std::max(0LL, at - static_cast<long long>(now));
        if (wait < 0 || left < wait) wait = left;
    };
    if (s.console_due) sooner(static_cast<long long>(s.console_due));
    if (s.snap_due) sooner(static_cast<long long>(s.snap_due));
    if (s.console_pending) sooner(static_cast<long long>(s.last_console_frame + CONSOLE_FRAME_MS));
    int audio = window_audio_tick();
    if (audio >= 0) sooner(static_cast<long long>(now) + audio);
    return static_cast<int>(wait);
}

// Ends what the closed window leaves: the pty hung up, the program waited for a
// while, then killed with what is left of its process group.
void hang_up_session() {
    console_hangup();
    for (int waited = 0; waited < HANGUP_GRACE_MS && s.exit_code < 0; waited += 20) {
        child_ended();
        if (s.exit_code < 0) SDL_Delay(20);
    }
    if (s.exit_code < 0) {
        kill(-console_pid(), SIGKILL);
        waitpid(console_pid(), nullptr, 0);
    }
}

}  // namespace

int window_session_run(int argc, char** argv) {
    std::vector<char*> child;
    std::string k8;
    if (argc >= 2) {
        for (int i = 1; i < argc; i++) child.push_back(argv[i]);
    } else {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        k8 = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        k8 = k8.substr(0, k8.rfind('/') + 1) + "k8";
        child.push_back(k8.data());
    }
    child.push_back(nullptr);
    // A shell of this session must not start a window of its own.
    unsetenv("K8_WINDOW");
    if (window_open() != 0) return 2;
    if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0 || !make_socket()) {
        std::fprintf(stderr, "%s: cannot make the window's socket: %s\n", program(), std::strerror(errno));
        remove_socket();
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &sa, nullptr);
    sa.sa_handler = on_end_signal;
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
    if (console_start(child.data(), s.socket_path) != 0) {
        remove_socket();
        return 2;
    }
    std::atexit(at_exit);
    s.menu_px.assign(GFX_WIDTH * GFX_HEIGHT, 0);
    s.console_px.assign(GFX_WIDTH * GFX_HEIGHT, 0);
    // With X11 the session waits on the X connection and its own files at once: one
    // wake for each frame of the menu, none in between.
    const int x11 = window_event_fd();
    if (x11 < 0) {
        s.io_event = SDL_RegisterEvents(1);
        s.ack = SDL_CreateSemaphore(0);
        if (SDL_CreateThread(io_thread, "k8menu-io", nullptr) == nullptr) {
            std::fprintf(stderr, "%s: %s\n", program(), SDL_GetError());
            return 2;
        }
    }
    show_console();

    bool closed = false;
    while (!closed && s.exit_code < 0 && !hang_up_asked && !window_lost()) {
        SDL_Event e;
        Uint64 now = SDL_GetTicks64();
        int wait = next_wait(now);
        if (x11 >= 0) {
            while (!closed && SDL_PollEvent(&e)) handle_event(e, &closed);
            struct pollfd p[5];
            int n = io_fds(p);
            p[n++] = {x11, POLLIN, 0};
            if (!closed && poll(p, static_cast<nfds_t>(n), next_wait(SDL_GetTicks64())) > 0) handle_io();
        } else {
            bool got = wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, wait);
            if (got) handle_event(e, &closed);
        }
        now = SDL_GetTicks64();
        if (s.console_due && now >= s.console_due) show_console();
        if (s.snap_due && now >= s.snap_due) save_now();
        if (s.console_pending && s.shows == SHOWS_CONSOLE && now >= s.last_console_frame + CONSOLE_FRAME_MS)
            show_console();
    }
    window_close();
    if (s.exit_code < 0) {
        hang_up_session();
        if (closed || window_lost()) std::fprintf(stderr, "%s: the window has been closed\n", program());
        s.exit_code = WINDOW_CLOSED_EXIT;
    }
    // The io thread sleeps in its poll; the process ends around it.
    std::fflush(stderr);
    return s.exit_code;
}
