// Reading the menu data file in its encodings: a 3,500-line menu with Japanese items as
// Shift-JIS, as UTF-8 and as UTF-8 with a byte-order mark (plus the ASCII-only menu of
// bench_shell), read alone and through start-up to the first drawn top window. The
// difference between the Shift-JIS and the UTF-8 runs is what telling and converting
// the encoding costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/graphics_layer.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "screen/keyboard.h"
#include "shell/menu_data.h"
#include "shell/menu_screens.h"
#include "shell/startup.h"
#include "ui/colour_model.h"
#include "ui/settings.h"

namespace {

// Writes the same kind of menu in four encodings to a temporary directory, then times reading it
// alone and the whole start-up through to a top window that ends at once on a waiting ESC. The
// benchmark argument is a Form value, which picks the file name; the first request for a name
// creates all four files and changes the working directory. Each pass resets the settings before
// putting in its file name, and frees the menu data at its end so that the next pass starts
// afresh.
enum Form { ASCII_MENU, SHIFT_JIS_MENU, UTF8_MENU, UTF8_BOM_MENU };

std::string menu_text(bool japanese) {
    std::string text = japanese ? "D;日本語のメニュー\nG;(2,3,17,40,   メイン)\nH;(6,5,14,40,   サブ)\nE;5\nF;0\n"
                                : "D;Menu\nG;(2,3,17,40,   Main)\nH;(6,5,14,40,   Sub)\nE;5\nF;0\n";
    // Counts lines so that the total comes to 3,500: 5 header lines, 40 top items of 1 + 10 * 3
    // lines make 1,245, and 2,255 filler lines follow.
    int written = 5;
    for (int t = 0; t < 40; ++t) {
        text += (japanese ? "t;トップの項目 " : "t;Top item ") + std::to_string(t) + "\n";
        ++written;
        for (int s = 0; s < 10; ++s, written += 3)
            text += (japanese ? "s;サブの項目 " : "s;Sub item ") + std::to_string(s) + "\nCD \\WORK\\" +
                    std::to_string(s) + "\nRUN " + std::to_string(t) + " " + std::to_string(s) + "\n";
    }
    while (written++ < 3500) text += japanese ? "REM 大きなメニューの埋め草の行です\n" : "REM filler line of a larger menu\n";
    return text;
}

// Works on bytes in either encoding, since 0Ah is never part of a multi-byte character in
// Shift-JIS or UTF-8.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct Menus {
    std::string dir;
    Menus() {
        char tmpl[] = "/tmp/k8XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string japanese = menu_text(true);
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before anything reads them.
        std::ofstream(dir + "/ASCII.DAT", std::ios::binary) << with_crlf(menu_text(false));
        std::ofstream(dir + "/SJIS.DAT", std::ios::binary) << with_crlf(utf8_to_sjis(japanese));
        // This file keeps bare LF line ends; the other three have CR LF.
        std::ofstream(dir + "/UTF8.DAT", std::ios::binary) << japanese;
        std::ofstream(dir + "/BOM.DAT", std::ios::binary) << "\xEF\xBB\xBF" << with_crlf(japanese);
        unsetenv("K8_DRIVES");
        // The menu files are named without a directory, so the working directory must be this one
        // before dos_init runs.
        if (chdir(dir.c_str()) != 0) return;
        dos_init();
    }
    ~Menus() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const char* menu_name(int form) {
    static Menus menus;
    // Indexed by Form: the order here must follow the enum.
    const char* names[] = {"ASCII.DAT", "SJIS.DAT", "UTF8.DAT", "BOM.DAT"};
    return names[form];
}

void BM_ReadMenuLines(benchmark::State& state) {
    const char* name = menu_name(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        reset_shell_settings();
        copy_text(shell_settings.menu_file, sizeof shell_settings.menu_file, name);
        benchmark::DoNotOptimize(read_menu_lines());
        free_menu_data();
    }
}
// DenseRange includes both ends, giving one run for each of the four forms.
BENCHMARK(BM_ReadMenuLines)->DenseRange(ASCII_MENU, UTF8_BOM_MENU)->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstFrame(benchmark::State& state) {
    const char* name = menu_name(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        machine_reset();
        reset_shell_settings();
        init_screen();
        copy_text(shell_settings.menu_file, sizeof shell_settings.menu_file, name);
        load_menu_data();
        apply_settings();
        load_colour_file(shell_settings.colour_file, 0);
        build_function_keys();
        // The result goes on to top_menu_loop below, so the tables must be built from the loaded
        // menu first.
        const int last = build_top_menu(shell_settings.topmenu_width);
        read_idle_minutes();
        draw_main_screen();
        redraw_main_screen();
        shell_settings.quit_without_confirm = 1;
        // The key word holds the scan code in the high byte and the character, 1Bh, in the low
        // one. It is queued before the loop starts; without it the loop would wait for a key and
        // the pass would not end.
        key_buffer_push(static_cast<uint16_t>(SCAN_ESC << 8 | 0x1B));
        // A reference, so the loop gets the values as the loaded menu left them.
        const ShellSettings& s = shell_settings;
        benchmark::DoNotOptimize(top_menu_loop(s.topmenu_x, s.topmenu_y, s.topmenu_width, s.topmenu_rows,
                                               last, normal_text_colour(), cursor_text_colour() | 0x20));
        restore_screen();
        free_menu_data();
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->DenseRange(ASCII_MENU, UTF8_BOM_MENU)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
