// Text layer throughput: a full screen of text through put_string, and scrolling the
// inside of a framed 78 x 23 area.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/machine.h"
#include "screen/text_screen.h"

namespace {

void start() {
    machine_reset();
    screen_start();
}

void BM_put_string_full_screen(benchmark::State& state) {
    start();
    std::string text;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) text.push_back(static_cast<char>('!' + (row + col) % 90));
    text.pop_back();  // the last cell would leave a wrap pending; keep each pass in place
    for (auto _ : state) {
        locate(1, 1);
        put_string(text.c_str());
        benchmark::DoNotOptimize(machine().text_char[0]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    screen_end();
}
BENCHMARK(BM_put_string_full_screen);

void BM_scroll_rect_78x23(benchmark::State& state) {
    start();
    for (auto _ : state) {
        scroll_rect(2, 2, 79, 24, -1);
        benchmark::DoNotOptimize(machine().text_char[81]);
    }
    state.SetItemsProcessed(state.iterations() * 78 * 23);
    screen_end();
}
BENCHMARK(BM_scroll_rect_78x23);

}  // namespace

BENCHMARK_MAIN();
