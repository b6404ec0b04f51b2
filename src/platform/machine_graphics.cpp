// The ROM graphics services: a drawing layer of our own over the graphics plane (GLINE,
// GROLL, GCLS, GPSET, GPOINT2, the palette calls), keeping the parameter blocks' layouts.
#include <algorithm>
#include <cstring>

#include "platform/machine_internal.h"

namespace {

bool eight_colours_only = false;

uint16_t block_word(const uint8_t* block, int offset) {
    return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

// Coordinates are signed words, so that shapes reaching past an edge are clipped.
int block_coordinate(const uint8_t* block, int offset) {
    return static_cast<int16_t>(block_word(block, offset));
}

// Palette numbers the plane keeps: 8-colour mode keeps three bits.
uint8_t plane_colour(int colour) {
    return static_cast<uint8_t>(colour & (machine().gfx_palette_mode == 2 ? 0x0F : 0x07));
}

void put_pixel(int x, int y, uint8_t colour) {
    if (x < 0 || x >= GFX_WIDTH || y < 0 || y >= GFX_HEIGHT) return;
    machine().gfx[y][x] = colour;
}

// A line pattern of 16 bits, most significant first, running on from pixel to pixel;
// a solid line is the pattern FFFFh.
struct LinePen {
    uint8_t colour;
    uint16_t pattern;
    int step;
};

void pen_pixel(LinePen& pen, int x, int y) {
    if (pen.pattern & (0x8000 >> (pen.step % 16))) put_pixel(x, y, pen.colour);
    pen.step++;
}

// Bresenham, both end points drawn.
void draw_segment(LinePen& pen, int x1, int y1, int x2, int y2) {
    int dx = x2 > x1 ? x2 - x1 : x1 - x2;
    int dy = y2 > y1 ? y2 - y1 : y1 - y2;
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int error = dx - dy;
    int x = x1, y = y1;
    for (;;) {
        pen_pixel(pen, x, y);
        if (x == x2 && y == y2) break;
        int twice = 2 * error;
        if (twice > -dy) {
            error -= dy;
            x += sx;
        }
        if (twice < dx) {
            error += dx;
            y += sy;
        }
    }
}

// The outline clockwise from the top-left corner, every pixel once, so that a
// pattern runs on around the corners.
void fill_box(int left, int top, int right, int bottom, uint8_t colour);

void draw_box_outline(LinePen& pen, int left, int top, int right, int bottom) {
    if (pen.pattern == 0xFFFF) {
        // A solid outline: its four sides as runs.
        fill_box(left, top, right, top, pen.colour);
        fill_box(left, bottom, right, bottom, pen.colour);
        fill_box(left, top, left, bottom, pen.colour);
        fill_box(right, top, right, bottom, pen.colour);
        return;
    }
    for (int x = left; x <= right; x++) pen_pixel(pen, x, top);
    if (bottom == top) return;
    for (int y = top + 1; y <= bottom; y++) pen_pixel(pen, right, y);
    if (right == left) return;
    for (int x = right - 1; x >= left; x--) pen_pixel(pen, x, bottom);
    for (int y = bottom - 1; y > top; y--) pen_pixel(pen, left, y);
}

void fill_box(int left, int top, int right, int bottom, uint8_t colour) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right >= GFX_WIDTH) right = GFX_WIDTH - 1;
    if (bottom >= GFX_HEIGHT) bottom = GFX_HEIGHT - 1;
    if (left > right) return;
    Machine& m = machine();
    for (int y = top; y <= bottom; y++) std::memset(&m.gfx[y][left], colour, static_cast<size_t>(right - left + 1));
}

void service_gline(const uint8_t* block) {
    int x1 = block_coordinate(block, 0), y1 = block_coordinate(block, 2);
    int x2 = block_coordinate(block, 4), y2 = block_coordinate(block, 6);
    uint8_t colour = plane_colour(block[8]);
    uint8_t kind = block[9];
    uint8_t style = block[10];
    LinePen pen{colour, 0xFFFF, 0};
    if (style == 1 && kind != 2) pen.pattern = block_word(block, 11);
    if (kind == 0) {
        draw_segment(pen, x1, y1, x2, y2);
        return;
    }
    int left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    int top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    if (kind == 2) {
        // A filled box: the inside in the fill colour (switch 1) or the line colour,
        // the outline in the line colour.
        uint8_t fill = style == 1 ? plane_colour(block[11]) : colour;
        fill_box(left, top, right, bottom, fill);
    }
    if (kind == 1 || kind == 2) draw_box_outline(pen, left, top, right, bottom);
}

// One row moved left by `left` pixels (right when negative), colour 0 coming in;
// dst may be src.
void shift_row(uint8_t* dst, const uint8_t* src, int left) {
    if (left >= 0) {
        std::memmove(dst, src + left, static_cast<size_t>(GFX_WIDTH - left));
        std::memset(dst + GFX_WIDTH - left, 0, static_cast<size_t>(left));
    } else {
        std::memmove(dst - left, src, static_cast<size_t>(GFX_WIDTH + left));
        std::memset(dst, 0, static_cast<size_t>(-left));
    }
}

// The plane moves up by `up` rows and left by `left` pixels; what comes in at the
// bottom and right is colour 0 when clearing, else what went out at the other side.
// Whole rows and runs of a row are moved: the dot screen scrolls 20 times a second.
void service_groll(int up, int left, bool clear) {
    Machine& m = machine();
    if (clear) {
        if (up <= -GFX_HEIGHT || up >= GFX_HEIGHT || left <= -GFX_WIDTH || left >= GFX_WIDTH) {
            std::memset(m.gfx, 0, sizeof m.gfx);
            return;
        }
        // In place, in the order that reads each row before it is written over.
        for (int k = 0; k < GFX_HEIGHT; k++) {
            int y = up >= 0 ? k : GFX_HEIGHT - 1 - k;
            int from = y + up;
            if (from < 0 || from >= GFX_HEIGHT)
                std::memset(m.gfx[y], 0, GFX_WIDTH);
            else
                shift_row(m.gfx[y], m.gfx[from], left);
        }
        return;
    }
    int rows = ((up % GFX_HEIGHT) + GFX_HEIGHT) % GFX_HEIGHT;
    int columns = ((left % GFX_WIDTH) + GFX_WIDTH) % GFX_WIDTH;
    if (rows != 0) {
        static uint8_t moved[GFX_HEIGHT][GFX_WIDTH];
        const size_t row_bytes = sizeof m.gfx[0];
        std::memcpy(moved, m.gfx[rows], row_bytes * static_cast<size_t>(GFX_HEIGHT - rows));
        std::memcpy(moved[GFX_HEIGHT - rows], m.gfx, row_bytes * static_cast<size_t>(rows));
        std::memcpy(m.gfx, moved, sizeof moved);
    }
    if (columns != 0)
        for (auto& row : m.gfx) std::rotate(row, row + columns, row + GFX_WIDTH);
}

bool plane_is_clear(const Machine& m) {
    static const uint8_t clear_row[GFX_WIDTH] = {};
    for (const auto& row : m.gfx)
        if (std::memcmp(row, clear_row, sizeof clear_row) != 0) return false;
    return true;
}

}  // namespace

void machine_set_eight_colours_only(int only) { eight_colours_only = only != 0; }

uint16_t lio_service(int service, const uint8_t* block, int mode) {
    Machine& m = machine();
    if (service != 0x0F) take_back_screen(m);  // every service but GPOINT2 draws
    switch (service) {
    case 0x00:  // GINIT: 8 colours in ROM table mode; the interrupt 1Dh services have 16
        m.gfx_palette_mode = mode == 1 ? 2 : 0;
        return 0;
    case 0x01:  // GSCREEN
        m.gfx_screen_mode = block[0];
        return 0;
    case 0x03:  // GCOLOR1: only the palette mode changes what this plane keeps
        if (mode == 0) m.gfx_palette_mode = (block[4] == 2 && !eight_colours_only) ? 2 : 0;
        return 0;
    case 0x04:  // GCOLOR2
        m.palette[block[0] & 0x0F] = block_word(block, 1) & 0x0FFF;
        return 0;
    case 0x05:  // GCLS
        // Start-up clears the plane twice; a clear plane is left as it is, untouched.
        if (!plane_is_clear(m)) std::memset(m.gfx, 0, sizeof m.gfx);
        m.gfx_drawings++;
        return 0;
    case 0x06: {  // GPSET
        int x = block_coordinate(block, 0), y = block_coordinate(block, 2);
        uint8_t colour = plane_colour(block[4]);
        if (x >= 0 && x < GFX_WIDTH && y >= 0 && y < GFX_HEIGHT && m.gfx[y][x] != colour) {
            m.gfx[y][x] = colour;
            m.gfx_drawings++;
        }
        return 0;
    }
    case 0x07:  // GLINE
        service_gline(block);
        m.gfx_drawings++;
        return 0;
    case 0x0E:  // GROLL
        service_groll(block_coordinate(block, 0), block_coordinate(block, 2), block[4] == 1);
        m.gfx_drawings++;
        return 0;
    case 0x0F: {  // GPOINT2: FFFFh for a point off the plane
        int x = block_coordinate(block, 0), y = block_coordinate(block, 2);
        if (x < 0 || x >= GFX_WIDTH || y < 0 || y >= GFX_HEIGHT) return 0xFFFF;
        return m.gfx[y][x];
    }
    default:
        // Function 13h and the services the programs never call change nothing here.
        return 0;
    }
}
