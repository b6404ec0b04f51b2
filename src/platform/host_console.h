// The host end of the console device: text the programs write while no screen of
// theirs is up goes to the host's standard output, Shift-JIS turned into the locale's
// codeset where it has Japanese (UTF-8, EUC-JP); under another locale (C, POSIX) into
// UTF-8 for a terminal and unchanged for a pipe or file. The PC-9801-only sequences
// have been taken out by the console device before.
#pragma once

#include <cstddef>
#include <string>

void host_console_write(const char* bytes, size_t count);
void host_console_flush();
// Shift-JIS text in the form console text takes, for a program (a pager) that shows it
// on standard output.
std::string host_console_text(const std::string& sjis);
// Whether the console's standard output is a terminal (a screen to clear).
bool host_console_is_terminal();

// Whether the environment's locale uses UTF-8; the program's own locale is left as it is.
bool host_locale_is_utf8();
