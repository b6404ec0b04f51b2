// The window under SDL's offscreen video driver, in this process: the picture it
// presents against the headless snapshot at each scale, keys and typed text as key
// words, the buzzer's samples (SDL's disk sound driver writes what it plays), its
// kept place, the settings it refuses; and the shell's side of the window's socket.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <mutex>
#include <thread>
#include <poll.h>

#include "frontend/frontend.h"
#include "frontend/window.h"
#include "frontend/window_client.h"
#include "frontend/png_picture.h"
#include "frontend/window_protocol.h"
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

// Runs the window front end inside the test program and judges it by what it leaves behind: PNG
// snapshots, key words, sound samples, frame counts, window geometry and error text. Each test
// makes a temporary directory, calls window_environment first in the captured body, and only then
// sets the variables that differ for its case. SDL events are pushed by hand and taken in by
// frontend_wait_input or by the running shell. The body's result comes back as the code of a
// RunResult, with the captured output beside it for the failure message.
constexpr const char* CLOCK = "2026-03-04 05:06:07";

// Owns a fresh directory and removes it with its contents at the end of the scope, so it must
// outlive the runs and the reads of their files.
struct Dir {
    std::string path = test_support::make_temp_dir("/tmp/k8wXXXXXX");
    ~Dir() { test_support::remove_tree(path); }
};

// The example menu with its memo files, in dir.
void copy_example(const std::string& dir) {
    // copy_file throws if the target exists, so the directory must not hold these files yet.
    for (const char* name : {"K8MENU.DAT", "MEMO1.TXT", "MEMO2.TXT"})
        fs::copy_file(fs::path(K8_SOURCE_DIR) / "examples" / name, fs::path(dir) / name);
}

// Sets a known environment: no real screen or sound device, a fixed clock, and snapshots and home
// inside dir. The variables unset at the end could otherwise leak in from the developer's session
// and change the scale, the beep, the options or the window's place. A test's own settings must
// follow this call, or it would undo them.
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

SDL_Keysym key(SDL_Keycode sym, Uint16 mod) {
    SDL_Keysym k{};
    k.sym = sym;
    k.mod = mod;
    return k;
}

Picture grab_window_picture(const std::string& dir) {
    window_save_picture();
    Picture p = read_png(dir + "/window-001.png");
    fs::remove(dir + "/window-001.png");
    return p;
}

RunResult run_headless(const std::string& dir, const std::string& keys) {
    // The real program runs with the same clock as the window run, so nothing that depends on the
    // time can make the two pictures differ. Its snapshots land in dir under the names given in
    // the key script, such as held.png.
    test_support::Run run{.program = K8_BINARY_DIR "/k8menu",
                          .args = {},
                          .env = {"K8_DISPLAY=headless", "K8_KEYS=" + keys, "K8_SNAP_DIR=" + dir,
                                  std::string("K8_CLOCK=") + CLOCK, "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin",
                                  "HOME=" + dir},
                          .cwd = dir,
                          .capture_stderr = true};
    return test_support::run_program(run);
}

// Events into key words and modifier bits, for the shell's screen.
TEST(Window, KeysAndTextBecomeKeyWords) {
    struct TextCase {
        const char* utf8;
        std::vector<uint16_t> words;
    };
    const TextCase texts[] = {
        {"a", {0x1D61}},
        {"~", {0x0C7E}},
        {"あ", {0x7F82, 0x7FA0}},  // Shift-JIS 82A0h
        {"ｱ", {0x7FB1}},           // half-width katakana B1h
        {"§", {0x7F81, 0x7F98}},   // a two-byte UTF-8 sequence
    };
    for (const TextCase& c : texts) {
        std::vector<uint16_t> got;
        window_text_words(c.utf8, &got);
        EXPECT_EQ(got, c.words) << c.utf8;
    }
    struct KeyCase {
        SDL_Keysym key;
        uint16_t word;
    };
    const KeyCase keys[] = {
        {key(SDLK_RETURN, 0), 0x1C0D},       {key(SDLK_PAGEDOWN, 0), 0x3600},
        {key(SDLK_F3, KMOD_LSHIFT), 0x8400}, {key(SDLK_F10, KMOD_LCTRL), 0x9B00},
        {key(SDLK_a, KMOD_LCTRL), 0x1D01},   {key(SDLK_z, KMOD_RCTRL), 0x291A},
        {key(SDLK_a, 0), 0},  // typed text, not a key word
        {key(SDLK_F11, 0), 0},
    };
    for (const KeyCase& c : keys) EXPECT_EQ(window_key_word(c.key), c.word) << c.key.sym;
    EXPECT_EQ(window_modifier_bits(KMOD_LSHIFT | KMOD_RALT), SHIFT_BIT_SHIFT | SHIFT_BIT_GRPH);
    EXPECT_EQ(window_modifier_bits(KMOD_RCTRL | KMOD_CAPS), SHIFT_BIT_CTRL | SHIFT_BIT_CAPS);
    EXPECT_TRUE(window_is_screenshot_key(key(SDLK_F11, 0)));
    EXPECT_TRUE(window_is_screenshot_key(key(SDLK_PRINTSCREEN, KMOD_LCTRL)));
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
                SDL_Delay(50);
                window_audio_tick();
            }
        };
        RunResult r = test_support::run_captured(
            [&] {
                window_environment(dir.path);
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
                if (silenced) setenv("K8_BEEP", "0", 1);
                if (window_open() != 0) return 100;
                window_beep();
                window_beep();
                wait_for_bytes(3 * BEEP_BYTES);
                window_beep();
                wait_for_bytes(6 * BEEP_BYTES);
                window_close();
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
                if (window_open() != 0) return 100;
                window_click();
                for (int i = 0; i < 200 && !silenced; i++) {
                    std::error_code ec;
                    if (fs::exists(raw) && fs::file_size(raw, ec) >= 4800 * 2) break;
                    SDL_Delay(50);
                }
                window_close();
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

// The offscreen driver's screen is 1024 x 768: the default scale is 1, a larger one
// asked for is made to fit with one line, and the picture is the one shown.
TEST(Window, FitsTheScreenAndShowsThePicturePixelForPixel) {
    Dir dir;
    copy_example(dir.path);
    ASSERT_EQ(run_headless(dir.path, "DOWN SNAP menu").code, 98);
    for (const char* scale : {"", "8"}) {
        RunResult r = test_support::run_captured(
            [&] {
                window_environment(dir.path);
                setenv("K8_SCALE", scale, 1);
                if (window_open() != 0) return 100;
                Picture menu = read_png(dir.path + "/menu.png");
                window_show(menu.px.data());
                Picture shown = grab_window_picture(dir.path);
                return shown.width == GFX_WIDTH && shown.px == menu.px ? 0 : 1;
            },
            true);
        EXPECT_EQ(r.code, 0) << scale << r.err;
        const bool notice = r.err.find("K8_SCALE=8 does not fit the screen (1024x768), the scale is 1") != std::string::npos;
        EXPECT_EQ(notice, scale[0] == '8') << r.err;
    }
}

// The window opens where the last one of the user was (its frame's corner, so that it
// does not creep by the title bar's height), brought back onto the screen if that
// place is off it; what is not a regular file of the user's is not read, and never
// waited for.
TEST(Window, OpensAtTheKeptPlaceAndIgnoresAnythingElseThere) {
    Dir dir;
    const std::string runtime = dir.path + "/run";
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    const std::string place = runtime + "/k8menu-window";
    auto open_window = [&](const std::function<int(SDL_Window*)>& body) {
        return test_support::run_captured([&] {
            window_environment(dir.path);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            if (window_open() != 0) return 100;
            SDL_Window* win = SDL_GetWindowFromID(1);
            if (win == nullptr) return 101;
            int result = body(win);
            window_close();
            return result;
        });
    };
    auto at = [](int x, int y, int width, int height) {
        return [=](SDL_Window* win) {
            int px = 0, py = 0, pw = 0, ph = 0;
            SDL_GetWindowPosition(win, &px, &py);
            SDL_GetWindowSize(win, &pw, &ph);
            if (px == x && py == y && pw == width && ph == height) return 0;
            std::printf("%d,%d %dx%d\n", px, py, pw, ph);
            std::fflush(stdout);
            return 1;
        };
    };
    EXPECT_EQ(open_window([](SDL_Window* win) {
                  SDL_SetWindowPosition(win, 123, 45);
                  SDL_SetWindowSize(win, 700, 500);
                  return 0;
              }).code,
              0);
    EXPECT_EQ(test_support::read_file(place), "123 45 700 500 1 0\n");
    RunResult again = open_window(at(123, 45, 700, 500));
    EXPECT_EQ(again.code, 0) << again.out;
    // Saved on a larger screen: back on this one.
    test_support::write_file(place, "3000 2000 700 500 1 0\n");
    RunResult back = open_window(at(1024 - 700 - 8, 768 - 500 - 40, 700, 500));
    EXPECT_EQ(back.code, 0) << back.out;

    // Garbage, a FIFO (reading it would wait for a writer for good), a link: the
    // default place, and the link's target untouched.
    const std::string target = dir.path + "/elsewhere";
    test_support::write_file(target, "7 8 700 500 1 0\n");
    for (const char* kind : {"garbage", "fifo", "link"}) {
        fs::remove(place);
        if (kind[0] == 'g') test_support::write_file(place, std::string(200, '\x01') + "7 8 700 500 1\n");
        if (kind[0] == 'f') {
            ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
        }
        if (kind[0] == 'l') fs::create_symlink(target, place);
        RunResult r = open_window([](SDL_Window* win) {
            int width = 0, height = 0;
            SDL_GetWindowSize(win, &width, &height);
            return width == GFX_WIDTH && height == GFX_HEIGHT ? 0 : 1;
        });
        EXPECT_EQ(r.code, 0) << kind;
        EXPECT_FALSE(fs::is_symlink(place)) << kind;
    }
    EXPECT_EQ(test_support::read_file(target), "7 8 700 500 1 0\n");

    // A runtime folder others can write to keeps no place.
    chmod(runtime.c_str(), 0777);
    fs::remove(place);
    EXPECT_EQ(open_window([](SDL_Window*) { return 0; }).code, 0);
    EXPECT_FALSE(fs::exists(place));
}

TEST(Window, RefusesBadSettingsAndAMissingDisplay) {
    struct Case {
        const char* scale;
        const char* driver;   // SDL_VIDEODRIVER; nullptr: unset
        const char* display;  // DISPLAY; nullptr: unset
        const char* message;
    };
    const Case cases[] = {
        {"0", "offscreen", nullptr, "K8_SCALE"},
        {"9", "offscreen", nullptr, "K8_SCALE"},
        {"2x", "offscreen", nullptr, "K8_SCALE"},
        {nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY"},
        {nullptr, "", "", "neither DISPLAY nor WAYLAND_DISPLAY"},  // set, but empty
        // No server there: SDL would fall back to a driver that shows nothing.
        {nullptr, nullptr, ":7391", "cannot open the display :7391"},
    };
    for (const Case& c : cases) {
        Dir dir;
        RunResult r = test_support::run_captured(
            [&] {
                window_environment(dir.path);
                if (c.scale) setenv("K8_SCALE", c.scale, 1);
                c.driver ? setenv("SDL_VIDEODRIVER", c.driver, 1) : unsetenv("SDL_VIDEODRIVER");
                c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                return window_open() == 0 ? 0 : 2;
            },
            true);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// The shell's side of the socket, against a window played by the test: the frame's
// changed rows only, none while nothing changes, keys and modifiers from the window
// into the machine, a key wait outside the screen announced once.
TEST(Window, ShellSendsChangedRowsAndTakesTheWindowsKeys) {
    Dir dir;
    const std::string path = dir.path + "/socket";
    RunResult r = test_support::run_captured([&] {
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0) return 100;
        window_environment(dir.path);
        setenv("K8_WINDOW", path.c_str(), 1);
        frontend_init();
        int window = accept(listener, nullptr, nullptr);
        // A whole frame fills more than the socket holds: read on a thread of its own.
        std::mutex lock;
        std::vector<std::pair<int, std::string>> got;
        std::thread reader_thread([&] {
            WindowMessageReader reader;
            for (;;) {
                struct pollfd p = {window, POLLIN, 0};
                poll(&p, 1, -1);
                if (!window_message_read(window, &reader)) return;
                uint8_t type;
                std::string payload;
                std::lock_guard<std::mutex> hold(lock);
                while (window_message_next(&reader, &type, &payload)) got.emplace_back(type, payload);
            }
        });
        reader_thread.detach();
        size_t taken = 0;
        auto next = [&](std::string* payload) -> int {
            for (int i = 0; i < 200; i++) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    if (taken < got.size()) {
                        *payload = got[taken].second;
                        return got[taken++].first;
                    }
                }
                SDL_Delay(5);
            }
            return 0;
        };
        machine_reset();
        machine().cursor_shown = 0;
        frontend_display_open();
        std::string payload;
        int failures = 0;
        auto expect = [&](bool ok, const char* what) {
            if (!ok) {
                std::printf("%s\n", what);
                failures++;
            }
        };
        expect(next(&payload) == WM_MENU, "menu");
        frontend_wait_input(0);
        expect(next(&payload) == WM_FRAME && payload.size() == sizeof(WindowFrameHeader) + 640 * 400 * 4, "whole frame");
        unsigned long frames = window_client_frames();
        frontend_wait_input(0);
        expect(window_client_frames() == frames, "no frame for no change");
        machine().text_char[80 * 3] = 'A';  // row 4: pixel rows 48 to 63
        frontend_wait_input(0);
        WindowFrameHeader h{};
        expect(next(&payload) == WM_FRAME, "changed frame");
        std::memcpy(&h, payload.data(), sizeof h);
        expect(h.first_row >= 48 && h.first_row + h.rows <= 64 && h.rows > 0, "changed rows only");

        const uint16_t words[] = {0x1C0D, 0x1D61};
        std::string keys(1, static_cast<char>(SHIFT_BIT_SHIFT));
        keys.append(reinterpret_cast<const char*>(words), sizeof words);
        window_message_send(window, WM_KEYS, keys.data(), keys.size());
        frontend_wait_input(-1);
        uint16_t k;
        expect(bios_key_sense(&k) && bios_key_wait() == 0x1C0D && bios_key_wait() == 0x1D61, "keys");
        expect((machine().shift_keys & SHIFT_BIT_SHIFT) != 0, "shift");

        frontend_suspend();
        expect(next(&payload) == WM_CONSOLE, "console");
        window_message_send(window, WM_KEYS, keys.data(), 3);
        frontend_wait_input(-1);
        expect(next(&payload) == WM_KEY_WAIT, "key wait");
        std::fflush(stdout);
        return failures;
    });
    EXPECT_EQ(r.code, 0) << r.out;
}

}  // namespace
