// What the files of the virtual machine share with each other and with nothing else: the
// console device's and the key wait's state are reset with the machine, and a drawing on
// the screen takes it back from a host command.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr uint16_t BLANK_CHAR = 0x0020;
constexpr uint16_t PLAIN_ATTR = 0x00E1;  // white, shown

// Console device (machine_console.cpp).
void console_reset();
// A program set the console cursor itself: a wrap owed after the last column is off.
void console_cursor_set();
// The scroll range and CRT line mode that go with the console's bytes.
void update_scroll_range(Machine& m);
void update_crt_line_mode(Machine& m);
// The shell draws its own screen again after a command: the host's screen, which
// showed the command's output, goes back to the shell.
void take_back_screen(Machine& m);

// Key wait (machine_keyboard.cpp): nothing counts as shown yet.
void key_wait_reset();
