// Bytes the terminal renderer sends: one cursor move in a top-menu-like screen (a
// 40-column reverse bar moving down one row) and a full redraw, in 256 colours and in
// truecolor, and as sixel pictures; and the time of an idle frame that finds nothing
// changed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "frontend/terminal_render.h"
#include "frontend/terminal_sixel.h"
#include "platform/charset.h"

namespace {

constexpr int MENU_LEFT = 2, MENU_TOP = 3, MENU_WIDTH = 40, MENU_ITEMS = 15;

// Stores one byte per cell, or two cells for a double-byte character. The left cell takes the low
// JIS byte in its high half and the high JIS byte less 0x20 in its low half; the right cell is the
// same value plus 0x8000. JIS 0x3441 becomes 0x4114 and 0xC114.
void put_text(Machine& m, int col, int row, const std::string& sj, uint16_t attr) {
    for (size_t i = 0; i < sj.size() && col < VRAM_COLUMNS; i++, col++) {
        uint8_t b = static_cast<uint8_t>(sj[i]);
        int cell = row * VRAM_COLUMNS + col;
        // A lead byte with no byte after it, or standing in the last column, is stored as a single
        // cell, so a pair never spills into the next row.
        if (is_sjis_lead(b) && i + 1 < sj.size() && col + 1 < VRAM_COLUMNS) {
            uint16_t jis = sjis_to_jis(b, static_cast<uint8_t>(sj[i + 1]));
            uint16_t left = static_cast<uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
            m.text_char[cell] = left;
            m.text_char[cell + 1] = static_cast<uint16_t>(left + 0x8000);
            m.text_attr[cell] = m.text_attr[cell + 1] = attr;
            // The loop header steps both counters once more, which makes two bytes and two columns
            // for the pair.
            i++;
            col++;
        } else {
            m.text_char[cell] = b;
            m.text_attr[cell] = attr;
        }
    }
}

// A screen like the top menu: header, a framed menu over a graphic background,
// items in Japanese, a clock, the function-key line.
std::unique_ptr<Machine> menu_screen() {
    auto m = std::make_unique<Machine>();
    *m = Machine{};
    m->crt_mode = 0x80;
    for (int i = 0; i < VRAM_CELLS; i++) {
        m->text_char[i] = ' ';
        m->text_attr[i] = 0xE1;
    }
    m->palette[0] = 0x000;
    m->palette[1] = 0x005;
    m->palette[2] = 0x00A;
    for (int y = 0; y < GFX_HEIGHT; y++)
        for (int x = 0; x < GFX_WIDTH; x++) m->gfx[y][x] = 1;
    for (int y = MENU_TOP * 16; y < (MENU_TOP + MENU_ITEMS) * 16; y++)
        for (int x = MENU_LEFT * 8; x < (MENU_LEFT + MENU_WIDTH) * 8; x++) m->gfx[y][x] = 2;
    put_text(*m, 0, 0, sjis("見本メニュー　Linux 版"), 0xC1);
    put_text(*m, 60, 0, "2024-05-01 12:34:56", 0xE1);
    for (int i = 0; i < MENU_ITEMS; i++) {
        std::string item = sjis("ファイルとディレクトリの項目") + std::to_string(i);
        // Bytes equal cells in this encoding: padding to 40 makes each item exactly as wide as the
        // bar that select_row moves.
        item.resize(MENU_WIDTH, ' ');
        put_text(*m, MENU_LEFT, MENU_TOP + i, item, 0xE1);
    }
    put_text(*m, 0, 24, sjis(" 日付  ﾃﾞｨｽｸ  Editor  File  Pager  住所録 "), 0xE5);
    return m;
}

// Flips only bit 0x04 of the row's attributes, 0xE1 to 0xE5 and back; characters and other bits
// stay, so a move changes nothing but the two rows involved.
void select_row(Machine& m, int item, bool on) {
    for (int c = MENU_LEFT; c < MENU_LEFT + MENU_WIDTH; c++) {
        uint16_t& a = m.text_attr[(MENU_TOP + item) * VRAM_COLUMNS + c];
        a = on ? (a | 0x04) : (a & ~0x04);
    }
}

void cursor_move(benchmark::State& state) {
    auto m = menu_screen();
    auto st = std::make_unique<RenderState>();
    render_init(st.get(), state.range(0) != 0, 80, 25);
    select_row(*m, 0, true);
    std::string out;
    // Drawn before the loop so that the passes send only differences; out is cleared before
    // anything is counted, which keeps this first full frame out of the average.
    render_frame(st.get(), *m, &out);
    int item = 0;
    size_t bytes = 0, frames = 0;
    for (auto _ : state) {
        select_row(*m, item, false);
        // Wraps from item 14 to 0, so one move in fifteen jumps from the bottom row to the top
        // instead of going down one.
        item = (item + 1) % MENU_ITEMS;
        select_row(*m, item, true);
        out.clear();
        render_frame(st.get(), *m, &out);
        bytes += out.size();
        frames++;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_move"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(cursor_move)->Arg(0)->Arg(1)->ArgName("truecolor");

void full_redraw(benchmark::State& state) {
    auto m = menu_screen();
    auto st = std::make_unique<RenderState>();
    render_init(st.get(), state.range(0) != 0, 80, 25);
    std::string out;
    size_t bytes = 0, frames = 0;
    for (auto _ : state) {
        // The screen never changes in this benchmark; without dropping the renderer's memory of
        // it, every pass after the first would measure an idle frame.
        render_invalidate(st.get());
        out.clear();
        render_frame(st.get(), *m, &out);
        bytes += out.size();
        frames++;
    }
    state.counters["bytes_per_redraw"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(full_redraw)->Arg(0)->Arg(1)->ArgName("truecolor");

void idle_frame(benchmark::State& state) {
    auto m = menu_screen();
    auto st = std::make_unique<RenderState>();
    render_init(st.get(), false, 80, 25);
    std::string out;
    render_frame(st.get(), *m, &out);
    size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        render_frame(st.get(), *m, &out);
        bytes += out.size();
    }
    // A total over all passes, not an average, so even a single frame that sent something shows
    // up.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(idle_frame);

// The same move and a full redraw as sixel pictures, at cells of 8 x 16 and 10 x 20.
void sixel_frames(benchmark::State& state) {
    auto m = menu_screen();
    auto st = std::make_unique<RenderState>();
    render_init(st.get(), true, 80, 25);
    // Switched on before the first frame, so that the redraw size taken below is that of a sixel
    // picture too.
    render_enable_sixel(st.get(), static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 2);
    select_row(*m, 0, true);
    std::string out;
    render_frame(st.get(), *m, &out);
    // The first frame has no earlier one to build on, so its size stands for a full redraw. It is
    // saved here because the loop reuses out.
    const size_t redraw = out.size();
    int item = 0;
    size_t bytes = 0, frames = 0;
    for (auto _ : state) {
        select_row(*m, item, false);
        item = (item + 1) % MENU_ITEMS;
        select_row(*m, item, true);
        out.clear();
        render_frame(st.get(), *m, &out);
        bytes += out.size();
        frames++;
    }
    state.counters["bytes_per_move"] = static_cast<double>(bytes) / static_cast<double>(frames);
    state.counters["bytes_per_redraw"] = static_cast<double>(redraw);
}
BENCHMARK(sixel_frames)->Arg(8)->Arg(10)->ArgName("cell_w");

}  // namespace

BENCHMARK_MAIN();
