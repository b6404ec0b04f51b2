#include "frontend/terminal_pictures.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Payload bytes of one escape sequence, as the protocol allows (a multiple of 4).
constexpr size_t CHUNK = 4096;

uint32_t palette_rgb(uint16_t code) {
    uint32_t g = (code >> 8) & 15, r = (code >> 4) & 15, b = code & 15;
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

std::string base64(const std::vector<unsigned char>& data) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve((data.size() + 2) / 3 * 4);
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        s += ALPHABET[v >> 18 & 63];
        s += ALPHABET[v >> 12 & 63];
        s += i + 1 < data.size() ? ALPHABET[v >> 6 & 63] : '=';
        s += i + 2 < data.size() ? ALPHABET[v & 63] : '=';
    }
    return s;
}

// The colour of a pixel of the picture: a palette number, or 16 and a text colour.
uint32_t pixel_rgb(const Machine& m, uint8_t p) {
    if (p < 16) return palette_rgb(m.palette[p]);
    const int n = p - 16;
    return ((n & 2) ? 0xFF0000u : 0) | ((n & 4) ? 0x00FF00u : 0) | ((n & 1) ? 0x0000FFu : 0);
}

// The picture: the graphics plane, with the cells in reverse video filled with their
// text colour. A terminal may draw the picture over the backgrounds of cells, and
// these are the ones with a background of their own.
void compose(const Machine& m, int rows, uint8_t (*pic)[GFX_WIDTH]) {
    const int cell_h = GFX_HEIGHT / rows;
    for (int y = 0; y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH; x++) pic[y][x] = m.gfx[y][x] & 15;
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            const uint16_t attr = m.text_attr[row * VRAM_COLUMNS + col];
            if (!(attr & 0x04)) continue;
            const uint8_t fill = static_cast<uint8_t>(16 + ((attr & 0xFF) >> 5));
            for (int y = row * cell_h; y < (row + 1) * cell_h; y++) std::memset(&pic[y][col * 8], fill, 8);
        }
    }
}

// Sends the RGB pixels of the rectangle (x, y, w, h) of the picture with the control
// keys given, in chunks.
void send_rect(const Machine& m, const uint8_t (*pic)[GFX_WIDTH], int x, int y, int w, int h, const char* keys,
               std::string* out) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    size_t k = 0;
    for (int yy = y; yy < y + h; yy++) {
        for (int xx = x; xx < x + w; xx++) {
            uint32_t c = pixel_rgb(m, pic[yy][xx]);
            rgb[k++] = static_cast<unsigned char>(c >> 16);
            rgb[k++] = static_cast<unsigned char>(c >> 8);
            rgb[k++] = static_cast<unsigned char>(c);
        }
    }
    uLongf packed_len = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<unsigned char> packed(packed_len);
    if (compress2(packed.data(), &packed_len, rgb.data(), static_cast<uLong>(rgb.size()), 6) != Z_OK) return;
    packed.resize(packed_len);
    const std::string data = base64(packed);
    char head[160];
    std::snprintf(head, sizeof head, "%s,f=24,o=z,s=%d,v=%d,q=2", keys, w, h);
    for (size_t at = 0; at < data.size() || at == 0; at += CHUNK) {
        const bool last = at + CHUNK >= data.size();
        *out += "\033_G";
        // The keys go with the first chunk; the others carry only whether more follow.
        if (at == 0) *out += head, *out += ',';
        *out += last ? "m=0;" : "m=1;";
        out->append(data, at, CHUNK);
        *out += "\033\\";
    }
}

// Places the rows [first, first + count) of the screen at the terminal's row at (1-based),
// under the text. (kitty draws it over the cells' backgrounds too, in whatever layer;
// the picture holds the reverse-video cells' colour for that.)
void place(int placement, int cell_h, int first, int count, int at, std::string* out) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "\033[%dH\033_Ga=p,i=1,p=%d,x=0,y=%d,w=%d,h=%d,c=%d,r=%d,C=1,z=-1,q=2\033\\", at,
                  placement, first * cell_h, GFX_WIDTH, count * cell_h, VRAM_COLUMNS, count);
    *out += buf;
}

}  // namespace

void picture_probe_feed(PictureProbe* p, const char* bytes, size_t count) {
    // States: 0 outside, 1 after ESC, 2 after ESC _, 3 in the answer's text after
    // "_G", 4 after ESC within it.
    for (size_t i = 0; i < count; i++) {
        const char c = bytes[i];
        switch (p->state) {
        case 0:
            if (c == '\033') p->state = 1;
            break;
        case 1:
            p->state = c == '_' ? 2 : c == '\033' ? 1 : 0;
            break;
        case 2:
            p->state = c == 'G' ? 3 : c == '\033' ? 1 : 0;
            p->body_len = 0;
            break;
        case 3:
            if (c == '\033') {
                p->state = 4;
            } else if (p->body_len + 1 < sizeof p->body) {
                p->body[p->body_len++] = c;
            } else {
                p->state = 0;  // longer than any answer to the query
            }
            break;
        case 4:
            if (c == '\\') {
                p->body[p->body_len] = 0;
                if (std::strcmp(p->body, "i=31;OK") == 0) p->answered = true;
            }
            p->state = c == '\033' ? 1 : 0;
            break;
        }
    }
}

void picture_frame(PictureState* ps, const Machine& m, int rows, int skip_row, bool whole, std::string* out) {
    const int cell_h = GFX_HEIGHT / rows;
    static uint8_t pic[GFX_HEIGHT][GFX_WIDTH];
    compose(m, rows, pic);
    whole = whole || !ps->sent || ps->rows != rows || ps->skip_row != skip_row ||
            std::memcmp(ps->palette, m.palette, sizeof m.palette) != 0;
    if (whole) {
        *out += "\033_Ga=d,d=I,i=1,q=2\033\\";
        send_rect(m, pic, 0, 0, GFX_WIDTH, GFX_HEIGHT, "a=t,i=1", out);
        if (skip_row < 0) {
            place(1, cell_h, 0, rows, 1, out);
        } else {
            if (skip_row > 0) place(1, cell_h, 0, skip_row, 1, out);
            if (skip_row + 1 < rows) place(2, cell_h, skip_row + 1, rows - skip_row - 1, skip_row + 1, out);
        }
    } else {
        // The changed pixels of each band of a text row, as one rectangle a band.
        for (int band = 0; band < rows; band++) {
            int x0 = GFX_WIDTH, x1 = -1, y0 = GFX_HEIGHT, y1 = -1;
            for (int y = band * cell_h; y < (band + 1) * cell_h; y++) {
                if (std::memcmp(ps->pic[y], pic[y], GFX_WIDTH) == 0) continue;
                int a = 0, b = GFX_WIDTH - 1;
                while (ps->pic[y][a] == pic[y][a]) a++;
                while (ps->pic[y][b] == pic[y][b]) b--;
                if (a < x0) x0 = a;
                if (b > x1) x1 = b;
                if (y < y0) y0 = y;
                y1 = y;
            }
            if (x1 < 0) continue;
            char keys[96];
            std::snprintf(keys, sizeof keys, "a=f,i=1,r=1,x=%d,y=%d", x0, y0);
            send_rect(m, pic, x0, y0, x1 - x0 + 1, y1 - y0 + 1, keys, out);
        }
    }
    std::memcpy(ps->pic, pic, sizeof ps->pic);
    std::memcpy(ps->palette, m.palette, sizeof ps->palette);
    ps->rows = rows;
    ps->skip_row = skip_row;
    ps->sent = true;
}
