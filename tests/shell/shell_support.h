// Helpers of the shell's tests: temporary directories in 8.3-safe names, Shift-JIS
// fixture files with CR LF, the menu data loaded in-process, text VRAM read back, and
// runs of the built k8menu under the headless driver with their screen dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace k8test {

using test_support::dos_path;
using test_support::read_file;
using test_support::remove_tree;
using test_support::RunResult;
using test_support::write_file;

// A fresh directory /tmp/k8XXXXXX (a valid 8.3 name), removed by the caller.
std::string make_temp_dir();
// A powered-on machine with the shell's settings at their defaults and its screen set
// up, as the shell starts in-process; restore_screen ends it.
void start_shell();
// Writes the UTF-8 lines as Shift-JIS, each ended by CR LF (the last one too unless
// final_line_end is false).
void write_sjis_lines(const std::string& path, const std::vector<std::string>& lines,
                      bool final_line_end = true);
// The lines as dir/K8MENU.DAT, loaded as the shell loads it: settings applied, function
// keys, the top menu and the first top item's sub-menu built 30 cells wide, and the
// start drive and directory C:\WORK.
void load_menu_file(const std::string& dir, const std::vector<std::string>& lines, bool final_line_end = true);
// The Shift-JIS text that text VRAM shows from (col, row) over count cells (1-based);
// a double-byte character counts as its two cells.
std::string screen_text(int col, int row, int count);

// Key words typing the UTF-8 text as Shift-JIS, each byte its own word, as a front
// end delivers it.
std::vector<uint16_t> text_keys(const std::string& utf8);

// Runs k8menu in dir with K8_DISPLAY=headless, the key script and the extra
// NAME=value settings; dumps land in dir. out is UTF-8; err is captured too.
RunResult run_k8menu(const std::string& dir, const std::string& keys,
               const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {});

struct Dump {
    std::vector<std::string> rows;            // UTF-8 text of rows 1-25
    std::vector<std::vector<int>> attr;       // attribute bytes per row, 80 each
    std::vector<std::string> gfx;             // 400 rows of 640 hex digits
    bool ok = false;
};
Dump read_dump(const std::string& dir, const std::string& name);
// Text of a row (1-based) from a column (1-based, counted in screen cells, a
// double-width character taking two) over count cells.
std::string cells(const Dump& dump, int row, int col, int count);
int attr_at(const Dump& dump, int row, int col);
int pixel(const Dump& dump, int x, int y);

}  // namespace k8test
