/*
 * Draws the machine's screen into an array of 0x00RRGGBB pixels and writes such arrays as PNG
 * files. The graphics plane is painted first through the palette; then each text cell is decoded,
 * turned into an 8-pixel-wide pattern from the font, changed by its attribute bits and the cursor,
 * and painted over it. The font is loaded on the first glyph lookup and shared by the cell drawing
 * and font_glyph. Failures in writing come back as -1 with errno set.
 */
#include "frontend/png_snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "frontend/cell_decode.h"
#include "frontend/terminal_render.h"
#include "platform/charset.h"

namespace {

// GNU Unifont's glyphs: 16 rows of 8 or 16 pixels, most significant bit leftmost.
struct Glyph {
    // A narrow glyph fills the high byte and leaves the low one 0, so bit 15 is the leftmost pixel
    // for both widths.
    uint16_t rows[16];
    bool wide;
};

// Tried in this order. The first file that opens is the whole font: a glyph it lacks is not looked
// up in the other.
const char* const FONT_PATHS[] = {"/usr/share/unifont/unifont_jp.hex", "/usr/share/unifont/unifont.hex"};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The font, read once; empty when no font file is installed (text is then not drawn).
const std::unordered_map<uint32_t, Glyph>& font() {
    // The initializer runs on the first call alone, so a font that could not be opened then stays
    // empty for the rest of the process.
    static const std::unordered_map<uint32_t, Glyph> glyphs = [] {
        std::unordered_map<uint32_t, Glyph> g;
        for (const char* path : FONT_PATHS) {
            FILE* f = std::fopen(path, "r");
            if (f == nullptr) continue;
            char line[160];
            while (std::fgets(line, sizeof line, f)) {
                char* colon = std::strchr(line, ':');
                if (colon == nullptr) continue;
                uint32_t cp = static_cast<uint32_t>(std::strtoul(line, nullptr, 16));
                const char* hex = colon + 1;
                size_t n = std::strcspn(hex, "\r\n");
                // 16 rows take 2 digits each for a narrow glyph (32) or 4 for a wide one (64).
                // Other lengths are skipped, which also keeps the digit index below inside the
                // line.
                if (n != 32 && n != 64) continue;
                Glyph glyph{};
                glyph.wide = n == 64;
                int digits = glyph.wide ? 4 : 2;
                bool ok = true;
                for (int r = 0; r < 16 && ok; r++) {
                    unsigned v = 0;
                    for (int k = 0; k < digits; k++) {
                        int d = hex_value(hex[r * digits + k]);
                        if (d < 0) ok = false;
                        v = v << 4 | static_cast<unsigned>(d < 0 ? 0 : d);
                    }
                    // Narrow rows move to the high byte: the digits "18" become 1800h.
                    glyph.rows[r] = static_cast<uint16_t>(glyph.wide ? v : v << 8);
                }
                if (ok) g.emplace(cp, glyph);
            }
            std::fclose(f);
            break;
        }
        return g;
    }();
    return glyphs;
}

// Gives 0 for an empty string, a cut-off sequence or a stray continuation byte; cell_pattern then
// draws nothing.
uint32_t first_codepoint(const std::string& utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    if (utf8.empty()) return 0;
    if (s[0] < 0x80) return s[0];
    if ((s[0] & 0xE0) == 0xC0 && utf8.size() >= 2) return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
    if ((s[0] & 0xF0) == 0xE0 && utf8.size() >= 3)
        return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    if ((s[0] & 0xF8) == 0xF0 && utf8.size() >= 4)
        return (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
    return 0;
}

// The 8-pixel pattern rows of one text cell: a single-byte character, or the left or
// right half of a double-byte one. Each cell shows its own half, as the machine's
// character generator does, so a half whose partner was overwritten still shows.
void cell_pattern(const CellContent& c, uint8_t out[16]) {
    std::memset(out, 0, 16);
    uint32_t cp = 0;
    if (c.kind == CELL_SINGLE) {
        // The half-width codes A1h-DFh lie in the same order from U+FF61 on: B1h gives U+FF61 +
        // 10h = U+FF71.
        cp = c.byte < 0x80 ? c.byte : 0xFF61u + (c.byte - 0xA1u);
    } else if (c.kind == CELL_WIDE_LEFT || c.kind == CELL_WIDE_RIGHT) {
        std::string utf8 = sjis_to_utf8(std::string{static_cast<char>(c.lead), static_cast<char>(c.trail)});
        if (utf8 == "?") return;
        cp = first_codepoint(utf8);
    }
    if (cp == 0) return;
    const auto& f = font();
    auto it = f.find(cp);
    if (it == f.end()) return;
    const bool right = c.kind == CELL_WIDE_RIGHT;
    for (int r = 0; r < 16; r++) {
        uint16_t row = it->second.rows[r];
        // A narrow glyph of a double-byte character sits in the left cell.
        if (!right)
            out[r] = static_cast<uint8_t>(row >> 8);
        else
            out[r] = static_cast<uint8_t>(it->second.wide ? row & 0xFF : 0);
    }
}

// The code holds green, red and blue from the high nibble down. Multiplying by 17 spreads 0-15
// over 0-255, so 0F8h (green 0, red 15, blue 8) becomes FF0088h.
uint32_t palette_rgb(uint16_t code) {
    uint32_t g = (code >> 8) & 15, r = (code >> 4) & 15, b = code & 15;
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

// The top three attribute bits are green, red and blue from bit 7 down: 41h gives n = 2, pure red.
uint32_t text_rgb(uint8_t attr) {
    int n = attr >> 5;
    return ((n & 2) ? 0xFF0000u : 0) | ((n & 4) ? 0x00FF00u : 0) | ((n & 1) ? 0x0000FFu : 0);
}

// The cell the cursor stands on, or -1 when the cursor does not show.
int cursor_cell(const Machine& m, int rows, bool blink_shown) {
    if (!m.cursor_shown || (!m.cursor_steady && !blink_shown)) return -1;
    // The offset counts bytes and a cell takes two, so offset 162 is cell 81. An offset past the
    // displayed rows shows no cursor.
    int cell = m.cursor_offset / 2;
    return cell < rows * VRAM_COLUMNS ? cell : -1;
}

}  // namespace

bool font_glyph(uint32_t codepoint, uint16_t rows[16], bool* wide) {
    const auto& f = font();
    auto it = f.find(codepoint);
    if (it == f.end()) return false;
    // The size comes from the source array: the parameter rows is a pointer here, and its sizeof
    // would be a pointer's.
    std::memcpy(rows, it->second.rows, sizeof it->second.rows);
    *wide = it->second.wide;
    return true;
}

// Tells whether the two blink phases can look different. A cell counts only with both bits set,
// since one with bit 0 clear is secret and looks the same in both.
bool display_blinks(const Machine& m) {
    int rows = display_rows(m);
    if (m.cursor_shown && !m.cursor_steady && m.cursor_offset / 2 < rows * VRAM_COLUMNS) return true;
    for (int i = 0; i < rows * VRAM_COLUMNS; i++)
        if ((m.text_attr[i] & 0x03) == 0x03) return true;
    return false;
}

std::vector<uint32_t> compose_display(const Machine& m, bool blink_shown) {
    std::vector<uint32_t> px(GFX_WIDTH * GFX_HEIGHT);
    for (int y = 0; y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH; x++) px[y * GFX_WIDTH + x] = palette_rgb(m.palette[m.gfx[y][x] & 15]);

    int rows = display_rows(m);
    int cell_h = GFX_HEIGHT / rows;
    // Glyphs are not scaled, so rows that do not fit at 16 lines each are left off at the bottom.
    // This must come before cursor_cell, which then drops a cursor standing on a row left off.
    if (rows * 16 > GFX_HEIGHT) rows = GFX_HEIGHT / 16, cell_h = 16;
    int top = cell_h > 16 ? (cell_h - 16) / 2 : 0;
    int cursor = cursor_cell(m, rows, blink_shown);
    for (int row = 0; row < rows; row++) {
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            int i = row * VRAM_COLUMNS + col;
            uint8_t attr = static_cast<uint8_t>(m.text_attr[i] & 0xFF);
            uint8_t pattern[16];
            cell_pattern(decode_cell(m, row, col), pattern);
            uint32_t colour = text_rgb(attr);
            // In the hidden phase a blinking cell shows as a secret one.
            bool shown = (attr & 0x01) && (blink_shown || !(attr & 0x02));
            for (int y = 0; y < cell_h; y++) {
                uint8_t bits = 0;
                if (shown) {
                    if (y >= top && y < top + 16) bits = pattern[y - top];
                    if ((attr & 0x08) && y == cell_h - 1) bits = 0xFF;  // underline
                    // 08h is the fifth pixel from the left, set on every line of the cell.
                    if (attr & 0x10) bits |= 0x08;                       // vertical line
                }
                // Reversal comes after the secret test, so a secret reversed cell is a solid block
                // of its colour.
                if (attr & 0x04) bits = static_cast<uint8_t>(~bits);  // reverse
                // The cursor is a block over the whole cell: it reverses what the cell shows.
                if (i == cursor) bits = static_cast<uint8_t>(~bits);
                uint32_t* line = &px[(row * cell_h + y) * GFX_WIDTH + col * 8];
                for (int x = 0; x < 8; x++)
                    if (bits & (0x80 >> x)) line[x] = colour;
            }
        }
    }
    return px;
}

int write_png_pixels(FILE* f, const uint32_t* px, int width, int height) {
    std::vector<png_byte> row_bytes(static_cast<size_t>(width) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        errno = ENOMEM;
        return -1;
    }
    // libpng reports an error by jumping back here. row_bytes is built before this point, so the
    // return still frees it; the file stays open for the caller to close.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        errno = EIO;
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t c = px[static_cast<size_t>(y) * width + x];
            row_bytes[x * 3] = static_cast<png_byte>(c >> 16);
            row_bytes[x * 3 + 1] = static_cast<png_byte>(c >> 8);
            row_bytes[x * 3 + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row_bytes.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Flushing brings out a write error now, while it can still be reported, even if the caller
    // keeps the file open.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        if (errno == 0) errno = EIO;
        return -1;
    }
    return 0;
}

int write_png_snapshot(const char* path) {
    std::vector<uint32_t> px = compose_display(machine());
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return -1;
    if (write_png_pixels(f, px.data(), GFX_WIDTH, GFX_HEIGHT) != 0) {
        // fclose may change errno, so the cause of the failed write is kept across it.
        int e = errno;
        std::fclose(f);
        errno = e;
        return -1;
    }
    // Closing can fail too, and that also counts as a failed snapshot.
    if (std::fclose(f) != 0) return -1;
    return 0;
}
