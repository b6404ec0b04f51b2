// The shell's share of one pass of the waiting menu loop: the clock rewritten into text
// VRAM and the function-key line drawn for the shift state, as the loop does between two
// looks at the keyboard; and the date, drawn once per wait.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/charset.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "ui/services.h"
#include "ui/settings.h"

namespace {

void start() {
    machine_reset();
    screen_start();
    reset_shell_settings();
    // A full set of labels, half of them double-byte.
    for (int i = 0; i < FUNCTION_KEY_COUNT; ++i)
        std::strcpy(shell_settings.function_keys[i].label, i % 2 ? sjis("漢字表") : "Label ");
}

void BM_clock_and_function_key_line(benchmark::State& state) {
    start();
    for (auto _ : state) {
        draw_clock(72, 1);
        const int shift = key_shift_state();
        draw_function_key_line(shift & SHIFT_BIT_SHIFT ? FKEYS_SHIFT : shift & SHIFT_BIT_CTRL ? FKEYS_CTRL : FKEYS_PLAIN);
        benchmark::DoNotOptimize(machine().text_char[24 * 80]);
    }
    screen_end();
}
BENCHMARK(BM_clock_and_function_key_line);

void BM_date(benchmark::State& state) {
    start();
    for (auto _ : state) {
        draw_date(60, 1);
        benchmark::DoNotOptimize(machine().text_char[59]);
    }
    screen_end();
}
BENCHMARK(BM_date);

}  // namespace

BENCHMARK_MAIN();
