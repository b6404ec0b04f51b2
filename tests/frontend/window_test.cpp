// The window front end under SDL's offscreen video driver: the picture it presents
// against the headless snapshot of the same keys, SHIFT held and let go, keys and
// typed text as key words, the buzzer's samples (SDL's disk sound driver writes what
// it plays), closing the window, and the settings it refuses.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/window.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "shell/startup.h"
#include "support/test_support.h"
#include "ui/colour_model.h"
#include "ui/settings.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunResult;

constexpr const char* CLOCK = "2026-03-04 05:06:07";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB
};

Picture read_png(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        p.px.push_back(static_cast<uint32_t>(bytes[i]) << 16 | bytes[i + 1] << 8 | bytes[i + 2]);
    return p;
}

// Each pixel of the picture as a scale x scale block.
Picture scaled(const Picture& p, int scale) {
    Picture out{p.width * scale, p.height * scale, {}};
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) out.px[y * out.width + x] = p.px[(y / scale) * p.width + x / scale];
    return out;
}

struct Dir {
    std::string path = test_support::make_temp_dir("/tmp/k8wXXXXXX");
    ~Dir() { test_support::remove_tree(path); }
};

// The example menu with its memo files, in dir.
void copy_example(const std::string& dir) {
    for (const char* name : {"K8MENU.DAT", "MEMO1.TXT", "MEMO2.TXT"})
        fs::copy_file(fs::path(K8_SOURCE_DIR) / "examples" / name, fs::path(dir) / name);
}

void window_environment(const std::string& dir) {
    setenv("K8_DISPLAY", "window", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("K8_CLOCK", CLOCK, 1);
    setenv("K8_SNAP_DIR", dir.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("K8_SCALE");
    unsetenv("K8_BEEP");
    unsetenv("VUVIR");
}

void push(const SDL_Event& e) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_event(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    return e;
}

SDL_Event focus_lost_event() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// k8menu's start in this process, with the window front end; the events are waiting
// for it before it starts.
int run_menu_in_window(const std::string& dir, const std::vector<SDL_Event>& events) {
    if (chdir(dir.c_str()) != 0) return 120;
    window_environment(dir);
    dos_init();
    frontend_init();
    for (const SDL_Event& e : events) push(e);
    reset_shell_settings();
    init_screen();
    parse_options(dos_getenv("VUVIR"));
    parse_options("");
    load_menu_data();
    apply_settings();
    load_colour_file(shell_settings.colour_file, 0);
    dos_delete(shell_settings.batch_path);
    run_shell();
    return 121;
}

RunResult run_headless(const std::string& dir, const std::string& keys) {
    test_support::Run run{.program = K8_BINARY_DIR "/k8menu",
                          .args = {},
                          .env = {"K8_DISPLAY=headless", "K8_KEYS=" + keys, "K8_SNAP_DIR=" + dir,
                                  std::string("K8_CLOCK=") + CLOCK, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
                                  "HOME=" + dir},
                          .cwd = dir,
                          .capture_stderr = true};
    return test_support::run_program(run);
}

TEST(Window, PresentsTheHeadlessSnapshotPixelForPixelAndShiftSwitchesRow25) {
    Dir dir;
    copy_example(dir.path);
    ASSERT_EQ(run_headless(dir.path, "DOWN +SHIFT SNAP held -SHIFT SNAP free").code, 98);

    setenv("K8_SCREEN_DUMP", (dir.path + "/at-exit").c_str(), 1);
    RunResult r = test_support::run_captured(
        [&] {
            return run_menu_in_window(dir.path, {key_event(SDL_KEYDOWN, SDLK_DOWN, 0),
                                                 key_event(SDL_KEYUP, SDLK_DOWN, 0),
                                                 key_event(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT),
                                                 key_event(SDL_KEYDOWN, SDLK_PRINTSCREEN, KMOD_LSHIFT),
                                                 key_event(SDL_KEYUP, SDLK_LSHIFT, 0),
                                                 key_event(SDL_KEYDOWN, SDLK_PRINTSCREEN, 0), quit_event()});
        },
        true);
    unsetenv("K8_SCREEN_DUMP");
    // Closed like a terminal that went away: a message, exit 1, nothing written.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("the window has been closed"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path + "/at-exit.png"));

    Picture held = read_png(dir.path + "/window-001.png"), free = read_png(dir.path + "/window-002.png");
    ASSERT_EQ(held.width, 2 * GFX_WIDTH);  // K8_SCALE's default
    ASSERT_EQ(held.height, 2 * GFX_HEIGHT);
    Picture held_dump = scaled(read_png(dir.path + "/held.png"), 2);
    Picture free_dump = scaled(read_png(dir.path + "/free.png"), 2);
    EXPECT_TRUE(held.px == held_dump.px);
    EXPECT_TRUE(free.px == free_dump.px);

    // Only the function-key line (row 25, pixel rows 384 to 399) tells them apart.
    const size_t row_25 = static_cast<size_t>(384 * 2) * held.width;
    ASSERT_EQ(free.px.size(), held.px.size());
    EXPECT_TRUE(std::equal(held.px.begin(), held.px.begin() + row_25, free.px.begin()));
    EXPECT_FALSE(std::equal(held.px.begin() + row_25, held.px.end(), free.px.begin() + row_25));
}

// Events into key words and the shift byte, one wait at a time as the program polls.
TEST(Window, KeysAndTextBecomeKeyWords) {
    Dir dir;
    RunResult r = test_support::run_captured([&] {
        window_environment(dir.path);
        frontend_init();
        frontend_display_open();
        struct Case {
            SDL_Event event;
            std::vector<uint16_t> words;
            uint8_t shift;
        };
        const Case cases[] = {
            {text_event("a"), {0x1D61}, 0},
            {text_event("~"), {0x0C7E}, 0},
            {text_event("あ"), {0x7F82, 0x7FA0}, 0},  // Shift-JIS 82A0h
            {text_event("ｱ"), {0x7FB1}, 0},           // half-width katakana B1h
            {text_event("§"), {0x7F81, 0x7F98}, 0},   // a two-byte UTF-8 sequence
            {key_event(SDL_KEYDOWN, SDLK_RETURN, 0), {0x1C0D}, 0},
            {key_event(SDL_KEYDOWN, SDLK_PAGEDOWN, 0), {0x3600}, 0},
            {key_event(SDL_KEYDOWN, SDLK_F3, KMOD_LSHIFT), {0x8400}, SHIFT_BIT_SHIFT},
            {key_event(SDL_KEYDOWN, SDLK_F10, KMOD_LCTRL), {0x9B00}, SHIFT_BIT_CTRL},
            {key_event(SDL_KEYDOWN, SDLK_a, KMOD_LCTRL), {0x1D01}, SHIFT_BIT_CTRL},
            {key_event(SDL_KEYDOWN, SDLK_z, KMOD_RCTRL), {0x291A}, SHIFT_BIT_CTRL},
            {key_event(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), {}, SHIFT_BIT_SHIFT},
            // Keys let go while the focus was elsewhere.
            {focus_lost_event(), {}, 0},
            {key_event(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT), {}, SHIFT_BIT_GRPH},
            {key_event(SDL_KEYUP, SDLK_LALT, 0), {}, 0},
        };
        int failures = 0;
        for (const Case& c : cases) {
            push(c.event);
            frontend_wait_input(0);
            Machine& m = machine();
            std::vector<uint16_t> got;
            uint16_t k;
            while (bios_key_sense(&k)) got.push_back(bios_key_wait());
            if (got != c.words || (m.shift_keys & 0x1F) != c.shift) {
                std::printf("event %u: %zu words, shift %02X\n", c.event.type, got.size(), m.shift_keys);
                failures++;
            }
        }
        std::fflush(stdout);
        return failures;
    });
    EXPECT_EQ(r.code, 0) << r.out;
}

// Beeps through the disk sound driver: a square wave at the buzzer's pitch, one sound
// for a burst of beeps and one for a beep after it; K8_BEEP=0 sounds nothing.
TEST(Window, BeepPlaysOneSquareWaveAtTheBuzzersPitch) {
    constexpr size_t BEEP_BYTES = 4800 * 2;  // 100 ms at 48000 samples a second
    for (bool silenced : {false, true}) {
        Dir dir;
        const std::string raw = dir.path + "/sound.raw";
        // The driver writes in step with the sound's own time.
        auto wait_for_bytes = [&](size_t bytes) {
            for (int i = 0; i < 200 && !silenced; i++) {
                std::error_code ec;
                if (fs::exists(raw) && fs::file_size(raw, ec) >= bytes) return;
                frontend_wait_input(50);
            }
        };
        RunResult r = test_support::run_captured(
            [&] {
                window_environment(dir.path);
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
                if (silenced) setenv("K8_BEEP", "0", 1);
                frontend_init();
                frontend_beep();
                frontend_beep();
                wait_for_bytes(3 * BEEP_BYTES);
                frontend_beep();
                wait_for_bytes(6 * BEEP_BYTES);
                return 0;
            },
            true);
        ASSERT_EQ(r.code, 0) << r.err;
        std::string bytes = test_support::read_file(raw);
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        int sounding = 0, changes = 0, sounds = 0;
        int16_t last = 0;
        for (int16_t s : samples) {
            if (s == 0) {
                last = 0;
                continue;
            }
            sounding++;
            if (last == 0) sounds++;
            else if ((s > 0) != (last > 0)) changes++;
            last = s;
        }
        if (silenced) {
            EXPECT_EQ(sounding, 0);
            continue;
        }
        EXPECT_EQ(sounds, 2);
        EXPECT_EQ(sounding, 2 * 4800);
        // Two sign changes a period: 2000 periods a second.
        EXPECT_NEAR(changes / 2.0 / (sounding / 48000.0), 2000.0, 20.0);
    }
}

// The key click is a tick of a few milliseconds, far shorter than a beep; K8_BEEP=0
// silences it too.
TEST(Window, AClickIsATick) {
    for (bool silenced : {false, true}) {
        Dir dir;
        const std::string raw = dir.path + "/sound.raw";
        RunResult r = test_support::run_captured(
            [&] {
                window_environment(dir.path);
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
                if (silenced) setenv("K8_BEEP", "0", 1);
                frontend_init();
                frontend_click();
                for (int i = 0; i < 200 && !silenced; i++) {
                    std::error_code ec;
                    if (fs::exists(raw) && fs::file_size(raw, ec) >= 4800 * 2) break;
                    frontend_wait_input(50);
                }
                return 0;
            },
            true);
        ASSERT_EQ(r.code, 0) << r.err;
        std::string bytes = test_support::read_file(raw);
        std::vector<int16_t> samples(bytes.size() / 2);
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        const auto sounding = std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
        if (silenced) {
            EXPECT_EQ(sounding, 0);
        } else {
            EXPECT_GT(sounding, 0);
            EXPECT_LE(sounding, 48 * 5) << "no longer than 5 ms";
        }
    }
}

// A waiting program presents no frame; a change of text, attribute, graphics, palette
// or cursor presents one.
TEST(Window, PresentsAFrameOnlyWhenTheDisplayChanged) {
    Dir dir;
    RunResult r = test_support::run_captured([&] {
        window_environment(dir.path);
        frontend_init();
        machine_reset();
        machine().cursor_shown = 0;
        machine().cursor_steady = 1;
        frontend_display_open();
        frontend_wait_input(0);
        const std::vector<void (*)(Machine&)> changes = {
            [](Machine&) {},
            [](Machine& m) { m.text_char[0] = 'A'; },
            [](Machine& m) { m.text_attr[1] ^= 0x20; },
            [](Machine& m) { m.gfx[399][639] = 3; },
            [](Machine& m) { m.palette[3] = 0x0F0; },
            [](Machine& m) { m.cursor_shown = 1; },
            [](Machine& m) { m.cursor_offset = 2; },
        };
        int failures = 0;
        for (size_t i = 0; i < changes.size(); i++) {
            unsigned long before = window_frames();
            changes[i](machine());
            frontend_wait_input(0);
            frontend_wait_input(0);
            unsigned long expected = before + (i == 0 ? 0 : 1);
            if (window_frames() != expected) {
                std::printf("change %zu: %lu frames, not %lu\n", i, window_frames(), expected);
                failures++;
            }
        }
        std::fflush(stdout);
        return failures;
    });
    EXPECT_EQ(r.code, 0) << r.out;
}

// The window opens where and as large as the last one of the session was, unless the
// scale asked for is another; the kept place is never read or written through a link.
TEST(Window, NextWindowOpensAtTheLastOnesPlace) {
    Dir dir;
    const std::string place = dir.path + "/k8menu-window";
    auto run = [&](const char* scale, const std::function<int(SDL_Window*)>& body) {
        return test_support::run_captured([&] {
            window_environment(dir.path);
            setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
            if (scale) setenv("K8_SCALE", scale, 1);
            frontend_init();
            frontend_display_open();
            SDL_Window* win = SDL_GetWindowFromID(1);
            if (win == nullptr) return 100;
            int result = body(win);
            frontend_display_close();
            return result;
        });
    };
    auto place_is = [](SDL_Window* win, int x, int y, int width, int height) {
        int px = 0, py = 0, pw = 0, ph = 0;
        SDL_GetWindowPosition(win, &px, &py);
        SDL_GetWindowSize(win, &pw, &ph);
        if (px == x && py == y && pw == width && ph == height) return 0;
        std::printf("%d,%d %dx%d\n", px, py, pw, ph);
        std::fflush(stdout);
        return 1;
    };
    EXPECT_EQ(run(nullptr, [&](SDL_Window* win) {
                  SDL_SetWindowPosition(win, 123, 45);
                  SDL_SetWindowSize(win, 1500, 900);
                  return 0;
              }).code,
              0);
    RunResult again = run(nullptr, [&](SDL_Window* win) { return place_is(win, 123, 45, 1500, 900); });
    EXPECT_EQ(again.code, 0) << again.out;
    RunResult larger = run("3", [&](SDL_Window* win) { return place_is(win, 123, 45, 1920, 1200); });
    EXPECT_EQ(larger.code, 0) << larger.out;

    // A place no window can have is not taken.
    test_support::write_file(place, "5 6 100 100 2\n");
    RunResult small = run(nullptr, [&](SDL_Window* win) {
        int width = 0, height = 0;
        SDL_GetWindowSize(win, &width, &height);
        return width == 1280 && height == 800 ? 0 : 1;
    });
    EXPECT_EQ(small.code, 0);

    // A link in its place: not followed, and replaced by the new place.
    const std::string target = dir.path + "/elsewhere";
    test_support::write_file(target, "7 8 1500 900 3\n");
    fs::remove(place);
    fs::create_symlink(target, place);
    RunResult linked = run("3", [&](SDL_Window* win) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(win, &x, &y);
        return x == 7 && y == 8 ? 1 : 0;
    });
    EXPECT_EQ(linked.code, 0);
    EXPECT_EQ(test_support::read_file(target), "7 8 1500 900 3\n");
    EXPECT_FALSE(fs::is_symlink(place));
}

TEST(Window, RefusesBadSettingsAndAMissingWindowSystem) {
    struct Case {
        const char* scale;
        bool window_system;
        const char* message;
    };
    const Case cases[] = {
        {"0", true, "K8_SCALE"},
        {"9", true, "K8_SCALE"},
        {"2x", true, "K8_SCALE"},
        {nullptr, false, "neither DISPLAY nor WAYLAND_DISPLAY"},
        {"", false, "neither DISPLAY nor WAYLAND_DISPLAY"},  // set, but empty
    };
    for (const Case& c : cases) {
        Dir dir;
        RunResult r = test_support::run_captured(
            [&] {
                window_environment(dir.path);
                if (c.scale && c.window_system) setenv("K8_SCALE", c.scale, 1);
                if (!c.window_system && c.scale == nullptr) {
                    unsetenv("SDL_VIDEODRIVER");
                    unsetenv("DISPLAY");
                    unsetenv("WAYLAND_DISPLAY");
                } else if (!c.window_system) {
                    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) setenv(name, "", 1);
                }
                frontend_init();
                return 0;
            },
            true);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
