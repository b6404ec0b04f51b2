#include "frontend/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "frontend/cell_decode.h"
#include "frontend/keyboard_layout.h"
#include "frontend/png_snapshot.h"
#include "platform/charset.h"
#include "platform/machine.h"

namespace {

constexpr int MAX_SCALE = 8;
// The buzzer's own tone; the programs only switch it on and off.
constexpr int BUZZER_HZ = 2000;
constexpr int BEEP_MS = 100;
// Buzzer switched on within this time of the last sound belongs to the same beep
// (bells written in a row), as in the terminal.
constexpr Uint64 BEEP_BURST_MS = 150;
// The sound device is closed this long after the last beep: an open device wakes the
// process for every buffer, a waiting menu must not.
constexpr Uint64 AUDIO_LINGER_MS = 1000;
constexpr int AUDIO_RATE = 48000;
constexpr Sint16 BEEP_AMPLITUDE = 6000;
constexpr uint8_t MODIFIER_BITS = SHIFT_BIT_SHIFT | SHIFT_BIT_CTRL | SHIFT_BIT_GRPH | SHIFT_BIT_CAPS;

// What the last presented frame showed; a frame is presented only when this changes.
struct Shown {
    uint16_t text_char[VRAM_CELLS];
    uint16_t text_attr[VRAM_CELLS];
    uint8_t gfx[GFX_HEIGHT][GFX_WIDTH];
    uint16_t palette[16];
    uint8_t crt_mode, crt_line_mode, cursor_shown, cursor_steady;
    uint16_t cursor_offset;
    bool blink_shown;
};

struct Window {
    bool ready;
    bool display_open;
    bool suspended;
    bool command_ended;  // suspended, and the program waits for a key again
    int scale;
    SDL_Window* win;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    std::unique_ptr<Shown> shown;
    bool frame_valid;
    long long clock = -1;
    std::string snap_dir;
    std::string place_path;  // where the window's place is kept for the next window
    SDL_AudioDeviceID audio;
    bool audio_failed;
    bool beeped;
    Uint64 last_beep_ms, audio_close_ms;
    unsigned long frames;
};

Window w;

const char* program() { return program_invocation_short_name; }

uint16_t word(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

bool blink_phase(Uint64 now) { return (now / BLINK_HALF_PERIOD_MS) % 2 == 0; }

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

// ---------------------------------------------------------------------------------
// The picture

// The whole-factor scale and place of the picture in the window's drawing area.
SDL_Rect picture_rect() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    int s = std::min(ow / GFX_WIDTH, oh / GFX_HEIGHT);
    if (s < 1) s = 1;
    SDL_Rect r{(ow - GFX_WIDTH * s) / 2, (oh - GFX_HEIGHT * s) / 2, GFX_WIDTH * s, GFX_HEIGHT * s};
    return r;
}

void render_picture(SDL_Rect* where) {
    *where = picture_rect();
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, where);
}

void present() {
    SDL_Rect r;
    render_picture(&r);
    SDL_RenderPresent(w.renderer);
}

// The cell of the text cursor in window coordinates, for an input method's window.
void place_input_method(const Machine& m) {
    SDL_Rect r = picture_rect();
    int rows = display_rows(m), scale = r.w / GFX_WIDTH, cell = m.cursor_offset / 2;
    int cell_h = rows * 16 > GFX_HEIGHT ? 16 : GFX_HEIGHT / rows;  // as the picture is composed
    SDL_Rect at{r.x + (cell % VRAM_COLUMNS) * 8 * scale, r.y + (cell / VRAM_COLUMNS) * cell_h * scale, 8 * scale,
                cell_h * scale};
    SDL_SetTextInputRect(&at);
}

bool same_as_shown(const Machine& m, bool blink_shown) {
    const Shown& s = *w.shown;
    return w.frame_valid && s.blink_shown == blink_shown && s.crt_mode == m.crt_mode &&
           s.crt_line_mode == m.crt_line_mode && s.cursor_shown == m.cursor_shown &&
           s.cursor_steady == m.cursor_steady && s.cursor_offset == m.cursor_offset &&
           std::memcmp(s.palette, m.palette, sizeof s.palette) == 0 &&
           std::memcmp(s.text_char, m.text_char, sizeof s.text_char) == 0 &&
           std::memcmp(s.text_attr, m.text_attr, sizeof s.text_attr) == 0 &&
           std::memcmp(s.gfx, m.gfx, sizeof s.gfx) == 0;
}

// Composes and presents a frame when the display has changed since the last one.
void update_frame() {
    const Machine& m = machine();
    bool blink_shown = display_blinks(m) ? blink_phase(SDL_GetTicks64()) : true;
    if (same_as_shown(m, blink_shown)) return;
    Shown& s = *w.shown;
    std::memcpy(s.text_char, m.text_char, sizeof s.text_char);
    std::memcpy(s.text_attr, m.text_attr, sizeof s.text_attr);
    std::memcpy(s.gfx, m.gfx, sizeof s.gfx);
    std::memcpy(s.palette, m.palette, sizeof s.palette);
    s.crt_mode = m.crt_mode;
    s.crt_line_mode = m.crt_line_mode;
    s.cursor_shown = m.cursor_shown;
    s.cursor_steady = m.cursor_steady;
    s.cursor_offset = m.cursor_offset;
    s.blink_shown = blink_shown;
    w.frame_valid = true;
    std::vector<uint32_t> px = compose_display(m, blink_shown);
    SDL_UpdateTexture(w.texture, nullptr, px.data(), GFX_WIDTH * 4);
    present();
    w.frames++;
    if (m.cursor_shown) place_input_method(m);
}

// PRINT SCREEN: the picture the window presents, read back at its scale, as
// K8_SNAP_DIR/window-NNN.png (the first free number; never through a link).
void save_picture() {
    update_frame();
    SDL_Rect r;
    render_picture(&r);
    std::vector<uint32_t> px(static_cast<size_t>(r.w) * r.h);
    int read = SDL_RenderReadPixels(w.renderer, &r, SDL_PIXELFORMAT_RGB888, px.data(), r.w * 4);
    SDL_RenderPresent(w.renderer);
    if (read != 0) {
        std::fprintf(stderr, "%s: cannot read the window's picture: %s\n", program(), SDL_GetError());
        return;
    }
    std::string dir = w.snap_dir.empty() ? "." : w.snap_dir;
    for (int n = 1; n <= 999; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/window-%03d.png", n);
        std::string path = dir + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        int error = 0;
        if (fd < 0) {
            error = errno;
        } else if (FILE* f = fdopen(fd, "wb"); f == nullptr) {
            error = errno;
            close(fd);
        } else {
            if (write_png_pixels(f, px.data(), r.w, r.h) != 0) error = errno;
            if (std::fclose(f) != 0 && error == 0) error = errno;
        }
        if (error != 0) {
            std::fprintf(stderr, "%s: %s: %s\n", program(), path.c_str(), std::strerror(error));
            if (fd >= 0) unlink(path.c_str());
        } else {
            std::fprintf(stderr, "%s: the window's picture is in %s\n", program(), path.c_str());
        }
        return;
    }
    std::fprintf(stderr, "%s: %s holds window-001.png to window-999.png already\n", program(), dir.c_str());
}

// ---------------------------------------------------------------------------------
// The window's place, kept for the next window of the session (k8 starts k8menu anew
// after each batch file).

struct Place {
    int x, y, width, height, scale;
};

bool read_place(Place* p) {
    if (w.place_path.empty()) return false;
    int fd = open(w.place_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    char buf[128] = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              read(fd, buf, sizeof buf - 1) > 0;
    close(fd);
    if (!ok) return false;
    if (std::sscanf(buf, "%d %d %d %d %d", &p->x, &p->y, &p->width, &p->height, &p->scale) != 5) return false;
    return p->width >= GFX_WIDTH && p->height >= GFX_HEIGHT && p->width <= 16384 && p->height <= 16384 &&
           std::abs(p->x) <= 65536 && std::abs(p->y) <= 65536;
}

// Written beside and renamed; a place that cannot be kept is only a convenience lost.
void write_place() {
    if (w.place_path.empty() || w.win == nullptr) return;
    Place p{};
    SDL_GetWindowPosition(w.win, &p.x, &p.y);
    SDL_GetWindowSize(w.win, &p.width, &p.height);
    std::string tmp = w.place_path + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return;
    char text[96];
    int n = std::snprintf(text, sizeof text, "%d %d %d %d %d\n", p.x, p.y, p.width, p.height, w.scale);
    bool ok = write(fd, text, static_cast<size_t>(n)) == n;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), w.place_path.c_str()) != 0) unlink(tmp.c_str());
}

// ---------------------------------------------------------------------------------
// Keys

void set_modifiers(Uint16 mods) {
    uint8_t bits = 0;
    if (mods & KMOD_SHIFT) bits |= SHIFT_BIT_SHIFT;
    if (mods & KMOD_CTRL) bits |= SHIFT_BIT_CTRL;
    if (mods & KMOD_ALT) bits |= SHIFT_BIT_GRPH;
    if (mods & KMOD_CAPS) bits |= SHIFT_BIT_CAPS;
    Machine& m = machine();
    m.shift_keys = static_cast<uint8_t>((m.shift_keys & ~MODIFIER_BITS) | bits);
}

// The key word of a key that types no text; 0 for the others.
uint16_t key_down_word(const SDL_Keysym& k) {
    const bool ctrl = k.mod & KMOD_CTRL, shift = k.mod & KMOD_SHIFT;
    switch (k.sym) {
    case SDLK_ESCAPE: return word(SCAN_ESC, 0x1B);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return word(SCAN_RETURN, 0x0D);
    case SDLK_BACKSPACE: return word(SCAN_BS, 0x08);
    case SDLK_TAB: return word(SCAN_TAB, 0x09);
    case SDLK_INSERT: return word(SCAN_INS, 0);
    case SDLK_DELETE: return word(SCAN_DEL, 0);
    case SDLK_UP: return word(SCAN_UP, 0);
    case SDLK_LEFT: return word(SCAN_LEFT, 0);
    case SDLK_RIGHT: return word(SCAN_RIGHT, 0);
    case SDLK_DOWN: return word(SCAN_DOWN, 0);
    case SDLK_HOME: return word(SCAN_HOME, 0);
    case SDLK_END:
    case SDLK_F12:
    case SDLK_HELP: return word(SCAN_HELP, 0);
    case SDLK_PAGEDOWN: return word(SCAN_ROLL_UP, 0);
    case SDLK_PAGEUP: return word(SCAN_ROLL_DOWN, 0);
    default: break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
        uint8_t base = ctrl ? SCAN_CTRL_F1 : shift ? SCAN_SHIFT_F1 : SCAN_F1;
        return word(static_cast<uint8_t>(base + (k.sym - SDLK_F1)), 0);
    }
    // CTRL with a letter types no text: the letter's key with its control character.
    if (ctrl && k.sym >= 'a' && k.sym <= 'z')
        return word(keyboard_scan_code(static_cast<uint8_t>(k.sym)), static_cast<uint8_t>(k.sym - 'a' + 1));
    return 0;
}

// Typed text (a key's character or an input method's): an ASCII character as the key
// of the PC-9801 keyboard that carries it, anything else as its Shift-JIS bytes.
void push_text(const char* utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        size_t n = *s < 0x80 ? 1 : (*s & 0xE0) == 0xC0 ? 2 : (*s & 0xF0) == 0xE0 ? 3 : (*s & 0xF8) == 0xF0 ? 4 : 1;
        if (std::strlen(reinterpret_cast<const char*>(s)) < n) return;
        if (*s >= 0x20 && *s < 0x7F) {
            uint8_t scan = keyboard_scan_code(*s);
            key_buffer_push(word(scan == NO_SCAN_CODE ? 0 : scan, *s));
        } else if (*s >= 0x80) {
            std::string sj = utf8_to_sjis(std::string(reinterpret_cast<const char*>(s), n));
            // A character the conversion turns into ASCII is not typed as another one.
            if (!sj.empty() && static_cast<uint8_t>(sj[0]) >= 0x80)
                for (char b : sj) key_buffer_push(word(SCAN_TEXT_BYTE, static_cast<uint8_t>(b)));
        }
        s += n;
    }
}

// ---------------------------------------------------------------------------------
// Sound

bool open_audio() {
    if (w.audio != 0) return true;
    if (w.audio_failed) return false;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "%s: no sound: %s\n", program(), SDL_GetError());
        w.audio_failed = true;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (w.audio == 0) {
        std::fprintf(stderr, "%s: no sound: %s\n", program(), SDL_GetError());
        w.audio_failed = true;
        return false;
    }
    return true;
}

void close_idle_audio(Uint64 now) {
    if (w.audio != 0 && now >= w.audio_close_ms && SDL_GetQueuedAudioSize(w.audio) == 0) {
        SDL_CloseAudioDevice(w.audio);
        w.audio = 0;
    }
}

// ---------------------------------------------------------------------------------
// Events

[[noreturn]] void window_gone() {
    std::fprintf(stderr, "%s: the window has been closed\n", program());
    std::_Exit(1);
}

// Handles one event; true when it gave the machine a key or changed the shift byte.
bool handle_event(const SDL_Event& e) {
    Machine& m = machine();
    uint8_t shift_before = m.shift_keys;
    int keys_before = m.key_count;
    switch (e.type) {
    case SDL_QUIT: window_gone();
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: window_gone();
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (w.frame_valid) present();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys held while the focus left are released where this window cannot see it.
            set_modifiers(static_cast<Uint16>(SDL_GetModState() & KMOD_CAPS));
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
        set_modifiers(e.key.keysym.mod);
        if (e.key.keysym.sym == SDLK_PRINTSCREEN) {
            save_picture();
        } else if (uint16_t k = key_down_word(e.key.keysym)) {
            key_buffer_push(k);
        }
        break;
    case SDL_KEYUP: set_modifiers(e.key.keysym.mod); break;
    case SDL_TEXTINPUT: push_text(e.text.text); break;
    default: break;
    }
    return m.shift_keys != shift_before || m.key_count != keys_before;
}

void set_title() {
    std::string title = program();
    if (w.suspended)
        title += w.command_ended ? ": the command has ended, its output is in the terminal"
                                 : ": a command runs, its output is in the terminal";
    SDL_SetWindowTitle(w.win, title.c_str());
}

void show_window() {
    SDL_ShowWindow(w.win);
    SDL_RaiseWindow(w.win);
    w.frame_valid = false;
    update_frame();
}

}  // namespace

int window_init() {
    const char* scale = std::getenv("K8_SCALE");
    w.scale = 2;
    if (scale != nullptr && scale[0] != '\0') {
        char* end = nullptr;
        long v = std::strtol(scale, &end, 10);
        if (*end != '\0' || v < 1 || v > MAX_SCALE) {
            std::fprintf(stderr, "%s: K8_SCALE: \"%s\" is not a whole number from 1 to %d\n", program(), scale, MAX_SCALE);
            return -1;
        }
        w.scale = static_cast<int>(v);
    }
    const char* clock = std::getenv("K8_CLOCK");
    if (clock != nullptr && clock[0] != '\0' && !parse_clock(clock, &w.clock)) {
        std::fprintf(stderr, "%s: K8_CLOCK: \"%s\" is not a time YYYY-MM-DD HH:MM:SS\n", program(), clock);
        return -1;
    }
    const char* snap = std::getenv("K8_SNAP_DIR");
    if (snap != nullptr) w.snap_dir = snap;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') w.place_path = std::string(runtime) + "/k8menu-window";

    // SDL's own drivers (offscreen, dummy) need no window system.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((driver == nullptr || driver[0] == '\0') && (x11 == nullptr || x11[0] == '\0') &&
        (wayland == nullptr || wayland[0] == '\0')) {
        std::fprintf(stderr, "%s: K8_DISPLAY=window needs a window system, and neither DISPLAY nor WAYLAND_DISPLAY is set\n",
                     program());
        return -1;
    }
    // Ctrl+C in the terminal stops the program as it does with the other displays, a
    // waiting menu lets the screen saver start, and the picture is scaled by whole pixels.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The software renderer's frame goes to the window system as an image, not through
    // an OpenGL context (whose driver may start a thread for each processor).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // An input method shows what is being composed in its own window, by the cursor.
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program(), SDL_GetError());
        return -1;
    }
    Place p{};
    bool placed = read_place(&p);
    int width = GFX_WIDTH * w.scale, height = GFX_HEIGHT * w.scale;
    if (placed && p.scale == w.scale) width = p.width, height = p.height;
    w.win = SDL_CreateWindow(program(), placed ? p.x : SDL_WINDOWPOS_UNDEFINED, placed ? p.y : SDL_WINDOWPOS_UNDEFINED,
                             width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    // Drawn by the processor: a frame a second at most while the menu waits needs no
    // graphics driver's threads and memory, and the pixels are exactly the composed ones.
    if (w.win != nullptr) w.renderer = SDL_CreateRenderer(w.win, -1, SDL_RENDERER_SOFTWARE);
    if (w.renderer != nullptr)
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, GFX_WIDTH, GFX_HEIGHT);
    if (w.texture == nullptr) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program(), SDL_GetError());
        return -1;
    }
    SDL_SetWindowMinimumSize(w.win, GFX_WIDTH, GFX_HEIGHT);
    // The sound device's thread stops before the process ends.
    std::atexit(SDL_Quit);
    w.shown = std::make_unique<Shown>();
    w.ready = true;
    return 0;
}

void window_display_open() {
    if (!w.ready || w.display_open) return;
    w.display_open = true;
    w.suspended = false;
    set_title();
    show_window();
}

void window_display_close() {
    if (!w.ready || !w.display_open) return;
    write_place();
    SDL_HideWindow(w.win);
    w.display_open = false;
    w.suspended = false;
}

void window_suspend() {
    if (!w.ready || !w.display_open || w.suspended) return;
    w.suspended = true;
    w.command_ended = false;
    set_title();
    // The title must reach the window system before the command holds the process up.
    SDL_PumpEvents();
}

void window_resume() {
    if (!w.ready || !w.display_open || !w.suspended) return;
    w.suspended = false;
    set_title();
    SDL_RaiseWindow(w.win);
    update_frame();
}

void window_beep() {
    if (!w.ready) return;
    Uint64 now = SDL_GetTicks64();
    if (w.beeped && now - w.last_beep_ms < BEEP_BURST_MS) return;
    w.beeped = true;
    w.last_beep_ms = now;
    if (!open_audio()) return;
    // A square wave: the sign of a sine at the buzzer's pitch.
    std::vector<Sint16> samples(AUDIO_RATE * BEEP_MS / 1000);
    for (size_t i = 0; i < samples.size(); i++) {
        double phase = std::fmod(static_cast<double>(i) * BUZZER_HZ / AUDIO_RATE, 1.0);
        samples[i] = phase < 0.5 ? BEEP_AMPLITUDE : static_cast<Sint16>(-BEEP_AMPLITUDE);
    }
    SDL_QueueAudio(w.audio, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
    SDL_PauseAudioDevice(w.audio, 0);
    w.audio_close_ms = now + BEEP_MS + AUDIO_LINGER_MS;
}

// The key click: a tick of a few milliseconds at the buzzer's pitch, fading out.
void window_click() {
    if (!w.ready || !open_audio()) return;
    constexpr int CLICK_MS = 4;
    std::vector<Sint16> samples(AUDIO_RATE * CLICK_MS / 1000);
    for (size_t i = 0; i < samples.size(); i++) {
        double phase = std::fmod(static_cast<double>(i) * BUZZER_HZ / AUDIO_RATE, 1.0);
        auto level = static_cast<Sint16>(BEEP_AMPLITUDE * (samples.size() - i) / samples.size());
        samples[i] = phase < 0.5 ? level : static_cast<Sint16>(-level);
    }
    SDL_QueueAudio(w.audio, samples.data(), static_cast<Uint32>(samples.size() * sizeof(Sint16)));
    SDL_PauseAudioDevice(w.audio, 0);
    w.audio_close_ms = std::max(w.audio_close_ms, SDL_GetTicks64() + CLICK_MS + AUDIO_LINGER_MS);
}

long long window_clock() { return w.clock; }

unsigned long window_frames() { return w.frames; }

void window_wait_input(int timeout_ms) {
    if (!w.ready) return;
    // A key wait outside the shell's screen still needs a window to type into.
    if (!w.display_open && timeout_ms < 0) show_window();
    // Waiting while still suspended: the command is over (the pause after it, say).
    if (w.suspended && !w.command_ended) {
        w.command_ended = true;
        set_title();
    }
    update_frame();
    const Uint64 start = SDL_GetTicks64();
    for (;;) {
        Uint64 now = SDL_GetTicks64();
        close_idle_audio(now);
        // The wait ends at the caller's time-out; a blink or the closing of the sound
        // device wakes it on the way.
        long long wait = timeout_ms < 0 ? -1 : static_cast<long long>(start + timeout_ms) - static_cast<long long>(now);
        if (wait < 0 && timeout_ms >= 0) wait = 0;
        if (display_blinks(machine())) {
            long long to_blink = BLINK_HALF_PERIOD_MS - static_cast<long long>(now % BLINK_HALF_PERIOD_MS);
            if (wait < 0 || to_blink < wait) wait = to_blink;
        }
        if (w.audio != 0) {
            long long to_close = now < w.audio_close_ms ? static_cast<long long>(w.audio_close_ms - now) : 10;
            if (wait < 0 || to_close < wait) wait = to_close;
        }
        SDL_Event e;
        int got = wait < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, static_cast<int>(wait));
        if (got && handle_event(e)) return;
        update_frame();
        if (timeout_ms >= 0 && SDL_GetTicks64() >= start + static_cast<Uint64>(timeout_ms)) return;
        if (timeout_ms < 0 && machine().key_count > 0) return;
    }
}
