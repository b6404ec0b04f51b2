#include "graphics/frames.h"

#include "graphics/graphics_layer.h"
#include "platform/machine.h"

namespace {

constexpr int OUTLINE = 3;    // 光
constexpr int SURFACE = 1;    // メイン背景色
constexpr int SHADOW = 2;     // 影
constexpr int RULE = 0;       // メモウィンドウ罫線
constexpr int LOGO_FACE = 4;  // ロゴ使用色１
constexpr int LOGO_LINE = 15; // ロゴ使用色２

constexpr int KIND_LINE = 0, KIND_FILLED_BOX = 2;
constexpr int DASHED = 0xF0F0;

struct Rgb {
    int red, green, blue;
};

constexpr Rgb STARTUP_RGB[16] = {
    {0, 0, 0},  {5, 5, 5}, {3, 3, 3}, {9, 9, 9},   {15, 15, 15}, {6, 7, 5},   {4, 4, 6},   {4, 6, 6},
    {0, 4, 4},  {7, 0, 3}, {6, 8, 9}, {5, 9, 7},   {9, 7, 6},    {6, 6, 8},   {11, 11, 11}, {15, 15, 0},
};

constexpr int palette_code(const Rgb& c) { return c.green * 256 + c.red * 16 + c.blue; }

// The graphics services take 16-bit coordinates, so a shape placed far off the plane
// (geometry from a file) would wrap around onto it. Every shape here is made of
// horizontal and vertical edges, so pulling its coordinates in to one pixel beyond the
// plane changes nothing that is seen.
int clamp_x(int x) { return x < -1 ? -1 : x > GFX_WIDTH ? GFX_WIDTH : x; }
int clamp_y(int y) { return y < -1 ? -1 : y > GFX_HEIGHT ? GFX_HEIGHT : y; }

void filled_box(int x1, int y1, int x2, int y2, int outline, int fill) {
    draw_line(clamp_x(x1), clamp_y(y1), clamp_x(x2), clamp_y(y2), outline, KIND_FILLED_BOX, 1, fill);
}

void solid_line(int x1, int y1, int x2, int y2, int colour) {
    draw_line(clamp_x(x1), clamp_y(y1), clamp_x(x2), clamp_y(y2), colour, KIND_LINE, 0, 0);
}

int cell_x(int col) { return 8 * (col - 1); }
int cell_y(int row) { return 16 * (row - 1); }

}  // namespace

const int STARTUP_PALETTE[16] = {
    palette_code(STARTUP_RGB[0]),  palette_code(STARTUP_RGB[1]),  palette_code(STARTUP_RGB[2]),
    palette_code(STARTUP_RGB[3]),  palette_code(STARTUP_RGB[4]),  palette_code(STARTUP_RGB[5]),
    palette_code(STARTUP_RGB[6]),  palette_code(STARTUP_RGB[7]),  palette_code(STARTUP_RGB[8]),
    palette_code(STARTUP_RGB[9]),  palette_code(STARTUP_RGB[10]), palette_code(STARTUP_RGB[11]),
    palette_code(STARTUP_RGB[12]), palette_code(STARTUP_RGB[13]), palette_code(STARTUP_RGB[14]),
    palette_code(STARTUP_RGB[15]),
};

void load_startup_palette() {
    for (int i = 0; i < 16; ++i) set_palette_entry(i, STARTUP_PALETTE[i]);
}

void draw_raised_panel(int x1, int y1, int x2, int y2) { draw_raised_panel_colour(x1, y1, x2, y2, SURFACE); }

void draw_raised_panel_colour(int x1, int y1, int x2, int y2, int colour) {
    filled_box(x1, y1, x2, y2, OUTLINE, colour);
    solid_line(x1, y2, x2, y2, SHADOW);
    solid_line(x2, y1, x2, y2, SHADOW);
}

void draw_raised_panel_cells(int col1, int row1, int col2, int row2) {
    draw_raised_panel(cell_x(col1), cell_y(row1), 8 * col2 - 1, 16 * row2 - 1);
}

void draw_sunken_panel(int x1, int y1, int x2, int y2, int colour) {
    filled_box(x1, y1, x2, y2, OUTLINE, colour);
    solid_line(x1, y1, x1, y2, SHADOW);
    solid_line(x1, y1, x2, y1, SHADOW);
}

void draw_frame_panel(int x1, int y1, int x2, int y2) {
    draw_raised_panel(x1, y1, x2, y2);
    draw_sunken_panel(x1 + 4, y1 + 4, x2 - 4, y2 - 4, SURFACE);
}

void draw_frame_panel_cells(int col1, int row1, int col2, int row2) {
    draw_frame_panel(cell_x(col1), cell_y(row1), 8 * col2, 16 * row2);
}

void draw_screen_frame() { draw_raised_panel(0, 16, 639, 383); }

void draw_header_strip() {
    draw_raised_panel_colour(0, 0, 111, 15, 8);
    draw_raised_panel_colour(112, 0, 463, 15, 6);
    draw_raised_panel_colour(464, 0, 559, 15, 7);
    draw_raised_panel_colour(560, 0, 639, 15, 8);
    draw_logo(8, 0);
}

void draw_key_label_boxes() {
    static const int LEFT_EDGES[10] = {27, 83, 139, 195, 251, 331, 387, 443, 499, 555};
    for (int x : LEFT_EDGES) draw_raised_panel(x, 384, x + 55, 399);
}

void draw_logo(int x, int y) {
    // Offsets from (x, y); the mark covers x..x+23 and y+1..y+14.
    auto stroke = [&](int x1, int y1, int x2, int y2) { filled_box(x + x1, y + y1, x + x2, y + y2, LOGO_LINE, LOGO_FACE); };
    auto face = [&](int x1, int y1, int x2, int y2) { filled_box(x + x1, y + y1, x + x2, y + y2, LOGO_FACE, LOGO_FACE); };

    // K: stem, a joint, and the two arms stepping away from the joint.
    stroke(0, 1, 3, 14);
    stroke(3, 6, 7, 9);
    stroke(6, 1, 10, 6);
    stroke(6, 9, 10, 14);
    // 8: upper loop, waist, lower loop.
    stroke(14, 1, 22, 6);
    stroke(15, 6, 21, 8);
    stroke(13, 8, 23, 14);

    // Opening the edges where strokes meet makes each letter one face.
    face(3, 7, 3, 8);    // stem to joint
    face(6, 6, 7, 6);    // joint to upper arm
    face(6, 9, 7, 9);    // joint to lower arm
    face(16, 6, 20, 6);  // upper loop to waist
    face(16, 8, 20, 8);  // waist to lower loop

    // The holes of the 8: a ring above, cut from a solid block, and a ring of points below.
    filled_box(x + 17, y + 2, x + 19, y + 5, LOGO_LINE, LOGO_LINE);
    face(18, 3, 18, 4);
    static const int LOWER_RING[8][2] = {{17, 10}, {18, 10}, {19, 10}, {17, 11}, {19, 11}, {17, 12}, {18, 12}, {19, 12}};
    for (const auto& p : LOWER_RING) plot_point(x + p[0], y + p[1], LOGO_LINE);

    // Rounded inner corners where the joint leaves the stem.
    plot_point(x + 3, y + 6, LOGO_FACE);
    plot_point(x + 3, y + 9, LOGO_FACE);
}

void draw_menu_window(int col, int row, int right, int bottom, int title_colour, int body_colour) {
    draw_frame_panel(cell_x(col), cell_y(row), 8 * right, 16 * bottom);
    draw_sunken_panel(8 * (col + 1) - 2, 16 * row - 2, 8 * (right - 8), 16 * (row + 1) + 1, title_colour);
    draw_sunken_panel(8 * (right - 6) - 2, 16 * row - 2, 8 * (right - 2), 16 * (row + 1) + 1, SURFACE);
    draw_sunken_panel(8 * (col + 1) - 2, 16 * (row + 2) - 2, 8 * (right - 2), 16 * (bottom - 1) + 1, body_colour);
}

void draw_list_box(int col, int row, int rows, int width, int colour) {
    draw_frame_panel(cell_x(col), cell_y(row), 8 * (col + width + 3), 16 * (row + rows + 1));
    draw_sunken_panel(8 * (col + 1) - 2, 16 * row - 2, 8 * (col + width + 1), 16 * (row + rows) + 1, colour);
    int x1 = 8 * (col + 1) + 1, x2 = 8 * (col + width + 1) - 1;
    if (x1 > x2 || x1 >= GFX_WIDTH || x2 < 0) return;
    // Pulled in by whole pattern lengths, so the dashes stay where they would be.
    if (x1 < 0) x1 += (-x1 + 15) / 16 * 16;
    if (x2 >= GFX_WIDTH) x2 = GFX_WIDTH - 1;
    for (int i = 0; i <= rows - 2; ++i) {
        int y = 16 * (row + i + 1);
        if (y >= GFX_HEIGHT) break;
        if (y < 0) continue;
        draw_line(x1, y, x2, y, RULE, KIND_LINE, 1, DASHED);
    }
}
