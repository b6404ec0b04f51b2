#include "frontend/screen_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "frontend/cell_decode.h"
#include "frontend/png_snapshot.h"
#include "platform/charset.h"
#include "platform/machine.h"

namespace {

// One row of text VRAM as Shift-JIS, a blank for every cell that shows nothing. A
// half whose partner was overwritten shows nothing either: text has no half
// characters, and the whole one would push the rest of the row a column right.
std::string row_sjis(const Machine& m, int row) {
    std::string out;
    for (int col = 0; col < VRAM_COLUMNS; col++) {
        CellContent c = decode_cell(m, row, col);
        if (c.kind == CELL_SINGLE && !c.secret) {
            out.push_back(static_cast<char>(c.byte));
        } else if (c.kind == CELL_WIDE_LEFT && c.paired) {
            if (c.secret) {
                out.append("  ");
            } else {
                out.push_back(static_cast<char>(c.lead));
                out.push_back(static_cast<char>(c.trail));
            }
            col++;
        } else {
            out.push_back(' ');
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A dump file is written beside its name and renamed onto it, so that a link planted
// at the name is replaced, never written through, and no reader sees half a file.
// write fills the new file (named temp, open as fd); false with errno set.
bool write_beside(const std::string& path, const std::function<bool(int fd, const std::string& temp)>& write) {
    size_t slash = path.rfind('/');
    std::string temp = slash == std::string::npos ? "." + path + ".XXXXXX"
                                                  : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Dumps are ordinary files, not private ones.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write(fd, temp);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) unlink(temp.c_str());
    errno = saved;
    return ok;
}

bool write_file(const std::string& path, const std::string& content) {
    return write_beside(path, [&](int fd, const std::string&) {
        size_t done = 0;
        while (done < content.size()) {
            ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    });
}

const char HEX[] = "0123456789ABCDEF";

std::string attr_text(const Machine& m) {
    std::string out;
    for (int row = 0; row < display_rows(machine()); row++) {
        for (int col = 0; col < VRAM_COLUMNS; col++) {
            uint8_t a = static_cast<uint8_t>(m.text_attr[row * VRAM_COLUMNS + col] & 0xFF);
            if (col > 0) out.push_back(' ');
            out.push_back(HEX[a >> 4]);
            out.push_back(HEX[a & 0x0F]);
        }
        out.push_back('\n');
    }
    return out;
}

std::string gfx_text(const Machine& m) {
    std::string out;
    out.reserve((GFX_WIDTH + 1) * GFX_HEIGHT);
    for (int y = 0; y < GFX_HEIGHT; y++) {
        for (int x = 0; x < GFX_WIDTH; x++) out.push_back(HEX[m.gfx[y][x] & 0x0F]);
        out.push_back('\n');
    }
    return out;
}

std::string pal_text(const Machine& m) {
    std::string out;
    for (int i = 0; i < 16; i++) {
        uint16_t code = m.palette[i];
        out.push_back(HEX[(code >> 8) & 0x0F]);
        out.push_back(HEX[(code >> 4) & 0x0F]);
        out.push_back(HEX[code & 0x0F]);
        out.push_back('\n');
    }
    return out;
}

std::string info_text(const Machine& m) {
    int cell = m.cursor_offset / 2;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "cursor_col=%d\ncursor_row=%d\ncursor_shown=%d\nfkey_line=%d\nline_mode=%d\nshift=%d\n"
                  // Last, after the lines scripts already read: the line editor's insert
                  // mode shows as a blinking cursor.
                  "cursor_blink=%d\n",
                  cell % VRAM_COLUMNS + 1, cell / VRAM_COLUMNS + 1, m.cursor_shown, m.con_fkey_line,
                  m.con_line_mode, m.shift_keys, m.cursor_steady ? 0 : 1);
    return buffer;
}

}  // namespace

std::string screen_dump_text() {
    const Machine& m = machine();
    std::string out;
    for (int row = 0; row < display_rows(machine()); row++) {
        out += sjis_to_utf8(row_sjis(m, row));
        out.push_back('\n');
    }
    return out;
}

int write_screen_dump(const std::string& prefix, std::string* failed_path) {
    const Machine& m = machine();
    const std::pair<const char*, std::string> files[] = {
        {".txt", screen_dump_text()}, {".attr", attr_text(m)}, {".gfx", gfx_text(m)},
        {".pal", pal_text(m)},        {".info", info_text(m)},
    };
    for (const auto& [suffix, content] : files) {
        std::string path = prefix + suffix;
        if (!write_file(path, content)) {
            if (failed_path) *failed_path = path;
            return -1;
        }
    }
    std::string png = prefix + ".png";
    // The snapshot writes the new file by its name, which is ours alone (made above).
    if (!write_beside(png, [](int, const std::string& temp) { return write_png_snapshot(temp.c_str()) == 0; })) {
        if (failed_path) *failed_path = png;
        return -1;
    }
    return 0;
}

namespace {

bool dump_or_report(const std::string& prefix) {
    std::string failed;
    if (write_screen_dump(prefix, &failed) == 0) return true;
    std::fprintf(stderr, "%s: cannot write the screen dump %s: %s\n", program_invocation_short_name,
                 failed.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

void write_screen_dump_or_exit(const std::string& prefix) {
    if (!dump_or_report(prefix)) std::exit(2);
}

void write_screen_dump_at_exit(const std::string& prefix) {
    // exit() must not be called again from an exit handler.
    if (!dump_or_report(prefix)) {
        std::fflush(nullptr);
        _exit(2);
    }
}
