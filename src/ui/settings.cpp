/*
 * Keeps the one global settings record in two layers: reset_shell_settings clears it and lays down
 * the defaults, then parse_options overwrites single fields from an option text. A reset after
 * parsing would discard what was parsed. Both store strings through copy_text, which ends each
 * field with a zero.
 */
#include "ui/settings.h"

#include <cstring>
#include <string>

#include "platform/charset.h"

ShellSettings shell_settings;

void copy_text(char* field, int size, const char* text) {
    if (size <= 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(size - 1)) {
        // Cut to the field without leaving the first half of a double-byte character.
        size_t keep = 0;
        // With size 4 and two double-byte characters, keep goes to 2; the next step would reach 4,
        // past the 3 usable bytes, so 2 bytes stay.
        while (keep < static_cast<size_t>(size - 1)) {
            size_t step = is_sjis_lead(static_cast<uint8_t>(text[keep])) ? 2 : 1;
            if (keep + step > static_cast<size_t>(size - 1)) break;
            keep += step;
        }
        n = keep;
    }
    if (n) std::memcpy(field, text, n);
    field[n] = '\0';
}

void reset_shell_settings() {
    ShellSettings& s = shell_settings;
    std::memset(&s, 0, sizeof s);
    copy_text(s.menu_file, sizeof s.menu_file, "K8MENU.DAT");
    copy_text(s.colour_file, sizeof s.colour_file, "K8MENU.COL");
    s.click_enabled = 1;
    s.topmenu_x = 2;
    s.topmenu_y = 3;
    s.topmenu_rows = 17;
    s.topmenu_width = 40;
    copy_text(s.topmenu_title, sizeof s.topmenu_title, sjis(" ★★★　ＴＯＰ　ＭＥＮＵ　★★★"));
    s.submenu_x = 4;
    s.submenu_y = 4;
    s.submenu_rows = 16;
    s.submenu_width = 40;
    copy_text(s.submenu_title, sizeof s.submenu_title, sjis(" ★★★　ＳＵＢ　ＭＥＮＵ　★★★"));
    copy_text(s.batch_path, sizeof s.batch_path, "K8TEMP.BAT");
    // The memset left 0 here, which is a valid line index; -1 marks a key without a line.
    for (FunctionKeyEntry& entry : s.function_keys) entry.line_index = -1;
}

// The value of an option: from just after it up to the next blank or the end.
static void take_value(const std::string& text, size_t at, char* field, int size) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    copy_text(field, size, text.substr(at, end - at).c_str());
}

void parse_options(const char* raw) {
    if (!raw) return;
    std::string text(raw);
    sjis_upper_case(text.data(), text.size());
    ShellSettings& s = shell_settings;
    if (text.find("-TON") != std::string::npos) {
        s.alternate_markers = 1;
        copy_text(s.menu_file, sizeof s.menu_file, "tmenu.dat");
    }
    if (text.find("-TOFF") != std::string::npos) s.alternate_markers = 0;
    if (text.find("-QON") != std::string::npos) s.quit_without_confirm = 1;
    if (text.find("-QOFF") != std::string::npos) s.quit_without_confirm = 0;
    // Comes after -TON so that a named file wins: in "-TON -FA.DAT" the match is at 5 and the
    // value "A.DAT" replaces tmenu.dat.
    size_t at = text.find("-F");
    if (at != std::string::npos) take_value(text, at + 2, s.menu_file, sizeof s.menu_file);
    at = text.find("-C");
    if (at != std::string::npos) take_value(text, at + 2, s.colour_file, sizeof s.colour_file);
}
