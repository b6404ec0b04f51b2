// A memo file as a user might leave it (binary, endless lines, stray lead bytes, tabs),
// drawn in a memo window whose place and size come from the input's first bytes, as an
// I to M line of the menu data file would give them: the screen's cursors stay on it.
#include <cstdlib>
#include <string>

#include "platform/charset.h"
#include "screen/text_screen.h"
#include "shell/memo.h"
#include "ui/settings.h"
#include "fuzz_support.h"

namespace {

std::string root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    root = fuzz::start_screens_on_scratch_drive();
    using namespace std::string_literals;
    fuzz::write_seeds({
        "\x0a\x03\x08\x1a"s + sjis("メモ\r\n\t予定\tあり\r\n") + std::string(300, 'x') + "\r\n\x1a" "after",
        "\x00\x00\x19\x50"s + std::string(40, '\x81') + "\r\n\x81\r\n\x82\x9f\r\n",
        "\x4f\x18\x01\x7f"s + std::string(2000, '\t'),
        "\xf0\xf0\xf0\xf0"s + "\r\r\r\n\n\n\x00\x00\x00"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzz::write_file(root + "/MEMO.TXT", data + 4, size - 4);
    reset_shell_settings();
    MemoWindow& w = shell_settings.memo[0];
    // Signed, so that frames reaching past any edge are tried too.
    w.x = static_cast<int8_t>(data[0]);
    w.y = static_cast<int8_t>(data[1]);
    w.rows = static_cast<int8_t>(data[2]);
    w.width = static_cast<uint8_t>(data[3]);
    copy_text(w.file_name, SETTINGS_TEXT_SIZE, "D:\\MEMO.TXT");
    shell_settings.memo_count = 1;
    // A width past the limit shows a message that waits for a key, once a row.
    for (int i = 0; i < 128; ++i) key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    draw_memo_window(0);
    fuzz::clear_key_buffer();
    const ScreenState& s = screen_state;
    if (s.cursor_col >= SCREEN_COLUMNS || s.cursor_row >= s.rows) std::abort();
    return 0;
}
