// The whole 640 x 400 display as the machine shows it: the graphics plane through the
// palette, the text screen drawn over it with its attributes and the cursor. The PNG
// snapshot and the window both show this picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/machine.h"

// Half a period of the display's blinking (the cursor and blinking text): shown for
// this long, then hidden for as long.
constexpr int BLINK_HALF_PERIOD_MS = 400;

// True when something on the display blinks (a blinking cursor that is shown, or a
// shown cell with the blink attribute): its picture depends on the blink phase.
bool display_blinks(const Machine& m);

// The display as 24-bit pixels, row by row (0xRRGGBB), GFX_WIDTH x GFX_HEIGHT.
// blink_shown: the phase of the blinking in which the cursor and blinking text show
// (a snapshot is taken in that phase).
std::vector<uint32_t> compose_display(const Machine& m, bool blink_shown = true);

// The font's glyph of a character: 16 rows, the leftmost pixel the most significant
// bit of 16 (a narrow glyph uses the upper 8); false when the font has none.
bool font_glyph(uint32_t codepoint, uint16_t rows[16], bool* wide);

// Writes width x height pixels (0xRRGGBB) as an RGB PNG to f (left open); 0, or -1
// with errno set.
int write_png_pixels(FILE* f, const uint32_t* px, int width, int height);

// Writes the snapshot of machine() to path; 0, or -1 with errno set.
int write_png_snapshot(const char* path);
