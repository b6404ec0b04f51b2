/*
 * Opens a window by saving the cells beneath it into one heap buffer and then drawing over them,
 * and closes it by writing those cells back and freeing the buffer. The TextWindow record carries
 * the area and the buffer between the two calls. Both work out the buffer's layout from that
 * record, so its area must not change while the window is open.
 */
#include "screen/popup_window.h"

#include <algorithm>
#include <new>

#include "platform/machine.h"

namespace {

// The two-column strips either side of the area, kept inside the screen.
int left_strip(const TextWindow& w) { return w.area_left < 3 ? 1 : w.area_left - 2; }
int right_strip(const TextWindow& w) { return w.area_right > 78 ? 79 : w.area_right + 1; }

size_t area_rows(const TextWindow& w) {
    return w.area_bottom >= w.area_top ? static_cast<size_t>(w.area_bottom - w.area_top + 1) : 0;
}
size_t area_columns(const TextWindow& w) {
    return w.area_right >= w.area_left ? static_cast<size_t>(w.area_right - w.area_left + 1) : 0;
}

// Where the three parts lie in the save buffer, the same for saving and restoring.
struct SaveLayout {
    uint8_t *area, *left, *right;
};

SaveLayout save_layout(const TextWindow& w) {
    const size_t rows = area_rows(w), columns = area_columns(w);
    uint8_t* area = w.saved + 1;
    // Four bytes a cell: for 10 rows of 20 columns the area starts at byte 1, the left strip at
    // 801 and the right strip at 881, ending at 961, the size window_open allocates.
    uint8_t* left = area + rows * columns * 4;
    return SaveLayout{area, left, left + rows * 2 * 4};
}

void draw_window(int x1, int y1, int x2, int y2, TextColour window_colour, TextColour frame_colour) {
    if (x2 - x1 < 2 || y2 - y1 < 2) return;
    const ScreenState& s = screen_state;
    // A double-byte character cut by an edge would show half a glyph; its outer half
    // becomes a blank while the window is open (the strips bring it back).
    for (int y = y1; y <= y2; ++y) {
        if (y < 1 || y > s.rows) continue;
        const int row = (y - 1) * 160;
        if (x1 - 1 >= 1) {
            const uint16_t off = static_cast<uint16_t>(row + (x1 - 2) * 2);
            if (vram_read(s.char_plane, off) > 0xFF) vram_write(s.char_plane, off, 0x20);
        }
        if (x2 + 1 <= SCREEN_COLUMNS) {
            const uint16_t off = static_cast<uint16_t>(row + x2 * 2);
            // Bit 15 marks the right half of a double-byte character, so its left half lies under
            // the window. A left half here belongs to a character wholly outside and stays.
            if (vram_read(s.char_plane, off) & 0x8000) vram_write(s.char_plane, off, 0x20);
        }
    }
    clear_rect(x1, y1, x2, y2);
    colour_rect(x1, y1, x2, y1, frame_colour);
    colour_rect(x1, y1, x1, y2, frame_colour);
    colour_rect(x1, y2, x2, y2, frame_colour);
    colour_rect(x2, y1, x2, y2, frame_colour);
    // Comes last because colour_rect leaves its colour current, which must end up as the window's
    // and not the frame's.
    colour_rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, window_colour);
}

}  // namespace

int window_open(TextWindow* win, int x1, int y1, int x2, int y2, TextColour window_colour,
                TextColour frame_colour) {
    // Kept inside the screen, so that the record, the buffer and the cells agree.
    const int rows_on_screen = screen_state.rows;
    // An area wholly off the screen shrinks to nothing: columns 90 to 95 become x1 = 81, x2 = 80,
    // which area_columns counts as 0.
    x1 = std::clamp(x1, 1, SCREEN_COLUMNS + 1);
    y1 = std::clamp(y1, 1, rows_on_screen + 1);
    x2 = std::clamp(x2, x1 - 1, SCREEN_COLUMNS);
    y2 = std::clamp(y2, y1 - 1, rows_on_screen);
    TextWindow w{};
    w.area_left = static_cast<uint16_t>(x1);
    w.area_right = static_cast<uint16_t>(x2);
    w.area_top = static_cast<uint16_t>(y1);
    w.area_bottom = static_cast<uint16_t>(y2);
    const size_t rows = area_rows(w), columns = area_columns(w);
    uint8_t* buffer = new (std::nothrow) uint8_t[1 + rows * (columns + 4) * 4];
    if (!buffer) return -1;
    buffer[0] = 1;
    // Inner edges count from 0, so x1 is already the column after the frame and x2 - 2 the one
    // before it: a window over columns 10 to 30 gets 10 to 28, screen columns 11 to 29.
    w.inner.left = static_cast<uint16_t>(x1);
    w.inner.top = static_cast<uint16_t>(y1);
    w.inner.right = static_cast<uint16_t>(x2 - 2);
    w.inner.bottom = static_cast<uint16_t>(y2 - 2);
    w.inner.cursor_col = w.inner.left;
    w.inner.cursor_row = w.inner.top;
    w.inner.cursor_cell = static_cast<uint16_t>(w.inner.top * 160 + w.inner.left * 2);
    w.inner.wrap_pending = 0;
    w.saved = buffer;
    const SaveLayout saved = save_layout(w);
    save_rect(x1, y1, x2, y2, saved.area);
    save_rect(left_strip(w), y1, left_strip(w) + 1, y2, saved.left);
    save_rect(right_strip(w), y1, right_strip(w) + 1, y2, saved.right);
    draw_window(x1, y1, x2, y2, window_colour, frame_colour);
    w.attribute = colour_to_attribute(window_colour);
    *win = w;
    return 0;
}

int window_close(TextWindow* win) {
    // A second close finds a null pointer and does nothing. Near a screen edge the strips overlap
    // the area, but both were saved before drawing and hold the same cells.
    if (win->saved && win->saved[0]) {
        const TextWindow& w = *win;
        const SaveLayout saved = save_layout(w);
        restore_rect(w.area_left, w.area_top, w.area_right, w.area_bottom, saved.area);
        restore_rect(left_strip(w), w.area_top, left_strip(w) + 1, w.area_bottom, saved.left);
        restore_rect(right_strip(w), w.area_top, right_strip(w) + 1, w.area_bottom, saved.right);
    }
    delete[] win->saved;
    win->saved = nullptr;
    return 0;
}
