// The menu data file as a user might leave it: loaded, its settings applied, and the
// idle time, function-key, top-menu and every sub-menu table built from it.
#include <cstring>
#include <string>

#include "platform/charset.h"
#include "shell/menu_data.h"
#include "ui/settings.h"
#include "fuzz_support.h"

namespace {

std::string root;

std::string seed_menu() {
    return std::string(sjis("/* メニュー */\r\n"
                            "A;D:\\ \r\n"
                            "G;(10,2,5,30,  トップ)\r\n"
                            "H;(40,3,8,20,サブ)\r\n"
                            "D;ヘッダ\r\n"
                            "I;(50,3,8,26,D:\\MEMO.TXT)\r\n"
                            "J;(1,20,3,70,D:\\MEMO2.TXT)\r\n"
                            "N;2\r\nO;1\r\nP;1\r\nC;0\r\nF;1\r\nB;1\r\n"
                            "E;5\r\nz;3\r\nQ;MIFES\r\nR;FD\r\nS;TOOL1 ;; tool\r\n"
                            "Z;-Q\r\n"
                            "k;Dir\r\nDIR /W\r\nk;長いラベルです\r\n"
                            "t;アプリ\r\ns;ワープロ\r\nCD \\WP\r\n#;\r\n"
                            "s;表計算\r\n;;\r\nt;ツール\r\ns;ディスク\r\nCHKDSK\r\nt;空\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    root = fuzz::start_screens_on_scratch_drive();
    fuzz::write_seeds({
        seed_menu(),
        "G;(0,0,0,0,)\nH;(-5,99,-1,200,x)\nI;(80,25,30,127,A)\nt;a\ns;b\n",
        "E;\nz;99999\nk;\nk;\nt;\nt;\ns;\n",
        std::string(3600, '\n'),
        std::string(300, 'X') + "\nA;" + std::string(200, 'W') + "\n",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::write_file(root + "/MENU.DAT", data, size);
    reset_shell_settings();
    copy_text(shell_settings.menu_file, SETTINGS_TEXT_SIZE, "D:\\MENU.DAT");
    // A file longer than the table shows a message that waits for a key.
    key_buffer_push(SCAN_RETURN << 8 | 0x0D);
    load_menu_data();
    fuzz::clear_key_buffer();
    apply_settings();
    read_idle_minutes();
    build_function_keys();
    const int last_top = build_top_menu(shell_settings.topmenu_width);
    for (int i = 0; i <= last_top; ++i) build_sub_menu(i, shell_settings.submenu_width);
    free_menu_data();
    return 0;
}
