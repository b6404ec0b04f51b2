#include "caller/menu_check.h"
#include "caller/command_search.h"

#include <algorithm>
#include <cstring>

#include "caller/batch_runner.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_config.h"
#include "platform/host_process.h"
#include "platform/machine.h"
#include "platform/text_encoding.h"
#include "shell/memo.h"
#include "shell/menu_data.h"
#include "ui/settings.h"

namespace {

// A piece that fills the reader's buffer without its line end was cut there.
constexpr int LONGEST_LINE = 126;

// physical runs parallel to menu_lines: the same index serves both.
struct Checker {
    std::vector<MenuFinding> findings;
    std::vector<int> physical;  // the file's line number of each stored line
};

void add(Checker* c, int index, const std::string& text) {
    c->findings.push_back({index < 0 ? 0 : c->physical[static_cast<size_t>(index)], text});
}

std::string number(int n) { return std::to_string(n); }

std::string quoted(const std::string& sjis_text) { return "\"" + sjis_text + "\""; }

bool ends_line(const char* text) {
    size_t n = std::strlen(text);
    return n > 0 && text[n - 1] == '\n';
}

// The stored pieces counted as the user's editor counts lines: a piece cut from a long
// line continues that line; a dropped "/*" comment is taken as a line of its own.
void number_physical_lines(Checker* c) {
    int physical = 0;
    int previous_piece = 0;
    bool previous_ended = true;
    for (int i = 0; i <= last_menu_line; ++i) {
        const MenuLine& line = menu_lines[i];
        physical += line.line_number - previous_piece - 1;
        // After a gap a new line starts even if the last stored piece had no line end.
        if (line.line_number - previous_piece > 1 || previous_ended) ++physical;
        c->physical.push_back(physical);
        previous_piece = line.line_number;
        previous_ended = ends_line(line.text);
    }
}

// The line's text from the given byte on, as apply_settings reads it ("" when shorter).
std::string text_from(int index, size_t byte) {
    const char* text = menu_lines[index].text;
    // The length test keeps the pointer from passing the terminator; a text of exactly that length
    // gives an empty string.
    return std::strlen(text) >= byte ? std::string(text + byte) : std::string();
}

// A text value as apply_settings takes it: comment cut, line end and blanks trimmed.
std::string setting_text(int index) {
    // Byte 2 is the first one after the marker and its semicolon.
    std::string value = text_from(index, 2);
    // The helpers edit a C string in place, so the value carries a NUL of its own and is
    // afterwards shortened to what they left.
    value.push_back('\0');
    cut_comment(value.data());
    trim_trailing_blanks(value.data());
    value.resize(std::strlen(value.c_str()));
    // A single blank or line end still left over counts as no value.
    if (value.size() == 1 && (value[0] == '\n' || value[0] == ' ' || value[0] == '\t')) value.clear();
    return value;
}

std::string without_line_end(const char* text) {
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

bool is_blank_text(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Picks the spelling of a marker that is in force. The other spelling then fails
// is_settings_letter and gets its own message in check_lines.
char letter(char normal, char alternate) { return shell_settings.alternate_markers ? alternate : normal; }

// Marker letters that stand for a setting (the first line of each counts).
bool is_settings_letter(char m) {
    if (std::strchr("ACDFGHIJKLMNOPSTUVWXZ", m)) return true;
    // These three are not in the fixed list because their letter depends on alternate_markers.
    return m == letter('Q', 'e') || m == letter('R', 'f') || m == letter('E', 'z');
}

// ---------------------------------------------------------------------------------
// Command words

// The virtual DOS's current drive and the current directory of every drive, so that the
// CD and drive lines of one entry are followed and then undone.
struct DosPlace {
    int drive;
    std::vector<std::string> dirs;  // "X:\path" of each mapped drive
};

DosPlace save_place() {
    DosPlace place{dos_get_drive(), {}};
    for (int d = 0; d < 26; ++d) {
        char cwd[DOS_MAX_PATH];
        // Drive 0 means the current drive in this call, so A is 1 and C is 3. The path comes back
        // without drive and root: for C and "GAME\SAVE" the stored text is "C:\GAME\SAVE". A drive
        // whose directory cannot be read is left out and so is not restored.
        if (!dos_drive_mapped(d) || dos_get_cwd(d + 1, cwd, sizeof cwd) != 0) continue;
        place.dirs.push_back(std::string(1, static_cast<char>('A' + d)) + ":\\" + cwd);
    }
    return place;
}

void restore_place(const DosPlace& place) {
    for (const std::string& dir : place.dirs) dos_chdir(dir.c_str());
    // Set last, so the saved drive is the current one whatever the directory calls did.
    dos_set_drive(place.drive);
}

// Gives the host path, or an empty string when the DOS path has none; callers test for empty
// instead of an error code.
std::string host_of(const std::string& dos_path) {
    char host[4096];
    return dos_to_host_path(dos_path.c_str(), host, sizeof host) == 0 ? host : "";
}

// Words the host shell itself carries out (k8 hands unknown words to /bin/sh).
bool is_shell_builtin(const std::string& word) {
    static const char* const BUILTINS[] = {"exit", "export", "read", "exec", "eval", ".", "wait",
                                           "umask", "trap", "unset", "shift", "command"};
    for (const char* b : BUILTINS)
        if (word == b) return true;
    return false;
}

// Whether the batch runner finds something to run for the word: a command its search
// finds, a file at a host path, a shell built-in, or the list viewer it stands in for.
bool command_found(const std::string& word) {
    // Filled in or expanded only when the entry runs.
    if (word.find('%') != std::string::npos || word.find("#;") != std::string::npos) return true;
    // Expansions, quotes and assignments: what they name is known only then.
    if (word.find_first_of("$`'\"{}*?=~") != std::string::npos) return true;
    std::string upper = word;
    sjis_upper_case(upper.data(), upper.size());
    if (upper == "CAP") return true;
    // Searched as the batch runner searches it: the current folder, then PATH.
    if (find_command(word).kind != FOUND_NONE) return true;
    std::string host_word = sjis_to_utf8(word);
    if (word.find('/') != std::string::npos) {
        if (word[0] == '/') return host_file_exists(host_word) != 0;
        char cwd[DOS_MAX_PATH];
        std::string here = dos_get_cwd(0, cwd, sizeof cwd) == 0
                               ? host_of(std::string(1, static_cast<char>('A' + dos_get_drive())) + ":\\" + cwd)
                               : "";
        return !here.empty() && host_file_exists(here + "/" + host_word);
    }
    return is_shell_builtin(host_word);
}

std::string not_found(const std::string& word) {
    return quoted(word) + " is neither a batch command, nor a program on PATH, nor a file at that path";
}

// A first word that names nothing goes to /bin/sh as written (a DOS path is handed
// on quoted), so its operators count: "frob;x" and "frob|x" run frob, "(frob)" runs
// frob in a subshell, "f()" defines a function, and a "(" after a name ("Y(broken")
// or a ")" that closes nothing is a syntax error. "" when sh finds its command.
std::string shell_word_problem(const BatchLine& line) {
    const std::string& word = line.word;
    if (word.find_first_of("\\:") != std::string::npos) return not_found(word);
    size_t start = word.find_first_not_of('(');
    if (start == std::string::npos) return "";  // nothing but "(" or a redirection first
    std::string rest = start == std::string::npos ? "" : word.substr(start);
    size_t op = rest.find_first_of("();|&<>");
    std::string name = rest.substr(0, op);
    const std::string cannot = quoted(word) + ": /bin/sh cannot run this line: ";
    if (op != std::string::npos && rest[op] == '(') {
        if (rest.compare(op, 2, "()") == 0) return "";
        return cannot + "\"(\" after a command name is a syntax error";
    }
    if (op != std::string::npos && rest[op] == ')' && start == 0) return cannot + "\")\" closes nothing";
    if (start > 0 && word.find(')') == std::string::npos && line.rest.find(')') == std::string::npos)
        return cannot + "\"(\" is never closed";
    if (op == std::string::npos && start == 0) return not_found(word);
    // An operator or a redirection first ("((", ">x") leaves no name to look at.
    return name.empty() || command_found(name) ? "" : not_found(name);
}

void check_batch_line(Checker* c, int index, const std::string& text) {
    BatchLine line = parse_batch_line(text);
    switch (line.verb) {
    case BATCH_UNKNOWN:
        add(c, index, "k8 does not understand this batch line and skips it: " + quoted(line.rest));
        return;
    case BATCH_IF:
        check_batch_line(c, index, line.rest);
        return;
    case BATCH_DRIVE:
        if (!dos_drive_mapped(line.word[0] - 'A'))
            add(c, index, "drive " + line.word + " is not mapped (K8_DRIVES)");
        else
            dos_set_drive(line.word[0] - 'A');
        return;
    case BATCH_CD:
        if (line.rest.empty() || line.rest.find('%') != std::string::npos) return;
        if (dos_chdir(line.rest.c_str()) != 0) add(c, index, "CD: no directory " + quoted(line.rest));
        return;
    case BATCH_RUN:
        if (!command_found(line.word)) {
            std::string problem = shell_word_problem(line);
            if (!problem.empty()) add(c, index, problem);
        }
        return;
    default:
        return;  // a built-in of the batch runner
    }
}

// A command line as the batch file gets it: the comment cut, no line end.
std::string command_text(const char* stored) {
    std::string text = without_line_end(stored);
    size_t comment = text.find(";;");
    if (comment != std::string::npos) text.erase(comment);
    return text;
}

void check_command(Checker* c, int index, const std::string& text) {
    if (is_blank_text(text)) return;
    check_batch_line(c, index, text);
}

// ---------------------------------------------------------------------------------
// The lines, in order

enum Owner { OWNER_NONE, OWNER_ENTRY, OWNER_HIDDEN };

// Treats the lines of one entry as one batch file. With "C:", "CD \GAME" and "PLAY", the last is
// looked for from C:\GAME, and the next entry starts again from the saved place.
void check_entry_lines(Checker* c, int first, int last) {
    DosPlace place = save_place();
    for (int i = first; i <= last; ++i) check_command(c, i, command_text(menu_lines[i].text));
    restore_place(place);
}

void check_item_width(Checker* c, int index, int width, const char* what) {
    std::string text = without_line_end(text_from(index, 2).c_str());
    // The width counts bytes, so a double-byte character takes two. Blanks beyond it are no loss
    // and not reported: at width 10, ten letters and two spaces pass.
    if (static_cast<int>(text.size()) > width && !is_blank_text(text.substr(static_cast<size_t>(width))))
        add(c, index, std::string(what) + " is longer than " + number(width) + " bytes and is cut there");
}

// Goes through the stored lines once, tracking which marker line the command lines below belong
// to. A marker line first closes the block above it, then decides the owner of the next one. It
// reads shell_settings for widths and marker spelling, so apply_settings must have run.
void check_lines(Checker* c) {
    const ShellSettings& s = shell_settings;
    // Index of the first line seen for each marker byte, -1 while there is none.
    int first_of[256];
    std::fill(std::begin(first_of), std::end(first_of), -1);
    int tops = 0, subs = 0, keys = 0;
    // OWNER_NONE makes a command line an orphan worth reporting. OWNER_HIDDEN keeps the commands
    // of an item that is not shown from being reported as orphans or checked. OWNER_ENTRY blocks
    // are checked when they close.
    Owner owner = OWNER_NONE;
    int block_start = -1;
    auto close_block = [&](int end) {
        // An item with no lines under it has an end before its start and is passed over.
        if (owner == OWNER_ENTRY && block_start >= 0 && end >= block_start) check_entry_lines(c, block_start, end);
    };
    for (int i = 0; i <= last_menu_line; ++i) {
        const MenuLine& line = menu_lines[i];
        // The last line is exempt, because a file may end without a line end.
        if (!ends_line(line.text) && i < last_menu_line)
            add(c, i, "longer than " + number(LONGEST_LINE) + " bytes: k8menu cuts it and reads the rest as a line of its own");
        // Unsigned, because the byte is an index into first_of and values above 127 would
        // otherwise be negative where char is signed.
        const unsigned char m = static_cast<unsigned char>(line.marker);
        if (m == ' ') {
            if (owner == OWNER_NONE && !is_blank_text(line.text))
                add(c, i, "a command line that follows no s; or k; line is never run");
            continue;
        }
        // Must come before owner and block_start change, since close_block reads both by
        // reference.
        close_block(i - 1);
        owner = OWNER_NONE;
        block_start = i + 1;
        if (m == 't') {
            ++tops;
            // The limit on sub-menu items holds for each top-menu item separately.
            subs = 0;
            if (tops > MAX_TOP_ITEMS) add(c, i, "only the first " + number(MAX_TOP_ITEMS) + " top-menu items are shown");
            else check_item_width(c, i, s.topmenu_width, "the top-menu item");
        } else if (m == 's') {
            ++subs;
            if (tops == 0) {
                add(c, i, "a sub-menu item before the first t; line is never shown");
                owner = OWNER_HIDDEN;
            } else if (tops > MAX_TOP_ITEMS) {
                // No finding here: the top-menu item above was already reported as not shown.
                owner = OWNER_HIDDEN;
            } else if (subs > MAX_SUB_ITEMS) {
                add(c, i, "only the first " + number(MAX_SUB_ITEMS) + " items of a sub-menu are shown");
                owner = OWNER_HIDDEN;
            } else {
                check_item_width(c, i, s.submenu_width, "the sub-menu item");
                owner = OWNER_ENTRY;
            }
        } else if (m == 'k') {
            ++keys;
            if (keys > MAX_FUNCTION_KEY_ENTRIES) {
                add(c, i, "only the first " + number(MAX_FUNCTION_KEY_ENTRIES) + " k; lines are used");
                owner = OWNER_HIDDEN;
            } else {
                check_item_width(c, i, FUNCTION_KEY_LABEL_COLUMNS, "the function-key label");
                owner = OWNER_ENTRY;
            }
        } else if (m == ';') {
            // a ";;" comment line: it ends the block above, nothing more
        } else if (is_settings_letter(static_cast<char>(m))) {
            if (first_of[m] >= 0)
                add(c, i, std::string(1, static_cast<char>(m)) + "; is set on line " + number(c->physical[static_cast<size_t>(first_of[m])]) +
                              " already; this line is skipped");
            else
                first_of[m] = i;
        } else if (std::strchr("QREefz", static_cast<char>(m))) {
            // Reached only by the spelling that is not in force, since the valid one was caught by
            // the branch above.
            add(c, i, std::string(1, static_cast<char>(m)) + "; is used only " +
                          (s.alternate_markers ? "without -TON" : "with -TON") + "; the line is skipped");
        } else {
            add(c, i, quoted(std::string(1, static_cast<char>(m)) + ";") + " is no marker k8menu knows; the line is skipped");
        }
    }
    // The last block has no marker line after it to close it.
    close_block(last_menu_line);
}

// ---------------------------------------------------------------------------------
// Settings lines

struct WindowFields {
    // Counting stops at the first missing field, and the numbers not reached stay 0.
    int count;  // fields given, 0 to 5
    int x, y, rows, width;
};

// The fields of a G to M line, split as apply_settings splits them.
WindowFields window_fields(int index) {
    WindowFields f{0, 0, 0, 0, 0};
    // Byte 3 also skips the opening bracket: "G;(2,3,10,20,Main)" leaves "2,3,10,20,Main)", which
    // gives x 2, y 3, rows 10, width 20 and a count of 5.
    std::string value = text_from(index, 3);
    value.push_back('\0');
    strip_line_end(value.data());
    if (value[0] == '\n') value[0] = '\0';
    cut_comment(value.data());
    char* cursor = value.data();
    int* numbers[4] = {&f.x, &f.y, &f.rows, &f.width};
    for (int* n : numbers) {
        char* token = next_token(&cursor, ",");
        if (!token) return f;
        *n = read_number(token);
        ++f.count;
    }
    // The fifth field is text running up to the closing bracket; it is counted but not kept.
    if (next_token(&cursor, ")")) ++f.count;
    return f;
}

std::string four(int x, int y, int rows, int width) {
    return "(" + number(x) + "," + number(y) + "," + number(rows) + "," + number(width) + ")";
}

// Compares what the line says with the values apply_settings stored, passed in as x, y, rows and
// width. A difference means the menu adjusted the window: 70 written and 60 stored gives a finding
// that shows both. Without such a line nothing is checked.
void check_window(Checker* c, char marker, const char* what, const char* fifth, int x, int y, int rows, int width) {
    int index = find_marked_line(marker);
    if (index < 0) return;
    const char* text = menu_lines[index].text;
    if (text[2] != '(')
        add(c, index, std::string("the byte after ") + marker + "; is skipped whatever it is; write " + marker +
                          ";(x,y,rows,width," + fifth + ")");
    WindowFields f = window_fields(index);
    if (f.count < 5)
        add(c, index, std::string(1, marker) + "; gives " + number(f.count) + " of its five fields (x,y,rows,width," + fifth + ")");
    if (f.count > 0) {
        int given[4] = {f.x, f.y, f.rows, f.width};
        int used[4] = {x, y, rows, width};
        bool clipped = false;
        // Only numbers actually given are compared, so a missing field is reported once, as
        // missing, and not again as adjusted.
        for (int k = 0; k < std::min(f.count, 4); ++k) clipped = clipped || given[k] != used[k];
        if (clipped)
            add(c, index, std::string("the ") + what + " " + four(f.x, f.y, f.rows, f.width) +
                              " does not fit the 80 x 25 screen; k8menu uses " + four(x, y, rows, width));
    }
}

void check_flag(Checker* c, char marker) {
    int index = find_marked_line(marker);
    if (index < 0) return;
    std::string value = setting_text(index);
    // Only the first character decides: "10" is reported and counts as 1, while "yes" or an empty
    // value counts as 0.
    if (value != "0" && value != "1")
        add(c, index, std::string(1, marker) + "; takes 1 or 0; " + quoted(value) + " counts as " + (value[0] == '1' ? "1" : "0"));
}

std::string dos_cwd_path() {
    char cwd[DOS_MAX_PATH];
    if (dos_get_cwd(0, cwd, sizeof cwd) != 0) return "";
    return std::string(1, static_cast<char>('A' + dos_get_drive())) + ":\\" + cwd;
}

void check_work_dir(Checker* c) {
    const ShellSettings& s = shell_settings;
    int index = find_marked_line('A');
    std::string dir = s.work_dir;
    // The batch file name is appended directly, so "C:\WORK" would give "C:\WORKK8TEMP.BAT". An
    // empty directory and a bare drive such as "C:" need no backslash.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') {
        add(c, index, "the work directory should end with a backslash: the batch file is " + quoted(s.batch_path));
        return;
    }
    std::string host = host_of(dir.empty() ? dos_cwd_path() : dir);
    // This reason stands when there is no host path; otherwise host_dir_is_writable receives the
    // string to explain its own failure.
    std::string why = "is on no drive (K8_DRIVES)";
    if (!host.empty() && host_dir_is_writable(host, &why)) return;
    add(c, index, "the work directory " + quoted(dir.empty() ? "(the current directory)" : dir) +
                      (host.empty() ? "" : " (" + host_text_to_sjis(host) + ")") + " " + why);
}

void check_memo_windows(Checker* c) {
    const ShellSettings& s = shell_settings;
    for (int k = 0; k < MEMO_WINDOW_COUNT; ++k) {
        const MemoWindow& memo = s.memo[k];
        const char marker = static_cast<char>('I' + k);
        const std::string what = "memo window " + number(k + 1);
        check_window(c, marker, what.c_str(), "file", memo.x, memo.y, memo.rows, memo.width);
        int index = find_marked_line(marker);
        if (index < 0 || memo.file_name[0] == '\0') continue;
        // Found as k8menu finds it: here, else beside the menu data file.
        if (DosFile* file = open_memo_file(memo.file_name)) {
            UserTextFile text;
            read_user_text(file, MEMO_FILE_MAX_BYTES, &text);
            dos_close(file);
            for (int line : text.conversion.unmappable_lines)
                add(c, index, "line " + number(line) + " of the memo file " + quoted(memo.file_name) +
                                  " has a character with no Shift-JIS form; k8menu shows it as a geta mark");
            continue;
        }
        std::string host = host_of(memo.file_name);
        add(c, index, "the memo file " + quoted(memo.file_name) +
                          (!host.empty() && host_path_exists(host) ? " cannot be read" : " does not exist"));
    }
    int index = find_marked_line('N');
    if (index < 0) return;
    int given = read_number(text_from(index, 2).c_str());
    if (given != s.memo_count)
        add(c, index, "N; takes 0 to " + number(MEMO_WINDOW_COUNT) + "; k8menu uses " + number(s.memo_count));
    std::string unset;
    for (int k = 0; k < s.memo_count; ++k)
        if (find_marked_line(static_cast<char>('I' + k)) < 0) unset += std::string(" ") + static_cast<char>('I' + k) + ";";
    if (!unset.empty())
        add(c, index, "N; shows memo windows 1 to " + number(s.memo_count) + "; no line sets" + unset);
}

// Compares the raw lines with shell_settings, so it is valid only after apply_settings and before
// free_menu_data.
void check_settings(Checker* c) {
    const ShellSettings& s = shell_settings;
    check_work_dir(c);
    int index = find_marked_line('D');
    // The stored header is shorter than the line's value only when it was cut to fit its buffer.
    if (index >= 0 && setting_text(index).size() > std::strlen(s.header_text))
        add(c, index, "the header text is longer than " + number(HEADER_TEXT_SIZE - 1) + " bytes and is cut there");
    check_window(c, 'G', "top-menu window", "title", s.topmenu_x, s.topmenu_y, s.topmenu_rows, s.topmenu_width);
    check_window(c, 'H', "sub-menu window", "title", s.submenu_x, s.submenu_y, s.submenu_rows, s.submenu_width);
    check_memo_windows(c);
    for (char flag : {'C', 'O', 'P'}) check_flag(c, flag);
    const char idle = letter('E', 'z');
    index = find_marked_line(idle);
    if (index >= 0) {
        int minutes = read_number(text_from(index, 2).c_str());
        // 0 is a deliberate way to turn the time-out off and gives no finding; 10 or -1 does.
        if (minutes < 0 || minutes > 9)
            add(c, index, std::string("the idle time-out is off: ") + idle + "; takes 1 to 9 minutes (0 turns it off)");
    }
    // The outside editor, the file tool, the idle command and the six tools.
    for (char marker : {letter('Q', 'e'), letter('R', 'f'), 'F', 'S', 'T', 'U', 'V', 'W', 'X'}) {
        index = find_marked_line(marker);
        if (index < 0) continue;
        std::string command = setting_text(index);
        if (marker == 'F' && command == "0") continue;  // the built-in idle screen
        // Saved for each command, so a directory change in one tool's line has no effect on the
        // next.
        DosPlace place = save_place();
        check_command(c, index, command);
        restore_place(place);
    }
}

void check_colour_file(Checker* c) {
    const ShellSettings& s = shell_settings;
    // The start-up form: the file in the work directory; a missing one gives the defaults.
    std::string name = std::string(s.work_dir) + s.colour_file;
    DosFile* file = dos_open(name.c_str(), DOS_OPEN_READ);
    if (file) {
        dos_close(file);
        return;
    }
    std::string host = host_of(name);
    // A missing file is no finding. Only one that exists and still cannot be opened is reported,
    // without a line number.
    if (!host.empty() && host_path_exists(host))
        add(c, -1, "the colour file " + quoted(name) + " (" + host_text_to_sjis(host) + ") cannot be read");
}

}  // namespace

// VUVIR is parsed before the command line, the same order as when the menu's files are looked up
// for a run. The result owns its texts and stays valid after the menu data is freed.
MenuCheck check_menu(const std::string& joined_options) {
    MenuCheck check{false, "", {}};
    reset_shell_settings();
    parse_options(dos_getenv("VUVIR"));
    parse_options(joined_options.c_str());
    MenuReadResult read = read_menu_lines();
    if (read == MENU_READ_NO_FILE) {
        // shell_settings keeps the options at this point, and menu_not_found_message reads the
        // file name from there.
        check.file = shell_settings.menu_file;
        return check;
    }
    check.found = true;
    std::string host = host_of(menu_file_location());
    // Turned into Shift-JIS like the finding texts, because both are printed in one console line.
    check.file = host.empty() ? std::string(menu_file_location()) : host_text_to_sjis(host);
    apply_settings();

    Checker c;
    number_physical_lines(&c);
    // Reported at the last stored line, the point where reading stopped.
    if (read == MENU_READ_TABLE_FULL)
        add(&c, last_menu_line, "k8menu holds " + number(MAX_MENU_LINES) + " lines; the rest of the file is not read");
    if (read == MENU_READ_NO_MEMORY) add(&c, last_menu_line, "no memory for the next line; k8menu stops here");
    for (int line : menu_file_conversion.unmappable_lines)
        c.findings.push_back({line, "a character with no Shift-JIS form; k8menu shows it as a geta mark"});
    check_lines(&c);
    check_settings(&c);
    check_colour_file(&c);
    free_menu_data();
    std::stable_sort(c.findings.begin(), c.findings.end(),
                     [](const MenuFinding& a, const MenuFinding& b) { return a.line < b.line; });
    check.findings = c.findings;
    return check;
}

// Reads the file name from shell_settings, so call it after a failed lookup and before the
// settings are reset.
std::string menu_not_found_message() {
    const char* name = shell_settings.menu_file;
    if (!name[0]) return "k8: no menu data file: the option -F gives no name";
    // Built in UTF-8 for host_error, unlike the findings, which are Shift-JIS for the console.
    std::string text = "k8: cannot find the menu data file " + sjis_to_utf8(name);
    std::string here = host_of(dos_cwd_path());
    text += ": looked in the current directory" + (here.empty() ? "" : " (" + here + ")") + ", in each directory of PATH";
    // A name with a drive or a leading backslash ends the message here, without the user's
    // configuration directory.
    if (std::strchr(name, ':') || name[0] == '\\') return text;
    std::string config = host_user_config_dir();
    return text + " and in " + (config.empty() ? "$XDG_CONFIG_HOME/k8menu (no home directory)" : config);
}

int run_menu_check(const std::string& joined_options) {
    MenuCheck check = check_menu(joined_options);
    if (!check.found) {
        host_error(menu_not_found_message());
        return 1;
    }
    for (const MenuFinding& f : check.findings) {
        std::string line = check.file + ":" + (f.line > 0 ? number(f.line) + ":" : "") + " " + f.text + "\n";
        console_puts(line.c_str());
    }
    console_flush();
    return check.findings.empty() ? 0 : 1;
}
