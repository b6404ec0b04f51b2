// Reading the fields of a line of the menu data file or the colour file.
#pragma once

#include <cstdint>

// strtok over one buffer: skips leading delimiters, ends the token at the next one
// (written as NUL) and moves *cursor past it; nullptr when no token is left.
char* next_token(char** cursor, const char* delimiters);
// Leading decimal number: blanks skipped, optional sign, digits; none give 0; 16 bits.
int16_t read_number(const char* text);
// The leading decimal number read the same way, brought into low..high (low <= 0 <= high):
// one past either end, however many digits it has, gives that end.
int read_number_in_range(const char* text, int low, int high);
