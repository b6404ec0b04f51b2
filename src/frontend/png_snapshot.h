// The whole 640 x 400 display as the machine shows it: the graphics plane through the
// palette, the text screen drawn over it with its attributes, as a PNG file.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

// The display as 24-bit pixels, row by row (0xRRGGBB), GFX_WIDTH x GFX_HEIGHT.
std::vector<uint32_t> compose_display(const Machine& m);

// Writes the snapshot of machine() to path; 0, or -1 with errno set.
int write_png_snapshot(const char* path);
