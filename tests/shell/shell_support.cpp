/*
 * Drives the shell in two ways. In-process, start_shell resets the machine and the settings,
 * load_menu_file passes a fixture file through the menu loaders, and screen_text reads the result
 * from the text memory of the shared machine(). Out of process, run_k8menu starts the built
 * program with a key script and a dump directory, read_dump parses the files it left there, and
 * cells, attr_at and pixel look up positions in the parsed dump. The in-process half works on
 * global state, so start_shell comes before a test's other steps.
 */
#include "shell_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "shell/menu_data.h"
#include "shell/startup.h"
#include "ui/settings.h"

namespace {

// The DOS layer is set up once for every unit test of the folder, as main does.
class DosEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must precede dos_init: dos_path names files on the footing that drive C is the host
        // root, which a K8_DRIVES inherited from the caller could change.
        unsetenv("K8_DRIVES");
        dos_init();
    }
};
// Registered while globals are initialised, before the tests run. GoogleTest owns and deletes the
// object, so the pointer is never freed here.
[[maybe_unused]] ::testing::Environment* const dos_environment =
    ::testing::AddGlobalTestEnvironment(new DosEnvironment);

}  // namespace

namespace k8test {

std::string make_temp_dir() { return test_support::make_temp_dir("/tmp/k8XXXXXX"); }

void start_shell() {
    machine_reset();
    reset_shell_settings();
    init_screen();
}

void write_sjis_lines(const std::string& path, const std::vector<std::string>& lines, bool final_line_end) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes += utf8_to_sjis(lines[i]);
        // Lines "a" and "b" without a final line end give "a", CR, LF, "b"; an empty list gives an
        // empty file either way.
        if (i + 1 < lines.size() || final_line_end) bytes += "\r\n";
    }
    write_file(path, bytes);
}

void load_menu_file(const std::string& dir, const std::vector<std::string>& lines, bool final_line_end) {
    write_sjis_lines(dir + "/K8MENU.DAT", lines, final_line_end);
    ShellSettings& s = shell_settings;
    // load_menu_data takes no path, so the file's name has to be in the settings before the call.
    copy_text(s.menu_file, sizeof s.menu_file, dos_path(dir + "/K8MENU.DAT").c_str());
    load_menu_data();
    apply_settings();
    build_function_keys();
    build_top_menu(30);
    build_sub_menu(0, 30);
    copy_text(s.start_drive, sizeof s.start_drive, "C:");
    copy_text(s.start_dir, sizeof s.start_dir, "\\WORK");
}

std::string screen_text(int col, int row, int count) {
    std::string out;
    for (int c = col; c < col + count && c <= 80; ++c) {
        // Cells are 1-based, 80 to a row: column 1 of row 2 is index 80.
        const uint16_t word = machine().text_char[(row - 1) * 80 + c - 1];
        if (word < 0x100) {
            out += static_cast<char>(word);
            continue;
        }
        if (word & 0x8000) continue;  // right half, written with its left half
        uint8_t lead, trail;
        // The low byte holds the first JIS byte less 0x20, the high byte the second: word 0x2204
        // becomes JIS 0x2422, written as Shift-JIS 82 A0. A left half in the last cell asked for
        // still yields both bytes.
        jis_to_sjis(static_cast<uint16_t>((((word & 0xFF) + 0x20) << 8) | (word >> 8)), &lead, &trail);
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
    }
    return out;
}

std::vector<uint16_t> text_keys(const std::string& utf8) {
    std::vector<uint16_t> keys;
    // The cast to uint8_t stops a signed char such as 0x82 from sign-extending over the scan code
    // in the high byte.
    for (char c : utf8_to_sjis(utf8)) keys.push_back(static_cast<uint16_t>(SCAN_TEXT_BYTE << 8 | static_cast<uint8_t>(c)));
    return keys;
}

RunResult run_k8menu(const std::string& dir, const std::string& keys, const std::vector<std::string>& env,
               const std::vector<std::string>& args) {
    test_support::Run run{.program = K8_BINARY_DIR "/k8menu",
                          .args = args,
                          .env = {"K8_DISPLAY=headless", "K8_KEYS=" + keys, "K8_SNAP_DIR=" + dir,
                                  "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + dir},
                          .cwd = dir,
                          .capture_stderr = true};
    run.env.insert(run.env.end(), env.begin(), env.end());
    return test_support::run_program(run);
}

Dump read_dump(const std::string& dir, const std::string& name) {
    Dump d;
    std::ifstream txt(dir + "/" + name + ".txt");
    std::ifstream attr(dir + "/" + name + ".attr");
    std::ifstream gfx(dir + "/" + name + ".gfx");
    // Without a .gfx file the dump can still be ok; gfx then stays empty and pixel returns -1.
    if (!txt || !attr) return d;
    std::string line;
    while (std::getline(txt, line)) d.rows.push_back(line);
    while (std::getline(attr, line)) {
        std::istringstream s(line);
        std::vector<int> row;
        std::string hex;
        while (s >> hex) row.push_back(std::stoi(hex, nullptr, 16));
        d.attr.push_back(row);
    }
    while (std::getline(gfx, line)) d.gfx.push_back(line);
    d.ok = d.rows.size() >= 25 && d.attr.size() >= 25;
    return d;
}

// Width in cells of one UTF-8 character of a dump row: the dump writes a double-byte
// character as one character that takes two cells.
static int cell_width(const std::string& s, size_t i, size_t* len) {
    // i must be at the first byte of a character, since the length is read from it.
    unsigned char c = static_cast<unsigned char>(s[i]);
    *len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (c < 0x80) return 1;
    // Half-width katakana (U+FF61-FF9F) take one cell, everything else non-ASCII two.
    if (*len == 3) {
        // Bytes EF BD B1 give U+FF71, one cell; E3 81 82 give U+3042, two.
        unsigned cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                      (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;
    }
    return 2;
}

std::string cells(const Dump& dump, int row, int col, int count) {
    if (row < 1 || row > static_cast<int>(dump.rows.size())) return "";
    const std::string& s = dump.rows[row - 1];
    std::string out;
    int cell = 1;
    for (size_t i = 0; i < s.size();) {
        size_t len;
        int w = cell_width(s, i, &len);
        // A wide character cut by either edge is left out whole: from column 2 over 2 cells, "あb"
        // gives "b".
        if (cell >= col && cell + w - 1 < col + count) out += s.substr(i, len);
        cell += w;
        i += len;
        if (cell >= col + count) break;
    }
    return out;
}

int attr_at(const Dump& dump, int row, int col) {
    if (row < 1 || row > static_cast<int>(dump.attr.size())) return -1;
    const auto& r = dump.attr[row - 1];
    if (col < 1 || col > static_cast<int>(r.size())) return -1;
    return r[col - 1];
}

// Unlike attr_at, x and y count from 0.
int pixel(const Dump& dump, int x, int y) {
    if (y < 0 || y >= static_cast<int>(dump.gfx.size()) || x < 0 || x >= static_cast<int>(dump.gfx[y].size()))
        return -1;
    return std::stoi(dump.gfx[y].substr(x, 1), nullptr, 16);
}

}  // namespace k8test
