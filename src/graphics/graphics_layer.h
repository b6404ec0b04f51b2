// The ROM graphics layer: the work block, the parameter block and one operation per
// graphics service that the shell uses.
#pragma once

#include <cstdint>

constexpr int GRAPHICS_WORK_SIZE = 1024;
constexpr int GRAPHICS_ROM_TABLE_EXTRA = 5136;
constexpr int GRAPHICS_INT1D_EXTRA = 912;

struct GraphicsState {
    uint16_t service_mode;     // 0 = ROM table (A0h-AFh), 1 = interrupt 1Dh
    uint16_t sixteen_colours;  // 1 when the 16-colour palette mode works
    uint8_t* work_block;       // as allocated, kept for freeing it
    uint8_t* parameter_block;  // filled by every operation before its call
    uint16_t service_segment;
    uint16_t parameter_offset;
};

extern GraphicsState graphics_state;

extern const uint16_t BUILTIN_PALETTE[16];

int graphics_start();  // 0 = no memory, 1 = ROM table mode, 2 = interrupt 1Dh mode
int graphics_end();    // 0
// Test hook: 1 makes the work block's allocation fail (graphics_start then returns 0).
void graphics_fail_allocation(int fail);
void graphics_clear();
void set_graphics_screen(int mode, int screen_switch, int write_bank, int display_bank);
void set_graphics_colours(int background, int border, int foreground, int palette_mode);
void set_palette_entry(int number, int code);
void draw_line(int x1, int y1, int x2, int y2, int colour, int kind, int style_switch,
               int fill_or_pattern);
void plot_point(int x, int y, int colour);
void scroll_graphics(int first, int second, int flag);
int read_point(int x, int y);
void probe_sixteen_colours();
void load_builtin_palette();
uint16_t call_graphics_service(int interrupt_number, int function_number);
