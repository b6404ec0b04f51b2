// The menu shell in-process: start-up of a 3,500-line menu data file up to the first
// drawn top window (the file read, settings applied, tables built, main screen and
// window drawn), and one pass of the waiting loop (clock, function-key line, keyboard).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/graphics_layer.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "shell/menu_data.h"
#include "shell/menu_screens.h"
#include "shell/startup.h"
#include "ui/colour_model.h"
#include "ui/settings.h"

namespace {

struct BigMenu {
    std::string dir;
    BigMenu() {
        char tmpl[] = "/tmp/k8XXXXXX";
        dir = mkdtemp(tmpl);
        std::ofstream out(dir + "/K8MENU.DAT", std::ios::binary);
        out << "G;(2,3,17,40,   Main)\r\nH;(6,5,14,40,   Sub)\r\nE;5\r\nF;0\r\n";
        int written = 4;
        for (int t = 0; t < 40; ++t) {
            out << "t;Top item " << t << "\r\n";
            ++written;
            for (int s = 0; s < 10; ++s, written += 3)
                out << "s;Sub item " << s << "\r\nCD \\WORK\\" << s << "\r\nRUN " << t << " " << s << "\r\n";
        }
        while (written++ < 3500) out << "REM filler line of a larger menu\r\n";
        unsetenv("K8_DRIVES");
        if (chdir(dir.c_str()) != 0) return;
        dos_init();
    }
    ~BigMenu() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BigMenu& big_menu() {
    static BigMenu menu;
    return menu;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    big_menu();
    for (auto _ : state) {
        machine_reset();
        reset_shell_settings();
        init_screen();
        load_menu_data();
        apply_settings();
        load_colour_file(shell_settings.colour_file, 0);
        build_function_keys();
        const int last = build_top_menu(shell_settings.topmenu_width);
        read_idle_minutes();
        draw_main_screen();
        redraw_main_screen();
        // ESC waiting and no question: the loop draws its window, takes the key, ends.
        shell_settings.quit_without_confirm = 1;
        key_buffer_push(static_cast<uint16_t>(SCAN_ESC << 8 | 0x1B));
        const ShellSettings& s = shell_settings;
        benchmark::DoNotOptimize(top_menu_loop(s.topmenu_x, s.topmenu_y, s.topmenu_width, s.topmenu_rows,
                                               last, normal_text_colour(), cursor_text_colour() | 0x20));
        restore_screen();
        free_menu_data();
    }
    state.counters["menu_lines"] = 3500;
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_WaitingLoopPass(benchmark::State& state) {
    big_menu();
    machine_reset();
    reset_shell_settings();
    init_screen();
    load_menu_data();
    apply_settings();
    build_function_keys();
    // A key that stays waiting makes each call exactly one pass of the loop.
    key_buffer_push(static_cast<uint16_t>(SCAN_DOWN << 8));
    for (auto _ : state) benchmark::DoNotOptimize(wait_for_key_or_idle());
    restore_screen();
    free_menu_data();
}
BENCHMARK(BM_WaitingLoopPass);

}  // namespace

BENCHMARK_MAIN();
