// The window process (k8menu-window) and the menu shells it serves talk over a Unix
// stream socket in messages: a type byte, a 32-bit length (host order: both ends are
// one machine), then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum WindowMessage : uint8_t {
    // shell -> window
    WM_MENU = 1,      // the shell's screen is up: the window shows its frames
    WM_CONSOLE = 2,   // a command has the screen, or the shell's is gone: the console shows
    WM_FRAME = 3,     // WindowFrameHeader, then rows x 640 pixels (0xRRGGBB)
    WM_BEEP = 4,      // the buzzer sounds
    WM_KEY_WAIT = 5,  // the shell waits for a key outside its screen: the next key is its own
    WM_CLICK = 6,     // the key click sounds
    // window -> shell
    WM_KEYS = 16,     // the modifier bits of the shift byte, then key words (16 bits each)
    WM_REDRAW = 17,   // the window has lost the shell's picture: the next frame is whole
};

struct WindowFrameHeader {
    uint16_t first_row, rows;     // the pixel rows that follow
    int16_t cursor_x, cursor_y;   // the cursor's cell in pixels (an input method's window
    int16_t cursor_w, cursor_h;   // goes beside it); width 0: no cursor
};

// Large enough for a whole frame.
constexpr size_t WINDOW_MESSAGE_MAX = sizeof(WindowFrameHeader) + 640 * 400 * 4;

// Sends one message, waiting until it is written (blocking socket) or, with
// dont_wait, giving it up when the socket is full; 0, or -1.
int window_message_send(int fd, uint8_t type, const void* payload, size_t length, bool dont_wait = false);

// Bytes read from the socket that do not yet make up a message.
struct WindowMessageReader {
    std::string buffer;
};

// Reads what the socket holds without waiting; false at its end, on an error or when
// the other end sends a message no message can be.
bool window_message_read(int fd, WindowMessageReader* reader);

// Takes the next whole message out of the reader; false when none is whole yet.
bool window_message_next(WindowMessageReader* reader, uint8_t* type, std::string* payload);
