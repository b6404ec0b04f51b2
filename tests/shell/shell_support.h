// Helpers of the shell's tests: temporary directories in 8.3-safe names, Shift-JIS
// fixture files with CR LF, DOS names of host paths, and runs of the built k8menu
// under the headless driver with their screen dumps.
#pragma once

#include <string>
#include <vector>

namespace k8test {

// A fresh directory /tmp/k8XXXXXX (a valid 8.3 name), removed by the caller.
std::string make_temp_dir();
void remove_dir(const std::string& dir);
// Writes the UTF-8 lines as Shift-JIS, each ended by CR LF (the last one too unless
// final_line_end is false).
void write_sjis_lines(const std::string& path, const std::vector<std::string>& lines,
                      bool final_line_end = true);
void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
// The DOS name of a host path on drive C (mapped to "/").
std::string dos_path(const std::string& host_path);

struct RunResult {
    int code = -1;
    std::string out;  // standard output, UTF-8
    std::string err;
};
// Runs k8menu in dir with K8_DISPLAY=headless, the key script and the extra
// NAME=value settings; dumps land in dir.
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
