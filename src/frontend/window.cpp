#include "frontend/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/keyboard_layout.h"
#include "frontend/png_snapshot.h"
#include "platform/charset.h"
#include "platform/machine.h"

namespace {

constexpr int MAX_SCALE = 8;
// Room the window manager's frame takes around the picture, for fitting the screen.
constexpr int FRAME_WIDTH = 8, FRAME_HEIGHT = 40;
// The buzzer's own tone; the programs only switch it on and off.
constexpr int BUZZER_HZ = 2000;
constexpr int BEEP_MS = 100;
// Buzzer switched on within this time of the last sound belongs to the same beep.
constexpr Uint64 BEEP_BURST_MS = 150;
// The sound device is closed this long after the last beep: an open device wakes the
// process for every buffer, a waiting menu must not.
constexpr Uint64 AUDIO_LINGER_MS = 1000;
constexpr int AUDIO_RATE = 48000;
constexpr Sint16 BEEP_AMPLITUDE = 6000;

struct Window {
    int scale;
    SDL_Window* win;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    std::string snap_dir;
    std::string place_path;
    bool silent;
    SDL_AudioDeviceID audio;
    bool audio_failed, beeped;
    Uint64 last_beep_ms, audio_close_ms;
};

Window w;
volatile bool lost = false;
int x11_fd = -1;
unsigned long x11_window = 0;

const char* program() { return program_invocation_short_name; }

uint16_t word(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// The connection to the display is gone: Xlib ends the process after this returns,
// so the session is ended from here (window_session.cpp's exit handlers).
int io_error(Display*) {
    lost = true;
    std::fprintf(stderr, "%s: the connection to the display is lost\n", program());
    std::exit(129);
}

// Another client destroyed the window (xdotool windowclose, xkill's cousin): the
// session ends as if it had been closed, instead of at the first call on the window.
int x_error(Display*, XErrorEvent* e) {
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == x11_window) lost = true;
    return 0;
}

// ---------------------------------------------------------------------------------
// The picture

SDL_Rect picture_rect() {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    int s = std::max(1, std::min(ow / GFX_WIDTH, oh / GFX_HEIGHT));
    return SDL_Rect{(ow - GFX_WIDTH * s) / 2, (oh - GFX_HEIGHT * s) / 2, GFX_WIDTH * s, GFX_HEIGHT * s};
}

void render_picture(SDL_Rect* where) {
    *where = picture_rect();
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, where);
}

// ---------------------------------------------------------------------------------
// The window's place, kept for the next session: the frame's top left corner (where
// the window manager puts a new window asked for there), the size and the maximized
// state. Read only from a regular file of the user's, without waiting and without
// following a link.

struct Place {
    int x, y, width, height, scale, maximized;
};

bool read_place(Place* p) {
    if (w.place_path.empty()) return false;
    int fd = open(w.place_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    char buf[128] = {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              st.st_size < static_cast<off_t>(sizeof buf) && read(fd, buf, sizeof buf - 1) > 0;
    close(fd);
    if (!ok) return false;
    p->maximized = 0;
    if (std::sscanf(buf, "%d %d %d %d %d %d", &p->x, &p->y, &p->width, &p->height, &p->scale, &p->maximized) < 5)
        return false;
    return p->width >= GFX_WIDTH && p->height >= GFX_HEIGHT && p->width <= 16384 && p->height <= 16384 &&
           std::abs(p->x) <= 65536 && std::abs(p->y) <= 65536 && p->scale >= 1 && p->scale <= MAX_SCALE;
}

// Written beside and renamed; a place that cannot be kept is only a convenience lost.
void write_place() {
    if (w.place_path.empty() || w.win == nullptr || lost) return;
    Place p{};
    SDL_GetWindowPosition(w.win, &p.x, &p.y);
    SDL_GetWindowSize(w.win, &p.width, &p.height);
    int top = 0, left = 0;
    if (SDL_GetWindowBordersSize(w.win, &top, &left, nullptr, nullptr) == 0) p.x -= left, p.y -= top;
    p.maximized = (SDL_GetWindowFlags(w.win) & SDL_WINDOW_MAXIMIZED) != 0;
    std::string tmp = w.place_path + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return;
    char text[96];
    int n = std::snprintf(text, sizeof text, "%d %d %d %d %d %d\n", p.x, p.y, p.width, p.height, w.scale, p.maximized);
    bool ok = write(fd, text, static_cast<size_t>(n)) == n;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), w.place_path.c_str()) != 0) unlink(tmp.c_str());
}

// The runtime folder when it is the user's own and no one else's (not a link).
std::string own_runtime_dir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime == nullptr || runtime[0] != '/' || lstat(runtime, &st) != 0) return "";
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return "";
    return runtime;
}

// The scale asked for (0: none), or -1 after a message.
int scale_setting() {
    const char* scale = std::getenv("K8_SCALE");
    if (scale == nullptr || scale[0] == '\0') return 0;
    char* end = nullptr;
    long v = std::strtol(scale, &end, 10);
    if (*end != '\0' || v < 1 || v > MAX_SCALE) {
        std::fprintf(stderr, "%s: K8_SCALE: \"%s\" is not a whole number from 1 to %d\n", program(), scale, MAX_SCALE);
        return -1;
    }
    return static_cast<int>(v);
}

// A saved window that would stand partly off the usable area is moved back onto it.
void bring_on_screen(const SDL_Rect& usable, Place* p) {
    p->width = std::min(p->width, usable.w - FRAME_WIDTH);
    p->height = std::min(p->height, usable.h - FRAME_HEIGHT);
    p->x = std::clamp(p->x, usable.x, std::max(usable.x, usable.x + usable.w - p->width - FRAME_WIDTH));
    p->y = std::clamp(p->y, usable.y, std::max(usable.y, usable.y + usable.h - p->height - FRAME_HEIGHT));
}

// A picture gets the permissions a new file of the user's has (mkostemp gives 0600).
void fchmod_default(const std::string& path) {
    mode_t mask = umask(0);
    umask(mask);
    chmod(path.c_str(), 0666 & ~mask);
}

// The console's text beside its picture, written whole under a temporary name first.
void write_text_beside(const std::string& png, const std::string& text) {
    std::string path = png.substr(0, png.size() - 4) + ".txt", tmp = path + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
}

void catch_x11_errors() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w.win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorHandler(io_error);
    XSetErrorHandler(x_error);
    x11_fd = ConnectionNumber(info.info.x11.display);
    x11_window = info.info.x11.window;
}

}  // namespace

int window_open() {
    int asked = scale_setting();
    if (asked < 0) return -1;
    const char* snap = std::getenv("K8_SNAP_DIR");
    if (snap != nullptr) w.snap_dir = snap;
    const char* beep = std::getenv("K8_BEEP");
    w.silent = beep != nullptr && std::strcmp(beep, "0") == 0;
    std::string runtime = own_runtime_dir();
    if (!runtime.empty()) w.place_path = runtime + "/k8menu-window";

    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool driver_asked = driver != nullptr && driver[0] != '\0';
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!driver_asked && (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
        std::fprintf(stderr, "%s: K8_DISPLAY=window needs a window system, and neither DISPLAY nor WAYLAND_DISPLAY is set\n",
                     program());
        return -1;
    }
    // A waiting menu lets the screen saver start, and the picture is scaled by whole
    // pixels. The software renderer's frame goes to the window system as an image,
    // not through an OpenGL context (whose driver may start a thread a processor).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Only the window systems named in the environment are tried.
    if (!driver_asked) SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && wayland[0] ? "wayland,x11" : "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: cannot open the display %s: %s\n", program(), x11 ? x11 : "", SDL_GetError());
        return -1;
    }
    // SDL falls back to its drivers that need no display: a window there is one no
    // one sees, waiting for keys no one can type.
    const char* used = SDL_GetCurrentVideoDriver();
    if (!driver_asked && used != nullptr && (std::strcmp(used, "offscreen") == 0 || std::strcmp(used, "dummy") == 0)) {
        std::fprintf(stderr, "%s: cannot open the display %s (SDL has only its %s driver)\n", program(),
                     x11 && x11[0] ? x11 : wayland ? wayland : "", used);
        SDL_Quit();
        return -1;
    }
    SDL_Rect usable{0, 0, GFX_WIDTH * 2 + FRAME_WIDTH, GFX_HEIGHT * 2 + FRAME_HEIGHT};
    SDL_GetDisplayUsableBounds(0, &usable);
    int fit = std::max(1, std::min((usable.w - FRAME_WIDTH) / GFX_WIDTH, (usable.h - FRAME_HEIGHT) / GFX_HEIGHT));
    fit = std::min(fit, MAX_SCALE);
    w.scale = asked > 0 ? std::min(asked, fit) : fit;
    if (asked > w.scale)
        std::fprintf(stderr, "%s: K8_SCALE=%d does not fit the screen (%dx%d), the scale is %d\n", program(), asked,
                     usable.w, usable.h, w.scale);

    Place p{};
    bool placed = read_place(&p);
    if (placed && p.scale != w.scale) p.width = GFX_WIDTH * w.scale, p.height = GFX_HEIGHT * w.scale;
    if (placed) bring_on_screen(usable, &p);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (placed && p.maximized ? SDL_WINDOW_MAXIMIZED : 0);
    w.win = SDL_CreateWindow("k8menu", placed ? p.x : SDL_WINDOWPOS_UNDEFINED, placed ? p.y : SDL_WINDOWPOS_UNDEFINED,
                             placed ? p.width : GFX_WIDTH * w.scale, placed ? p.height : GFX_HEIGHT * w.scale, flags);
    // Drawn by the processor: the pixels are exactly the composed ones, and no
    // graphics driver's threads wake a waiting menu.
    if (w.win != nullptr) w.renderer = SDL_CreateRenderer(w.win, -1, SDL_RENDERER_SOFTWARE);
    if (w.renderer != nullptr)
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, GFX_WIDTH, GFX_HEIGHT);
    if (w.texture == nullptr) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program(), SDL_GetError());
        return -1;
    }
    SDL_SetWindowMinimumSize(w.win, GFX_WIDTH, GFX_HEIGHT);
    catch_x11_errors();
    std::vector<uint32_t> black(GFX_WIDTH * GFX_HEIGHT, 0);
    window_show(black.data());
    return 0;
}

void window_close() {
    write_place();
    if (w.audio != 0) SDL_CloseAudioDevice(w.audio);
    w.audio = 0;
}

bool window_lost() { return lost; }

int window_event_fd() { return x11_fd; }

void window_show(const uint32_t* px) {
    if (lost) return;
    SDL_UpdateTexture(w.texture, nullptr, px, GFX_WIDTH * 4);
    window_repaint();
}

void window_repaint() {
    if (lost) return;
    SDL_Rect r;
    render_picture(&r);
    SDL_RenderPresent(w.renderer);
}

void window_set_title(const std::string& title) {
    if (!lost) SDL_SetWindowTitle(w.win, title.c_str());
}

void window_set_input_rect(int x, int y, int width, int height) {
    SDL_Rect r = picture_rect();
    int s = r.w / GFX_WIDTH;
    SDL_Rect at{r.x + x * s, r.y + y * s, width * s, height * s};
    SDL_SetTextInputRect(&at);
}

void window_save_picture(const std::string& text) {
    SDL_Rect r;
    render_picture(&r);
    std::vector<uint32_t> px(static_cast<size_t>(r.w) * r.h);
    int read = SDL_RenderReadPixels(w.renderer, &r, SDL_PIXELFORMAT_RGB888, px.data(), r.w * 4);
    SDL_RenderPresent(w.renderer);
    if (read != 0) {
        std::fprintf(stderr, "%s: cannot read the window's picture: %s\n", program(), SDL_GetError());
        return;
    }
    // Written whole under a temporary name, then linked to the first free number: a
    // picture is never seen half written, and never written through a link.
    std::string dir = w.snap_dir.empty() ? "." : w.snap_dir;
    std::string tmp = dir + "/.window-XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        FILE* f = fdopen(fd, "wb");
        if (f == nullptr) {
            error = errno;
            close(fd);
        } else {
            if (write_png_pixels(f, px.data(), r.w, r.h) != 0) error = errno;
            if (std::fclose(f) != 0 && error == 0) error = errno;
        }
        fchmod_default(tmp);
    }
    if (error != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program(), dir.c_str(), std::strerror(error));
        if (fd >= 0) unlink(tmp.c_str());
        return;
    }
    for (int n = 1; n <= 999; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/window-%03d.png", n);
        std::string path = dir + name;
        if (link(tmp.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) continue;
            std::fprintf(stderr, "%s: %s: %s\n", program(), path.c_str(), std::strerror(errno));
            break;
        }
        unlink(tmp.c_str());
        if (!text.empty()) write_text_beside(path, text);
        std::fprintf(stderr, "%s: the window's picture is in %s\n", program(), path.c_str());
        return;
    }
    if (access(tmp.c_str(), F_OK) == 0) {
        unlink(tmp.c_str());
        std::fprintf(stderr, "%s: %s holds window-001.png to window-999.png already\n", program(), dir.c_str());
    }
}

// ---------------------------------------------------------------------------------
// Sound

bool open_audio() {
    if (w.audio != 0) return true;
    if (w.audio_failed) return false;
    SDL_AudioSpec want{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        w.audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (w.audio == 0) {
        std::fprintf(stderr, "%s: no sound: %s\n", program(), SDL_GetError());
        w.audio_failed = true;
    }
    return w.audio != 0;
}

void window_beep() {
    if (w.silent) return;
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

// A tick fading out.
void window_click() {
    if (w.silent || !open_audio()) return;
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

int window_audio_tick() {
    if (w.audio == 0) return -1;
    Uint64 now = SDL_GetTicks64();
    if (now >= w.audio_close_ms && SDL_GetQueuedAudioSize(w.audio) == 0) {
        SDL_CloseAudioDevice(w.audio);
        w.audio = 0;
        return -1;
    }
    return now < w.audio_close_ms ? static_cast<int>(w.audio_close_ms - now) : 10;
}

// ---------------------------------------------------------------------------------
// Keys

uint8_t window_modifier_bits(Uint16 mods) {
    uint8_t bits = 0;
    if (mods & KMOD_SHIFT) bits |= SHIFT_BIT_SHIFT;
    if (mods & KMOD_CTRL) bits |= SHIFT_BIT_CTRL;
    if (mods & KMOD_ALT) bits |= SHIFT_BIT_GRPH;
    if (mods & KMOD_CAPS) bits |= SHIFT_BIT_CAPS;
    return bits;
}

bool window_is_screenshot_key(const SDL_Keysym& k) { return k.sym == SDLK_PRINTSCREEN || k.sym == SDLK_F11; }

uint16_t window_key_word(const SDL_Keysym& k) {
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

void window_text_words(const char* utf8, std::vector<uint16_t>* out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        size_t n = *s < 0x80 ? 1 : (*s & 0xE0) == 0xC0 ? 2 : (*s & 0xF0) == 0xE0 ? 3 : (*s & 0xF8) == 0xF0 ? 4 : 1;
        if (std::strlen(reinterpret_cast<const char*>(s)) < n) return;
        if (*s >= 0x20 && *s < 0x7F) {
            uint8_t scan = keyboard_scan_code(*s);
            out->push_back(word(scan == NO_SCAN_CODE ? 0 : scan, *s));
        } else if (*s >= 0x80) {
            std::string sj = utf8_to_sjis(std::string(reinterpret_cast<const char*>(s), n));
            // A character the conversion turns into ASCII is not typed as another one.
            if (!sj.empty() && static_cast<uint8_t>(sj[0]) >= 0x80)
                for (char b : sj) out->push_back(word(SCAN_TEXT_BYTE, static_cast<uint8_t>(b)));
        }
        s += n;
    }
}
