// One pass of a waiting menu loop: the clock and the function-key line rewritten
// straight into text VRAM (18 cells), then a look at the keyboard, under the headless
// driver with a script that keeps the program waiting.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frontend/frontend.h"
#include "platform/machine.h"

static void BM_WaitingLoopPass(benchmark::State& state) {
    setenv("K8_DISPLAY", "headless", 1);
    setenv("K8_KEYS", "WAIT 999999999999", 1);
    setenv("K8_CLOCK", "2024-02-29 13:45:00", 1);
    machine_reset();
    frontend_init();
    uint16_t cell = 0;
    for (auto _ : state) {
        for (int i = 0; i < 18; i++)
            vram_write(SEG_TEXT_CHAR, static_cast<uint16_t>((24 * 80 + 60 + i) * 2), static_cast<uint16_t>('0' + (cell++ & 7)));
        uint16_t key;
        benchmark::DoNotOptimize(bios_key_sense(&key));
    }
}
BENCHMARK(BM_WaitingLoopPass);

BENCHMARK_MAIN();
