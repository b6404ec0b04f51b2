// The colours of the screen in terminals that have no 24-bit colour: the 256-colour
// palette, or the 8 or 16 colours of the oldest terminals and GNU screen.
#pragma once

#include <cstdint>

// The 24-bit colour of an entry of the 256-colour palette (xterm's values).
uint32_t rgb_of_256(int index);
// The entry from 16 on nearest to a colour.
int nearest_256(uint32_t rgb);

// The entries for the 16 palette colours (24-bit) of the screen: those of distinct
// colours distinct, and lighter ones lighter, together as near to the colours as that
// allows.
void map_palette_256(const uint32_t rgb[16], uint8_t out[16]);

// The nearest of the first `colours` (8 or 16) terminal colours.
int nearest_ansi(uint32_t rgb, int colours);
// A text colour for the terminal colour bg: the nearest to rgb that is neither bg nor
// its light or dark form, so that the text stays readable.
int readable_ansi(uint32_t rgb, int bg, int colours);
