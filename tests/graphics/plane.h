// The graphics plane read back: a pixel's colour number, rows and columns of pixels as
// hex digits, and how many pixels of a rectangle have a colour.
#pragma once

#include <string>

#include "platform/machine.h"

inline int px(int x, int y) { return machine().gfx[y][x]; }

// Row y from x1 to x2 as hex digits.
inline std::string row(int y, int x1, int x2) {
    std::string out;
    for (int x = x1; x <= x2; ++x) out.push_back("0123456789ABCDEF"[px(x, y)]);
    return out;
}

// Column x from y1 to y2 as hex digits.
inline std::string column(int x, int y1, int y2) {
    std::string out;
    for (int y = y1; y <= y2; ++y) out.push_back("0123456789ABCDEF"[px(x, y)]);
    return out;
}

inline int count_in(int colour, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += px(x, y) == colour;
    return n;
}
