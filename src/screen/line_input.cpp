#include "screen/line_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/keyboard.h"

namespace {

// A typed byte that starts a double-byte character (top three bits 100 or 111).
bool typed_lead(uint8_t b) { return (b & 0xE0) == 0x80 || (b & 0xE0) == 0xE0; }

struct Editor {
    char* buf;
    int max;
    int col, row;
    int len;
    int cursor;
    int insert;
    // One byte per text byte: 2 on the first byte of a double-byte character, else 1.
    std::vector<uint8_t> map;
    TextColour colour, erase_colour;

    int width_before() const { return cursor < 2 ? 1 : map[cursor - 2]; }
    int width_under() const { return cursor >= len ? 1 : std::min<int>(map[cursor], len - cursor); }

    void remove(int at, int count) {
        std::memmove(buf + at, buf + at + count, static_cast<size_t>(len - at - count + 1));
        std::memmove(map.data() + at, map.data() + at + count, static_cast<size_t>(len - at - count));
        len -= count;
    }

    // Stores one typed byte at the cursor; first says whether it starts a pair, own
    // marks where the bytes of the character being typed begin.
    void enter_byte(uint8_t b, bool first, int own) {
        const uint8_t width = first ? 2 : 1;
        if (cursor >= len) {
            buf[cursor] = static_cast<char>(b);
            buf[cursor + 1] = '\0';
            map[cursor] = width;
            len = cursor + 1;
        } else if (insert) {
            const bool full = len >= max;
            // A full text loses what stands beyond max after the shift.
            const int kept = full ? max - 1 : len;
            std::memmove(buf + cursor + 1, buf + cursor, static_cast<size_t>(kept - cursor));
            std::memmove(map.data() + cursor + 1, map.data() + cursor, static_cast<size_t>(kept - cursor));
            buf[cursor] = static_cast<char>(b);
            map[cursor] = width;
            len = kept + 1;
            buf[len] = '\0';
            // A first byte left in the last position has lost its second byte; the
            // character being typed is not such a byte, its second byte is yet to come.
            if (len >= max && map[max - 1] == 2 && max - 1 != own) {
                len = max - 1;
                buf[len] = '\0';
                locate(col + max - 1, row);
                put_char(' ');
            }
        } else {
            // A byte that does not start a pair, written over the first byte of one,
            // leaves that character's second byte alone: it becomes a blank.
            if (map[cursor] == 2 && width == 1 && cursor + 1 < len) {
                buf[cursor + 1] = ' ';
                map[cursor + 1] = 1;
            }
            buf[cursor] = static_cast<char>(b);
            map[cursor] = width;
        }
    }
};

int wait_for_byte() {
    int b;
    while ((b = dos_direct_input()) == 0) {
    }
    return b & 0xFF;
}

}  // namespace

int line_input(char* buf, int max, int col, int row, int* pos, TextColour colour,
               TextColour erase_colour) {
    if (max < 1) return 0;  // a field without room: nothing can be edited or stored
    const int saved_mode = get_cursor_mode();
    const TextColour saved_colour = get_colour();
    const bool redefined_here = keys_redefined == 0;
    if (redefined_here) keys_redefine();

    Editor e;
    e.buf = buf;
    e.max = max;
    e.col = col;
    e.row = row;
    e.colour = colour ? colour : saved_colour;
    e.erase_colour = erase_colour ? erase_colour : saved_colour;
    e.len = static_cast<int>(std::strlen(buf));
    e.insert = 0;
    e.map.assign(static_cast<size_t>(std::max(e.len, max) + 2), 1);
    for (int i = 0; i < e.len; ++i) {
        if (is_sjis_lead(static_cast<uint8_t>(buf[i])) && i + 1 < e.len) {
            e.map[i] = 2;
            ++i;
        }
    }
    e.cursor = *pos > e.len ? e.len : std::max(*pos - 1, 0);
    if (e.cursor > 0 && e.map[e.cursor - 1] == 2) --e.cursor;

    int last = 0;
    bool ended = false;
    do {
        locate(col + e.cursor, row);
        last = wait_for_byte();
        locate(col + e.cursor, row);
        set_colour(e.colour);
        if (last == CODE_RIGHT) {
            if (e.cursor < e.len) e.cursor += e.width_under();
        } else if (last == CODE_LEFT) {
            if (e.cursor >= 1) e.cursor -= e.width_before();
        } else if (last == CODE_DEL) {
            if (e.cursor < e.len) {
                const int w = e.width_under();
                e.remove(e.cursor, w);
                put_string(buf + e.cursor);
                set_colour(e.erase_colour);
                put_spaces(w);
            }
        } else if (last == 0x08) {
            if (e.cursor > 0) {
                const int w = e.width_before();
                e.cursor -= w;
                locate(col + e.cursor, row);
                e.remove(e.cursor, w);
                put_string(buf + e.cursor);
                set_colour(e.erase_colour);
                put_spaces(w);
            }
        } else if (last == CODE_INS) {
            e.insert = 1 - e.insert;
            set_cursor_mode(e.insert + 2);
        } else if (last == 0x19) {
            buf[0] = '\0';
            set_colour(e.erase_colour);
            locate(col, row);
            put_spaces(max);
            e.len = 0;
            e.cursor = 0;
        } else if (last == 0x0B) {
        } else if (last < 0x20 || last == 0x7F) {
            ended = true;
            break;
        } else {
            const int w = typed_lead(static_cast<uint8_t>(last)) ? 2 : 1;
            if (e.cursor + w > std::max(e.len, max + 1)) {
                // A field already full with the cursor at its end (the editor reads once
                // before it looks; a text of max + 1 bytes comes back in when a pair
                // filled the field): a character stored there would take the text past
                // the max + 2 bytes of buf. It is read whole and dropped, and the field
                // counts as filled.
                if (w == 2) last = dos_char_input() & 0xFF;
                break;
            }
            const int start = e.cursor;
            e.enter_byte(static_cast<uint8_t>(last), w == 2, start);
            e.cursor += 1;
            if (w == 2) {
                last = dos_char_input() & 0xFF;
                e.enter_byte(static_cast<uint8_t>(last), false, start);
                e.cursor += 1;
            }
            locate(col + e.cursor - w, row);
            put_string(buf + e.cursor - w);
        }
    } while (e.cursor < max);

    if (!ended) *pos = e.cursor + 1;
    if (redefined_here) keys_restore();
    set_colour(saved_colour);
    set_cursor_mode(saved_mode);
    return last;
}

char* insert_string(char* dst, const char* src) {
    const size_t n = std::strlen(src);
    std::memmove(dst + n, dst, std::strlen(dst) + 1);
    std::memcpy(dst, src, n);
    return dst;
}
