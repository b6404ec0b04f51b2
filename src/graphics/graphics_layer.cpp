/*
 * Draws through numbered graphics services: an operation packs its arguments into the shared
 * parameter block, and call_graphics_service hands that block and a service number to lio_service.
 * graphics_start picks one of two calling modes from a BIOS byte, allocates the block, initialises
 * the services and probes for sixteen colours. The stored mode then decides how a service is
 * selected and how colours are laid out. Operations with arguments need a successful
 * graphics_start and must not follow graphics_end, which clears the pointer they write through.
 */
#include "graphics/graphics_layer.h"

#include <cstdint>
#include <cstdlib>

#include "platform/machine.h"

GraphicsState graphics_state;

// Green is the high digit, red the middle and blue the low one, so 0x0F0 is full red and 0xF00
// full green.
const uint16_t BUILTIN_PALETTE[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                                      0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};

namespace {

constexpr uint16_t SERVICE_GINIT = 0x00, SERVICE_GSCREEN = 0x01, SERVICE_GCOLOR1 = 0x03,
                   SERVICE_GCOLOR2 = 0x04, SERVICE_GCLS = 0x05, SERVICE_GPSET = 0x06,
                   SERVICE_GLINE = 0x07, SERVICE_GROLL = 0x0E, SERVICE_GPOINT2 = 0x0F,
                   SERVICE_INT1D_END = 0x13;
constexpr int INT_ROM_TABLE = 0xA0;
constexpr int INT_1D = 0x1D;
constexpr uintptr_t INT1D_PARAMETER_OFFSET = 0x100;

bool allocation_fails = false;

// The routine the services return through; it does nothing but return.
void return_only() {}

// A host address as the segment and offset of a normalised far address.
uint16_t far_segment(uintptr_t address) { return static_cast<uint16_t>(address >> 4); }
uint16_t far_offset(uintptr_t address) { return static_cast<uint16_t>(address & 0x0F); }

void put_byte(int offset, int value) {
    graphics_state.parameter_block[offset] = static_cast<uint8_t>(value);
}

// Low byte first, cut to 16 bits: 640 (0280h) is stored as 80h, 02h and -1 as FFh, FFh, while
// 70000 would wrap to 4464.
void put_word(int offset, int value) {
    graphics_state.parameter_block[offset] = static_cast<uint8_t>(value);
    graphics_state.parameter_block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t call_service(int n) { return call_graphics_service(INT_ROM_TABLE + n, n); }

}  // namespace

void graphics_fail_allocation(int fail) { allocation_fails = fail != 0; }

// Callers pass both numbers and need not know the mode: for service 5 call_service sends A5h and
// 5, and either branch yields 5.
uint16_t call_graphics_service(int interrupt_number, int function_number) {
    // In ROM table mode the interrupt selects the service; interrupt 1Dh takes it in AH.
    int service = graphics_state.service_mode == 0 ? interrupt_number - INT_ROM_TABLE : function_number;
    return lio_service(service, graphics_state.parameter_block, graphics_state.service_mode);
}

int graphics_start() {
    // A clear bit 7 selects interrupt 1Dh. The mode comes first because the block's size depends
    // on it: 1936 bytes for 1Dh, 6160 for the ROM table.
    graphics_state.service_mode = (mem_read_byte(SEG_BIOS, OFF_CRT_MODE) & 0x80) == 0 ? 1 : 0;
    size_t size = GRAPHICS_WORK_SIZE + (graphics_state.service_mode == 1 ? GRAPHICS_INT1D_EXTRA
                                                                         : GRAPHICS_ROM_TABLE_EXTRA);
    uint8_t* block = allocation_fails ? nullptr : static_cast<uint8_t*>(std::malloc(size));
    if (block == nullptr) return 0;
    graphics_state.work_block = block;
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    if (graphics_state.service_mode == 0) {
        uint16_t segment = far_segment(address), offset = far_offset(address);
        graphics_state.service_segment = static_cast<uint16_t>(segment + offset / 16);
        graphics_state.parameter_offset = static_cast<uint16_t>(offset % 16);
        graphics_state.parameter_block = block;
    } else {
        // Rounds up to a multiple of 16, so the segment needs no offset; an address ending in 8
        // skips 8 bytes.
        uintptr_t paragraph = (address + 15) & ~static_cast<uintptr_t>(15);
        graphics_state.service_segment = far_segment(paragraph);
        graphics_state.parameter_offset = 0;
        graphics_state.parameter_block = block + (paragraph - address) + INT1D_PARAMETER_OFFSET;
        uintptr_t routine = reinterpret_cast<uintptr_t>(&return_only);
        // The return routine's address must be in place before GINIT is called; later operations
        // reuse these bytes.
        put_word(0, far_offset(routine));
        put_word(2, far_segment(routine));
    }
    call_service(SERVICE_GINIT);
    // Has to precede the palette choice below, which reads its result.
    probe_sixteen_colours();
    if (graphics_state.service_mode == 1) {
        set_graphics_screen(0, 0, 0, 1);
        load_builtin_palette();
        set_graphics_colours(0, 0, 7, 0);
        return 2;
    }
    set_graphics_screen(3, 0, 0, 1);
    if (graphics_state.sixteen_colours) load_builtin_palette();
    return 1;
}

int graphics_end() {
    // The service still receives the parameter block, so this call comes before the free.
    if (graphics_state.service_mode == 1) call_graphics_service(INT_1D, SERVICE_INT1D_END);
    // In 1Dh mode parameter_block points inside the allocation, so only work_block can be given to
    // free.
    std::free(graphics_state.work_block);
    graphics_state.work_block = nullptr;
    graphics_state.parameter_block = nullptr;
    return 0;
}

void graphics_clear() { call_service(SERVICE_GCLS); }

void set_graphics_screen(int mode, int screen_switch, int write_bank, int display_bank) {
    put_byte(0, mode);
    put_byte(1, screen_switch);
    put_byte(2, write_bank);
    put_byte(3, display_bank);
    call_service(SERVICE_GSCREEN);
}

void set_graphics_colours(int background, int border, int foreground, int palette_mode) {
    if (graphics_state.service_mode == 1) {
        // The interrupt 1Dh services take only background and foreground.
        put_byte(0, background);
        put_byte(1, foreground);
    } else {
        put_byte(0, 0);
        put_byte(1, background);
        put_byte(2, border);
        put_byte(3, foreground);
        put_byte(4, palette_mode);
    }
    call_service(SERVICE_GCOLOR1);
}

void set_palette_entry(int number, int code) {
    put_byte(0, number);
    put_word(1, code);
    call_service(SERVICE_GCOLOR2);
}

void draw_line(int x1, int y1, int x2, int y2, int colour, int kind, int style_switch,
               int fill_or_pattern) {
    put_word(0, x1);
    put_word(2, y1);
    put_word(4, x2);
    put_word(6, y2);
    put_byte(8, colour);
    put_byte(9, kind);
    put_byte(10, style_switch);
    // Offset 11 takes a single colour byte for a filled box (kind 2) but a 16-bit dash pattern
    // otherwise. With the switch off, bytes 11 and 12 keep what an earlier call left.
    if (style_switch == 1) {
        if (kind == 2)
            put_byte(11, fill_or_pattern);
        else
            put_word(11, fill_or_pattern);
    }
    call_service(SERVICE_GLINE);
}

void plot_point(int x, int y, int colour) {
    put_word(0, x);
    put_word(2, y);
    put_byte(4, colour);
    call_service(SERVICE_GPSET);
}

void scroll_graphics(int first, int second, int flag) {
    put_word(0, first);
    put_word(2, second);
    put_byte(4, flag);
    call_service(SERVICE_GROLL);
}

int read_point(int x, int y) {
    put_word(0, x);
    put_word(2, y);
    return call_service(SERVICE_GPOINT2) & 0xFF;
}

void probe_sixteen_colours() {
    if (graphics_state.service_mode == 1) {
        graphics_state.sixteen_colours = 1;
        return;
    }
    // Plots colour 8 in palette mode 2 and reads it back; any other answer means falling back to
    // palette mode 0. Pixel (0, 0) ends as colour 0, whatever it held before.
    set_graphics_colours(0, 0, 7, 2);
    plot_point(0, 0, 8);
    graphics_state.sixteen_colours = read_point(0, 0) == 8 ? 1 : 0;
    plot_point(0, 0, 0);
    if (!graphics_state.sixteen_colours) set_graphics_colours(0, 0, 7, 0);
}

void load_builtin_palette() {
    for (int i = 0; i < 16; i++) set_palette_entry(i, BUILTIN_PALETTE[i]);
}
