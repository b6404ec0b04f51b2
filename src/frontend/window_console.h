// The console of the window's session: a pty with the session's program on it (k8
// and all it runs), its output kept by libvterm as an 80 x 25 terminal and drawn in
// the machine's font and colours, the window's keys typed into it.
#pragma once

#include <SDL.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int CONSOLE_COLUMNS = 80, CONSOLE_ROWS = 25;

// Starts argv[0] (a path, or a name looked for on PATH) on a new pty with K8_DISPLAY=window and K8_WINDOW=socket in
// its environment; 0, or -1 with a message.
int console_start(char* const argv[], const std::string& socket_path);
int console_fd();     // the pty's master side; -1 once it is closed
pid_t console_pid();  // the program on it

// Reads a share of what the pty holds (a flood of output leaves room for the
// window's events); false once no one holds the pty's other side any more.
bool console_read();
// True when the console's picture changed since the last console_compose.
bool console_changed();
void console_compose(uint32_t* px);  // 640 x 400

// A command that left the alternate screen, a hidden cursor or colours behind does
// not leave them to the next: the console's normal screen and modes come back.
void console_reset_modes();

void console_key(const SDL_Keysym& k);
void console_text(const char* utf8);

// The console's rows as text (UTF-8, one line a row, trailing blanks cut).
std::string console_text_rows();

// Hangs the pty up: SIGHUP to the program's process group and the master closed, so
// that the kernel hangs up the rest of the session's terminal too.
void console_hangup();
