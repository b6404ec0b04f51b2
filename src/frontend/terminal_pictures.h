// The graphics plane as a picture under the text, in terminals that speak the kitty
// graphics protocol: sent once whole (zlib-compressed RGB), then only the rectangles
// that changed, as edits of the same image. Cells without reverse video then take the
// terminal's default background, so the picture shows through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/machine.h"

// The question asked at start-up (a query of image 31, answered "OK" by a terminal
// that shows pictures; others ignore it or answer an error).
constexpr const char PICTURE_QUERY[] = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";
// Removes the picture (before the screen is handed to a command or the shell).
constexpr const char PICTURE_DELETE[] = "\033_Ga=d,d=A,q=2\033\\";

// Reads the terminal's answers out of its input: the graphics answer for image 31.
// Whatever else comes is skipped; an answer split between reads is still found.
struct PictureProbe {
    bool answered;    // "OK" for image 31
    int state;        // where in a possible answer the bytes read so far stand
    char body[32];    // the answer's text after "_G", as far as read
    size_t body_len;
};
void picture_probe_feed(PictureProbe* p, const char* bytes, size_t count);

struct PictureState {
    bool sent;                // the terminal holds the picture as in gfx[] and palette[]
    uint16_t palette[16];
    int rows, skip_row;       // the text rows and the row left out it was placed for
    // The picture as sent: palette numbers, 16 + a text colour in reverse-video cells.
    uint8_t pic[GFX_HEIGHT][GFX_WIDTH];
};

// Appends what brings the terminal's picture to the machine's graphics plane (and the
// cells in reverse video, filled with their text colour): all of it when whole (the
// terminal was cleared, the palette or the rows changed), else the changed rectangles. The placement covers the rows of the text screen, rows rows, the
// row skip_row (when >= 0) left out as the text leaves it out. Moves the cursor.
void picture_frame(PictureState* ps, const Machine& m, int rows, int skip_row, bool whole, std::string* out);
