#include "ui/prompt.h"

#include <cstring>

#include "graphics/frames.h"
#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "ui/colour_model.h"

namespace {

constexpr int EDIT_LIMIT = 255;  // the editor's own buffers; callers pass far less

bool is_lead(uint8_t b) { return is_sjis_lead(b); }
bool is_kana(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
bool is_printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

struct EditState {
    char text[EDIT_LIMIT + 3];  // room for a pair inserted before the cut
    int length;
    int cursor;
    int max_length;
    int column, row;
};

void place_cursor(const EditState& e) { locate(e.column + e.cursor, e.row); }

void redisplay(const EditState& e) {
    console_puts("\033[>5h");
    printf_at_colour(e.column, e.row, 7, "%-*s", e.max_length, e.text);
    place_cursor(e);
    console_puts("\033[>5l");
}

// Bytes of the character that starts at i of a text of length bytes: a lead byte with
// its second byte, or a lone byte.
int char_bytes(const char* text, int i, int length) {
    return is_lead(static_cast<uint8_t>(text[i])) && i + 1 < length ? 2 : 1;
}

// Steps back over the character before the cursor. It is found by walking from the
// start: a second byte in the lead range (the 9Fh of "亜") must not be taken for the
// lead byte of the character after it, which would split both.
int step_back(const EditState& e) {
    int i = 0, step = 1;
    while (i < e.cursor) {
        step = char_bytes(e.text, i, e.length);
        i += step;
    }
    return step;
}

// The longest start of the text of at most limit bytes that ends between characters, so
// that a cut never leaves a lead byte without its second byte.
int whole_characters(const char* text, int length, int limit) {
    int i = 0;
    while (i < length) {
        const int step = char_bytes(text, i, length);
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

void remove_bytes(EditState* e, int at, int count) {
    if (at + count > e->length) count = e->length - at;
    if (count <= 0) return;
    memmove(e->text + at, e->text + at + count, static_cast<size_t>(e->length - at - count + 1));
    e->length -= count;
}

void insert_bytes(EditState* e, const char* bytes, int count) {
    memmove(e->text + e->cursor + count, e->text + e->cursor, static_cast<size_t>(e->length - e->cursor + 1));
    memcpy(e->text + e->cursor, bytes, static_cast<size_t>(count));
    e->length += count;
    e->cursor += count;
    if (e->length > e->max_length) {
        e->length = whole_characters(e->text, e->length, e->max_length);
        e->text[e->length] = 0;
    }
}

}  // namespace

ScanCode edit_line(const char* initial, char* output, int max_length, int column, int row) {
    EditState e{};
    if (max_length > EDIT_LIMIT) max_length = EDIT_LIMIT;
    if (max_length < 0) max_length = 0;
    e.max_length = max_length;
    e.column = column;
    e.row = row;
    // One byte beyond the limit tells whether the last byte inside it has its pair.
    const int available = static_cast<int>(strnlen(initial, static_cast<size_t>(max_length) + 1));
    const int initial_length = whole_characters(initial, available, max_length);
    memcpy(e.text, initial, static_cast<size_t>(initial_length));
    e.text[initial_length] = 0;
    e.length = initial_length;
    e.cursor = e.length;
    redisplay(e);

    for (;;) {
        uint16_t key = 0;
        ScanCode scan = key_read(&key);
        uint8_t ch = static_cast<uint8_t>(key & 0xFF);
        if (ch == 0x0D) {
            memcpy(output, e.text, static_cast<size_t>(e.length) + 1);
            return scan;
        }
        if (scan == SCAN_BS) {
            if (e.cursor > 0) {
                int back = step_back(e);
                e.cursor -= back;
                remove_bytes(&e, e.cursor, back);
            }
            redisplay(e);
            continue;
        }
        if (scan == SCAN_DEL) {
            if (e.cursor < e.length) remove_bytes(&e, e.cursor, is_lead(static_cast<uint8_t>(e.text[e.cursor])) ? 2 : 1);
            redisplay(e);
            continue;
        }
        if (scan == SCAN_LEFT) {
            if (e.cursor > 0) e.cursor -= step_back(e);
            place_cursor(e);
            continue;
        }
        if (scan == SCAN_RIGHT) {
            if (e.cursor < e.max_length && e.cursor < e.length)
                e.cursor += is_lead(static_cast<uint8_t>(e.text[e.cursor])) ? 2 : 1;
            if (e.cursor > e.length) e.cursor = e.length;
            place_cursor(e);
            continue;
        }
        if (ch == 0x1B) {
            memcpy(output, initial, static_cast<size_t>(initial_length));
            output[initial_length] = 0;
            return scan;
        }
        if (is_lead(ch)) {
            // The second byte is taken even when the pair does not fit, or it would be
            // inserted on its own (as a half-width katakana, say).
            uint16_t second = 0;
            key_read(&second);
            if (e.cursor < e.max_length - 1) {
                char pair[2] = {static_cast<char>(ch), static_cast<char>(second & 0xFF)};
                insert_bytes(&e, pair, 2);
                redisplay(e);
            }
        } else if ((is_printable(ch) || is_kana(ch)) && e.cursor < e.max_length) {
            char one = static_cast<char>(ch);
            insert_bytes(&e, &one, 1);
            redisplay(e);
        }
    }
}

ScanCode prompt_box(const char* message, char* buffer) {
    open_prompt_frame(normal_text_colour());
    draw_sunken_panel(14, 142, 624, 161, PAL_TITLE_BACK);
    draw_sunken_panel(14, 174, 624, 193, PAL_TOP_ITEMS);
    locate(3, 10);
    put_string(message);
    console_puts("\033[>5l");
    char work[PROMPT_MAX_INPUT + 1];
    ScanCode result = edit_line(buffer, work, PROMPT_MAX_INPUT, 3, 12);
    console_puts("\033[>5h");
    if (result == SCAN_RETURN) memcpy(buffer, work, strlen(work) + 1);
    return result;
}

void open_prompt_frame(TextColour colour) {
    set_window(1, 9, 80, 15);
    set_colour(colour);
    clear_window();
    draw_frame_panel(0, 128, 639, 208);
}
