// The virtual PC-9801: the memory, BIOS and ROM services that K8MENU addresses by
// segment and offset, kept in one process-wide record. The subsystems reach the
// machine only through the functions below; the front ends read the record and feed
// it input.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int VRAM_COLUMNS = 80;
constexpr int VRAM_ROWS = 31;  // room for the high-resolution 31-line mode
constexpr int VRAM_CELLS = VRAM_COLUMNS * VRAM_ROWS;
constexpr int GFX_WIDTH = 640;
constexpr int GFX_HEIGHT = 400;
constexpr int KEY_BUFFER_SIZE = 256;
constexpr int KEY_DEF_FIRST = 21;  // DOS key numbers 21-28: ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down
constexpr int KEY_DEF_COUNT = 8;
constexpr int KEY_DEF_SIZE = 6;

// Segments of text VRAM (normal and high-resolution mode).
constexpr uint16_t SEG_TEXT_CHAR = 0xA000;
constexpr uint16_t SEG_TEXT_ATTR = 0xA200;
constexpr uint16_t SEG_TEXT_CHAR_HIRES = 0xE000;
constexpr uint16_t SEG_TEXT_ATTR_HIRES = 0xE200;

// Addresses of the BIOS work area and the DOS console bytes.
constexpr uint16_t SEG_BIOS = 0x0000;
constexpr uint16_t OFF_SHIFT_KEYS = 0x053A;
constexpr uint16_t OFF_CRT_MODE = 0x053C;  // bit 7 set = normal mode
constexpr uint16_t OFF_BIOS_0458 = 0x0458;
constexpr uint16_t SEG_CONSOLE = 0x0060;
constexpr uint16_t OFF_CON_CURSOR_ROW = 0x0110;
constexpr uint16_t OFF_CON_FKEY_LINE = 0x0111;
constexpr uint16_t OFF_CON_SCROLL_LAST = 0x0112;
constexpr uint16_t OFF_CON_LINE_MODE = 0x0113;
constexpr uint16_t OFF_CON_CURSOR_COL = 0x011C;

// Shift byte bits (0000:053A).
constexpr uint8_t SHIFT_BIT_SHIFT = 0x01;
constexpr uint8_t SHIFT_BIT_CAPS = 0x02;
constexpr uint8_t SHIFT_BIT_KANA = 0x04;
constexpr uint8_t SHIFT_BIT_GRPH = 0x08;
constexpr uint8_t SHIFT_BIT_CTRL = 0x10;

// Scan codes the front ends and key scripts need by name.
constexpr uint8_t SCAN_ESC = 0x00, SCAN_BS = 0x0E, SCAN_TAB = 0x0F, SCAN_RETURN = 0x1C,
                  SCAN_SPACE = 0x34, SCAN_ROLL_UP = 0x36, SCAN_ROLL_DOWN = 0x37,
                  SCAN_INS = 0x38, SCAN_DEL = 0x39, SCAN_UP = 0x3A, SCAN_LEFT = 0x3B,
                  SCAN_RIGHT = 0x3C, SCAN_DOWN = 0x3D, SCAN_HOME = 0x3E, SCAN_HELP = 0x3F,
                  SCAN_F1 = 0x62, SCAN_SHIFT_F1 = 0x82, SCAN_CTRL_F1 = 0x92;
// Scan code the front ends give each byte of typed text that no key of the keyboard
// makes (Shift-JIS from an input method or a key script): no key table takes it for a
// key, and DOS character input reads the byte as it is.
constexpr uint8_t SCAN_TEXT_BYTE = 0x7F;

struct Machine {
    // BIOS work area.
    uint8_t shift_keys;  // 0000:053A
    uint8_t crt_mode;    // 0000:053C
    uint8_t bios_0458;   // 0000:0458

    // DOS console bytes at segment 0060h.
    uint8_t con_cursor_row;   // 0110h, 0-based
    uint8_t con_fkey_line;    // 0111h, 0 = hidden
    uint8_t con_scroll_last;  // 0112h, 0-based last row of the scroll range
    uint8_t con_line_mode;    // 0113h, 1 = 25 (or 31) lines, 0 = 20
    uint8_t con_cursor_col;   // 011Ch, 0-based
    uint8_t con_cursor_hidden;  // "\033[>5h" in force

    // Text VRAM: 16-bit cells, row-major, 80 a row.
    uint16_t text_char[VRAM_CELLS];
    uint16_t text_attr[VRAM_CELLS];

    // CRT state set through int 18h.
    uint8_t crt_line_mode;      // last AL of function 0Ah
    uint16_t crt_display_start; // function 0Eh
    uint8_t cursor_steady;      // function 10h: 1 = steady
    uint8_t cursor_shown;       // functions 11h / 12h
    uint16_t cursor_offset;     // function 13h: byte offset of the cursor's cell

    // Graphics plane: palette numbers, and the 16 palette codes (G*256 + R*16 + B).
    uint8_t gfx[GFX_HEIGHT][GFX_WIDTH];
    uint16_t palette[16];
    uint8_t gfx_palette_mode;   // 0 = 8 colours, 2 = 16 colours (GCOLOR1)
    // Counts the drawings on the plane (kept over a reset): a front end compares the
    // plane only when this has moved.
    uint32_t gfx_drawings;
    uint8_t gfx_screen_mode;    // the mode byte of the last GSCREEN (one plane shows either way)

    // Keyboard BIOS buffer of key words (scan << 8 | character), a ring.
    uint16_t key_buffer[KEY_BUFFER_SIZE];
    int key_head, key_count;

    // DOS key definitions of keys 21-28 and the bytes of one still being delivered
    // through DOS character input.
    uint8_t key_defs[KEY_DEF_COUNT][KEY_DEF_SIZE];
    uint8_t dos_pending[KEY_DEF_SIZE];
    int dos_pending_count, dos_pending_pos;

    // Buzzer port 37h: 1 while on; beeps counts the on-writes since start.
    uint8_t buzzer_on;
    unsigned beeps;

    // Screen up: from display_open to display_close console text lands in VRAM.
    uint8_t screen_up;
    // Screen lent: from display_lend until the shell next writes text VRAM or draws,
    // console text goes to the host's screen (beside a command's output) instead.
    uint8_t screen_lent;
};

Machine& machine();
// Puts the machine into its power-on state (every field as documented above).
void machine_reset();

// Byte access to the work-area and console bytes named above; other addresses read 0
// and ignore writes.
uint8_t mem_read_byte(uint16_t segment, uint16_t offset);
void mem_write_byte(uint16_t segment, uint16_t offset, uint8_t value);

// Word access to text VRAM by far address (segments A000h/A200h or E000h/E200h).
// Offsets outside a plane, or odd ones, read 0 and drop writes.
uint16_t vram_read(uint16_t segment, uint16_t offset);
void vram_write(uint16_t segment, uint16_t offset, uint16_t value);

// Keyboard and CRT BIOS (int 18h).
uint16_t bios_key_wait();              // 00h: waits; scan << 8 | character
int bios_key_sense(uint16_t* key);     // 01h: 1 and the waiting key (kept), or 0; may wait key_wait_timeout() for host input
uint8_t bios_shift_state();            // 02h
void crt_set_line_mode(uint8_t mode);  // 0Ah
void crt_display_start(uint16_t offset);  // 0Eh
void crt_cursor_blink(uint8_t steady); // 10h: AL = 0 blinking, 1 steady
void crt_cursor_show();                // 11h
void crt_cursor_hide();                // 12h
void crt_cursor_place(uint16_t offset);  // 13h
void crt_function_2a(uint8_t al);      // 2Ah

// How long a look at the keyboard that finds nothing buffered may wait for host input
// (the front end returns at once when input or a signal arrives): until the shown
// clock's next second begins when the screen is as the last wait left it; 50 ms while
// it changes from one pass to the next; 0 for the first change of a settled screen, so
// that one more pass tells a single change (the clock, a key's answer) from a screen
// that keeps changing. Each call counts as one wait: the screen as it is now becomes
// the one shown.
int key_wait_timeout();

// Put a key word into the BIOS buffer (front ends and tests); returns 0 when full.
int key_buffer_push(uint16_t key);

// DOS character input and key definitions.
int dos_direct_input();   // 06h with DL = FFh: the waiting character, else 0; may wait key_wait_timeout()
int dos_char_input();     // 07h: waits, no echo
void dos_key_def_read(int key_number, uint8_t out[KEY_DEF_SIZE]);   // int DCh CL = 0Ch
void dos_key_def_write(int key_number, const uint8_t in[KEY_DEF_SIZE]);  // int DCh CL = 0Dh

// The console device: every byte a program writes to standard output passes here.
void console_write(const char* bytes, size_t count);
void console_puts(const char* text);
int console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text written to the host while the screen is not up is flushed at these points.
void console_flush();

// Start and end of the shell's own screen (called by screen_start / screen_end).
void display_open();
void display_close();
// A host command runs over the screen (dos_run_command): the front end hands the host's
// screen to it, and keeps it there, with the console's text, until the shell draws again.
void display_lend();

// The keyboard's click: the buzzer sounds a tick (counted in beeps), not a beep.
void buzzer_click();
// Buzzer port 37h: 06h on, 07h off.
void port_out(uint16_t port, uint8_t value);

// The clock: host local time, or the headless driver's virtual clock.
struct ClockTime {
    int year, month, day, hour, minute, second, weekday;  // weekday 0 = Sunday
};
void clock_now(ClockTime* out);

// The ROM graphics services: service is 0 (GINIT) to 15 (GPOINT2) as A0h + n, or 0x13
// (interrupt 1Dh function 13h); block is the parameter block in the layout of the
// mode (0 = ROM table, 1 = interrupt 1Dh). Returns AX.
uint16_t lio_service(int service, const uint8_t* block, int mode);
// Test hook: 1 makes the machine one without the 16-colour mode (GCOLOR1's palette
// mode 2 is refused), 0 puts it back.
void machine_set_eight_colours_only(int only);
