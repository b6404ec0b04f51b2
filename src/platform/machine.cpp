// The machine record and its memory map: power-on state, the work-area and console bytes,
// text VRAM, the CRT BIOS calls, the buzzer port and the clock. The console device, the
// keyboard BIOS and the ROM graphics services are in machine_console.cpp,
// machine_keyboard.cpp and machine_graphics.cpp.
#include "platform/machine.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/display.h"
#include "platform/machine_internal.h"

namespace {

Machine the_machine;
bool machine_ready = false;

// Power-on palette: the machine's default colours, green * 256 + red * 16 + blue.
constexpr uint16_t POWER_ON_PALETTE[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                                           0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};

// DOS's own definitions of keys 21-28 (ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down).
constexpr uint8_t DEFAULT_KEY_DEFS[KEY_DEF_COUNT][KEY_DEF_SIZE] = {
    {0}, {0}, {0x1B, 0x50}, {0x7F}, {0x0B}, {0x08}, {0x0C}, {0x0A}};

}  // namespace

Machine& machine() {
    if (!machine_ready) machine_reset();
    return the_machine;
}

void machine_reset() {
    Machine& m = the_machine;
    // Before the first reset the record is still all zero, as the program was loaded:
    // its pages are left untouched until they are written.
    if (machine_ready) {
        const uint32_t drawings = m.gfx_drawings;
        std::memset(&m, 0, sizeof m);
        m.gfx_drawings = drawings + 1;
    }
    machine_ready = true;
    const char* hires_env = std::getenv("K8_HIRES");
    m.crt_mode = (hires_env && std::strcmp(hires_env, "1") == 0) ? 0x00 : 0x80;
    m.con_fkey_line = 1;
    m.con_line_mode = 1;
    update_scroll_range(m);
    update_crt_line_mode(m);
    m.cursor_shown = 1;
    for (int i = 0; i < VRAM_CELLS; i++) {
        m.text_char[i] = BLANK_CHAR;
        m.text_attr[i] = PLAIN_ATTR;
    }
    std::memcpy(m.palette, POWER_ON_PALETTE, sizeof m.palette);
    std::memcpy(m.key_defs, DEFAULT_KEY_DEFS, sizeof m.key_defs);
    console_reset();
    key_wait_reset();
}

uint8_t mem_read_byte(uint16_t segment, uint16_t offset) {
    Machine& m = machine();
    if (segment == SEG_BIOS) {
        if (offset == OFF_SHIFT_KEYS) return m.shift_keys;
        if (offset == OFF_CRT_MODE) return m.crt_mode;
        if (offset == OFF_BIOS_0458) return m.bios_0458;
    } else if (segment == SEG_CONSOLE) {
        if (offset == OFF_CON_CURSOR_ROW) return m.con_cursor_row;
        if (offset == OFF_CON_FKEY_LINE) return m.con_fkey_line;
        if (offset == OFF_CON_SCROLL_LAST) return m.con_scroll_last;
        if (offset == OFF_CON_LINE_MODE) return m.con_line_mode;
        if (offset == OFF_CON_CURSOR_COL) return m.con_cursor_col;
    }
    return 0;
}

void mem_write_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    Machine& m = machine();
    if (segment == SEG_BIOS) {
        if (offset == OFF_SHIFT_KEYS) m.shift_keys = value;
        if (offset == OFF_CRT_MODE) m.crt_mode = value;
        if (offset == OFF_BIOS_0458) m.bios_0458 = value;
    } else if (segment == SEG_CONSOLE) {
        if (offset == OFF_CON_CURSOR_ROW || offset == OFF_CON_CURSOR_COL) console_cursor_set();
        if (offset == OFF_CON_CURSOR_ROW) m.con_cursor_row = value;
        if (offset == OFF_CON_FKEY_LINE) m.con_fkey_line = value;
        if (offset == OFF_CON_SCROLL_LAST) m.con_scroll_last = value;
        if (offset == OFF_CON_LINE_MODE) m.con_line_mode = value;
        if (offset == OFF_CON_CURSOR_COL) m.con_cursor_col = value;
    }
}

namespace {

uint16_t* vram_cell(uint16_t segment, uint16_t offset) {
    if (offset % 2 != 0 || offset / 2 >= VRAM_CELLS) return nullptr;
    Machine& m = machine();
    if (segment == SEG_TEXT_CHAR || segment == SEG_TEXT_CHAR_HIRES) return &m.text_char[offset / 2];
    if (segment == SEG_TEXT_ATTR || segment == SEG_TEXT_ATTR_HIRES) return &m.text_attr[offset / 2];
    return nullptr;
}

}  // namespace

uint16_t vram_read(uint16_t segment, uint16_t offset) {
    uint16_t* cell = vram_cell(segment, offset);
    return cell ? *cell : 0;
}

void vram_write(uint16_t segment, uint16_t offset, uint16_t value) {
    take_back_screen(machine());
    uint16_t* cell = vram_cell(segment, offset);
    if (cell) *cell = value;
}

void crt_set_line_mode(uint8_t mode) { machine().crt_line_mode = mode; }

void crt_display_start(uint16_t offset) { machine().crt_display_start = offset; }

void crt_cursor_blink(uint8_t steady) { machine().cursor_steady = steady ? 1 : 0; }

void crt_cursor_show() { machine().cursor_shown = 1; }

void crt_cursor_hide() { machine().cursor_shown = 0; }

void crt_cursor_place(uint16_t offset) { machine().cursor_offset = offset; }

// Function 2Ah tunes the display timing of some models after a mode change; the
// virtual display has no timing to tune.
void crt_function_2a(uint8_t) {}

void port_out(uint16_t port, uint8_t value) {
    if (port != 0x37) return;
    Machine& m = machine();
    if (value == 0x06) {
        bool was_on = m.buzzer_on;
        m.buzzer_on = 1;
        m.beeps++;
        // A beep loop switches the buzzer on while it sounds already; one sound then.
        if (!was_on) frontend_beep();
    } else if (value == 0x07) {
        m.buzzer_on = 0;
    }
}

void buzzer_click() {
    machine().beeps++;
    frontend_click();
}

void clock_now(ClockTime* out) {
    long long virtual_now = frontend_clock();
    time_t now = static_cast<time_t>(virtual_now);
    if (virtual_now < 0) {
        // The same clock as the key wait's: time() may still show the second before
        // for a moment after the wait has seen the new one begin.
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    // Converted once a second: a waiting loop reads the clock on every pass.
    static time_t converted = -1;
    static struct tm local;
    if (now != converted) {
        localtime_r(&now, &local);
        converted = now;
    }
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->weekday = local.tm_wday;
}
