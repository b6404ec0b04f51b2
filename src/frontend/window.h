// The window of k8menu-window: the 640 x 400 display in an SDL2 window, scaled by a
// whole factor, its place kept for the next session, the buzzer through the sound
// device, key events into the PC-9801's key words. The session (window_session.h)
// decides what the window shows: a shell's frames or the console of its commands.
//
// Settings: K8_SCALE (a whole number 1 to 8; default the largest that fits the
// screen's usable area, and one that does not fit is made smaller with a notice),
// K8_BEEP=0 (no sound), K8_SNAP_DIR (where the screenshot keys, F11 and PRINT SCREEN,
// save the window's picture, default "."). The place is kept in
// $XDG_RUNTIME_DIR/k8menu-window when that folder is the user's own.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// Reads the settings, opens the display and shows the window; 0, or -1 with a
// one-line message (no display, SDL falling back to a driver without one when not
// asked for it, a bad setting).
int window_open();
// Saves the window's place; the window itself goes with the process.
void window_close();

// Shows a picture of 640 x 400 pixels (0xRRGGBB); it is kept for repainting.
void window_show(const uint32_t* px);
void window_repaint();
void window_set_title(const std::string& title);
// Where an input method's window goes: the cursor's cell in picture pixels.
void window_set_input_rect(int x, int y, int width, int height);
// The picture as the window shows it, saved as K8_SNAP_DIR/window-NNN.png; with text
// (the console's rows), that too, as window-NNN.txt beside it.
void window_save_picture(const std::string& text = "");

void window_beep();
// The key click: a tick of a few milliseconds at the buzzer's pitch.
void window_click();
// Closes the sound device once it has played; the milliseconds until it should be
// looked at again, or -1.
int window_audio_tick();

// The connection to the X server, for waiting on it with other files; -1 with other
// window systems.
int window_event_fd();

// True once the window system has lost the window or its connection.
bool window_lost();

// The modifier bits of the shift byte for SDL's modifier state.
uint8_t window_modifier_bits(Uint16 mods);
// The key word of a key that types no text; 0 for the others.
uint16_t window_key_word(const SDL_Keysym& k);
// Typed text as key words: an ASCII character as the key that carries it, anything
// else as its Shift-JIS bytes.
void window_text_words(const char* utf8, std::vector<uint16_t>* out);
// True for the keys that save the window's picture.
bool window_is_screenshot_key(const SDL_Keysym& k);
