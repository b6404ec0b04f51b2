#include "frontend/window_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/cell_decode.h"
#include "frontend/keyboard_layout.h"
#include "frontend/png_snapshot.h"
#include "frontend/window_protocol.h"
#include "platform/machine.h"

namespace {

constexpr uint8_t MODIFIER_BITS = SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL | SHIFT_BIT_GRPH | SHIFT_BIT_CAPS;

struct Client {
    int fd = -1;
    bool display_open, suspended;
    bool key_wait_sent;
    long long clock = -1;
    std::vector<uint32_t> sent;  // the picture the window has
    unsigned long frames;
    WindowMessageReader reader;
};

Client c;

const char* program() { return program_invocation_short_name; }

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool parse_clock(const char* text, long long* out) {
    struct tm t {};
    char tail = 0;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec, &tail) != 6)
        return false;
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 59 || t.tm_year < 1980)
        return false;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    time_t v = std::mktime(&t);
    if (v == static_cast<time_t>(-1)) return false;
    *out = static_cast<long long>(v);
    return true;
}

// The window went away (closed, or its display lost): the session ends as with a
// terminal that hung up.
[[noreturn]] void window_gone() {
    std::fprintf(stderr, "%s: the window has been closed\n", program());
    std::_Exit(129);
}

void send(uint8_t type, const void* payload = nullptr, size_t length = 0) {
    if (window_message_send(c.fd, type, payload, length) != 0) window_gone();
}

// Runs k8menu-window beside this program, which runs this program again on the same
// arguments inside its window; returns only when that cannot be done.
void start_window_program() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
    std::string window = exe.empty() ? "" : exe.substr(0, exe.rfind('/') + 1) + "k8menu-window";
    std::string cmdline;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) cmdline.append(buffer, got);
        std::fclose(f);
    }
    std::vector<char*> argv{window.data(), exe.data()};
    bool first = true;
    for (size_t at = 0; at < cmdline.size(); at = cmdline.find('\0', at) + 1) {
        if (!first) argv.push_back(&cmdline[at]);
        first = false;
    }
    argv.push_back(nullptr);
    if (!window.empty()) execv(window.c_str(), argv.data());
    std::fprintf(stderr, "%s: K8_DISPLAY=window: cannot start %s: %s\n", program(),
                 window.empty() ? "k8menu-window" : window.c_str(), std::strerror(errno));
}

// Sends the rows of the frame that differ from what the window has.
void update_frame() {
    const Machine& m = machine();
    long long now = now_ms();
    bool blink_shown = display_blinks(m) ? (now / BLINK_HALF_PERIOD_MS) % 2 == 0 : true;
    std::vector<uint32_t> px = compose_display(m, blink_shown);
    int first = 0, last = GFX_HEIGHT - 1;
    if (c.sent.size() == px.size()) {
        while (first < GFX_HEIGHT && std::memcmp(&px[first * GFX_WIDTH], &c.sent[first * GFX_WIDTH], GFX_WIDTH * 4) == 0)
            first++;
        if (first == GFX_HEIGHT) return;
        while (std::memcmp(&px[last * GFX_WIDTH], &c.sent[last * GFX_WIDTH], GFX_WIDTH * 4) == 0) last--;
    }
    WindowFrameHeader h{};
    h.first_row = static_cast<uint16_t>(first);
    h.rows = static_cast<uint16_t>(last - first + 1);
    if (m.cursor_shown) {
        int rows = display_rows(m), cell = m.cursor_offset / 2;
        int cell_h = rows * 16 > GFX_HEIGHT ? 16 : GFX_HEIGHT / rows;  // as the picture is composed
        h.cursor_x = static_cast<int16_t>((cell % VRAM_COLUMNS) * 8);
        h.cursor_y = static_cast<int16_t>((cell / VRAM_COLUMNS) * cell_h);
        h.cursor_w = 8;
        h.cursor_h = static_cast<int16_t>(cell_h);
    }
    std::string payload(reinterpret_cast<const char*>(&h), sizeof h);
    payload.append(reinterpret_cast<const char*>(&px[first * GFX_WIDTH]), static_cast<size_t>(h.rows) * GFX_WIDTH * 4);
    send(WM_FRAME, payload.data(), payload.size());
    c.sent = std::move(px);
    c.frames++;
}

// Takes the keys the window has sent; true when a key or the shift byte came.
bool take_messages() {
    if (!window_message_read(c.fd, &c.reader)) window_gone();
    Machine& m = machine();
    bool changed = false;
    uint8_t type;
    std::string payload;
    while (window_message_next(&c.reader, &type, &payload)) {
        if (type == WM_REDRAW) c.sent.clear();
        if (type != WM_KEYS || payload.empty()) continue;
        uint8_t bits = static_cast<uint8_t>(payload[0]) & MODIFIER_BITS;
        uint8_t shift = static_cast<uint8_t>((m.shift_keys & ~MODIFIER_BITS) | bits);
        changed |= shift != m.shift_keys;
        m.shift_keys = shift;
        for (size_t i = 1; i + 1 < payload.size(); i += 2) {
            uint16_t word;
            std::memcpy(&word, payload.data() + i, 2);
            key_buffer_push(word);
            changed = true;
            c.key_wait_sent = false;
        }
    }
    return changed;
}

// A key typed into the console before the shell waited for one (while its command
// ran, say) is in the terminal: read as a terminal's key is, one byte.
bool read_terminal_key() {
    uint8_t b;
    if (read(STDIN_FILENO, &b, 1) != 1) return false;
    uint16_t word;
    if (b == '\r' || b == '\n') word = SCAN_RETURN << 8 | 0x0D;
    else if (b == 0x1B) word = SCAN_ESC << 8 | 0x1B;
    else if (b == 0x7F || b == 0x08) word = SCAN_BS << 8 | 0x08;
    else if (b >= 0x20 && b < 0x7F && keyboard_scan_code(b) != NO_SCAN_CODE) word = static_cast<uint16_t>(keyboard_scan_code(b) << 8 | b);
    else word = b;
    key_buffer_push(word);
    return true;
}

}  // namespace

int window_client_init() {
    const char* clock = std::getenv("K8_CLOCK");
    if (clock != nullptr && clock[0] != '\0' && !parse_clock(clock, &c.clock)) {
        std::fprintf(stderr, "%s: K8_CLOCK: \"%s\" is not a time YYYY-MM-DD HH:MM:SS\n", program(), clock);
        return -1;
    }
    const char* path = std::getenv("K8_WINDOW");
    if (path == nullptr || path[0] == '\0') {
        start_window_program();
        return -1;
    }
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    c.fd = std::strlen(path) < sizeof addr.sun_path ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (c.fd >= 0) {
        std::strcpy(addr.sun_path, path);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(c.fd);
            c.fd = -1;
        }
    }
    if (c.fd < 0) {
        std::fprintf(stderr, "%s: K8_WINDOW: cannot reach the window at %s: %s\n", program(), path, std::strerror(errno));
        return -1;
    }
    return 0;
}

void window_client_display_open() {
    if (c.fd < 0 || c.display_open) return;
    c.display_open = true;
    c.suspended = false;
    c.sent.clear();
    send(WM_MENU);
}

void window_client_display_close() {
    if (c.fd < 0 || !c.display_open) return;
    c.display_open = false;
    c.suspended = false;
    send(WM_CONSOLE);
}

void window_client_suspend() {
    if (c.fd < 0 || !c.display_open || c.suspended) return;
    c.suspended = true;
    send(WM_CONSOLE);
}

// The frame follows at the next wait, once the shell has drawn its screen again.
void window_client_resume() {
    if (c.fd < 0 || !c.display_open || !c.suspended) return;
    c.suspended = false;
    send(WM_MENU);
}

void window_client_beep() {
    if (c.fd >= 0) send(WM_BEEP);
}

void window_client_click() {
    if (c.fd >= 0) send(WM_CLICK);
}

long long window_client_clock() { return c.clock; }

unsigned long window_client_frames() { return c.frames; }

void window_client_wait_input(int timeout_ms) {
    if (c.fd < 0) return;
    const bool on_screen = c.display_open && !c.suspended;
    if (on_screen) update_frame();
    // Outside the shell's screen a key wait (the pause after a command) takes the
    // window's next key, which would otherwise go to the console.
    if (!on_screen && timeout_ms < 0 && !c.key_wait_sent) {
        send(WM_KEY_WAIT);
        c.key_wait_sent = true;
    }
    // The terminal gives its bytes one at a time, unechoed, while the wait lasts.
    struct termios saved {};
    const bool terminal = !on_screen && timeout_ms < 0 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        struct termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    const long long start = now_ms();
    for (;;) {
        long long now = now_ms();
        long long wait = timeout_ms < 0 ? -1 : start + timeout_ms - now;
        if (timeout_ms >= 0 && wait < 0) wait = 0;
        // A blink wakes the wait on the way.
        if (on_screen && display_blinks(machine())) {
            long long to_blink = BLINK_HALF_PERIOD_MS - now % BLINK_HALF_PERIOD_MS;
            if (wait < 0 || to_blink < wait) wait = to_blink;
        }
        struct pollfd p[2] = {{c.fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int r = poll(p, terminal ? 2 : 1, static_cast<int>(wait));
        if (r < 0 && errno != EINTR) window_gone();
        if (r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && take_messages()) break;
        if (r > 0 && terminal && (p[1].revents & POLLIN) && read_terminal_key()) break;
        if (r > 0 && terminal && (p[1].revents & (POLLHUP | POLLERR))) window_gone();
        if (on_screen) update_frame();
        if (timeout_ms >= 0 && now_ms() >= start + timeout_ms) break;
        if (timeout_ms < 0 && machine().key_count > 0) break;
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}
