#include "platform/dos_command_line.h"

#include <climits>
#include <cstring>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/text_encoding.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// After these the shell starts a new word (and a command may follow).
bool starts_word_after(char c) { return is_blank(c) || c == '|' || c == ';' || c == '&' || c == '('; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The line with the marks of the bytes that are data (the values of variables): such a
// byte is never shell syntax.
struct Scan {
    const std::string& s;
    const std::vector<bool>& data_marks;
    bool data(size_t i) const { return i < data_marks.size() && data_marks[i]; }
    // Bytes of the character at i: two for a Shift-JIS lead byte with its second byte.
    size_t char_length(size_t i) const {
        return is_sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
    }
    // Where a word that may be a DOS path ends: at a blank, at one of | < > ; & " ` that
    // the line itself holds, and at a ";" of a value (a list of folders, as PATH is).
    bool ends_word(size_t i) const {
        char c = s[i];
        if (is_blank(c)) return true;
        if (data(i)) return c == ';';
        return c != '\0' && std::strchr("|<>;&\"`", c) != nullptr;
    }
    // The length of the word at i, up to the character that ends it.
    size_t word_length(size_t i) const {
        size_t j = i;
        while (j < s.size() && !ends_word(j)) j += char_length(j);
        return j - i;
    }
};

// A word "X:\..." on a mapped drive.
bool is_absolute_dos_path(const std::string& word) {
    if (word.size() < 3 || !is_letter(word[0]) || word[1] != ':' || word[2] != '\\') return false;
    return dos_drive_mapped((word[0] & ~0x20) - 'A') != 0;
}

bool ends_with_separator(const std::string& word) {
    bool last = false;
    for (size_t i = 0; i < word.size(); i += is_sjis_lead(static_cast<uint8_t>(word[i])) && i + 1 < word.size() ? 2 : 1)
        last = word[i] == '\\';
    return last;
}

bool is_nul_device(const std::string& word) {
    if (word.size() != 3 && !(word.size() == 4 && word[3] == ':')) return false;
    return (word[0] & ~0x20) == 'N' && (word[1] & ~0x20) == 'U' && (word[2] & ~0x20) == 'L';
}

// The length of a redirection operator at i (">", ">>", "<", ">|", and at the start of a
// word "2>" and the like); 0 for none, also for one that a value holds. An operator
// followed by "&" is the shell's copying of a descriptor ("2>&1"), left alone.
size_t redirection_length(const Scan& in, size_t i, bool word_start) {
    const std::string& s = in.s;
    size_t j = i;
    if (word_start && j < s.size() && s[j] >= '0' && s[j] <= '9' && !in.data(j)) ++j;
    if (j >= s.size() || in.data(j) || (s[j] != '>' && s[j] != '<')) return 0;
    ++j;
    if (s[j - 1] == '>' && j < s.size() && !in.data(j) && (s[j] == '>' || s[j] == '|')) ++j;
    if (j < s.size() && s[j] == '&') return 0;
    return j - i;
}

struct Output {
    std::string host;     // the text for sh so far, UTF-8
    std::string written;  // Shift-JIS text as written, not yet converted
    void keep(const std::string& s, size_t from, size_t count) { written.append(s, from, count); }
    void keep(const std::string& text) { written += text; }
    void put_host(const std::string& text) {
        host += sjis_to_utf8(written);
        written.clear();
        host += text;
    }
};

// A run of value bytes from i that ends at a blank, at a byte of the line itself, or
// after a ";"; its length.
size_t data_run_length(const Scan& in, size_t i, bool blanks_too) {
    size_t j = i;
    while (j < in.s.size() && in.data(j) && (blanks_too || !is_blank(in.s[j]))) {
        bool semicolon = in.s[j] == ';';
        j += in.char_length(j);
        if (semicolon && !blanks_too) break;
    }
    return j - i;
}

// Quoted text from i: as written up to the closing quote (or the end), a value inside it
// made literal there too. Returns its length.
size_t keep_quoted(const Scan& in, size_t i, Output* out) {
    const std::string& s = in.s;
    const char quote = s[i];
    out->keep(s, i, 1);
    size_t j = i + 1;
    while (j < s.size() && !(s[j] == quote && !in.data(j))) {
        if (in.data(j)) {
            size_t n = data_run_length(in, j, true);
            std::string run = s.substr(j, n);
            if (quote == '"') {
                out->keep("\"" + host_shell_quote(run) + "\"");
            } else {
                for (char c : run) out->keep(c == '\'' ? std::string("'\\''") : std::string(1, c));
            }
            j += n;
            continue;
        }
        size_t n = in.char_length(j);
        if (quote == '"' && s[j] == '\\' && j + 1 < s.size()) {
            if (in.data(j + 1)) {
                out->keep("\\\\");  // a backslash before a value escapes nothing of it
                ++j;
                continue;
            }
            n = 1 + in.char_length(j + 1);
        }
        out->keep(s, j, n);
        j += n;
    }
    if (j < s.size()) {
        out->keep(s, j, 1);
        ++j;
    }
    return j - i;
}

// The host form of a word that a DOS path may be; false to keep it as written.
bool host_form(const std::string& word, bool after_redirection, std::string* out) {
    if (after_redirection && is_nul_device(word)) {
        *out = "/dev/null";
        return true;
    }
    if (!is_absolute_dos_path(word)) return false;
    char host[PATH_MAX];
    if (dos_to_host_path(word.c_str(), host, sizeof host) != 0) return false;
    std::string path = host;
    if (ends_with_separator(word) && path.back() != '/') path += '/';
    *out = host_shell_quote(path);
    return true;
}

}  // namespace

std::string host_shell_quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string dos_command_line_for_host(const std::string& s) { return dos_command_line_for_host(s, {}); }

std::string dos_command_line_for_host(const std::string& s, const std::vector<bool>& data) {
    const Scan in{s, data};
    Output out;
    bool word_start = true;  // the shell starts a word here
    bool path_start = true;  // a DOS path may start here: at a word, and after a value's ";"
    size_t i = 0;
    while (i < s.size()) {
        size_t op = redirection_length(in, i, word_start);
        if (path_start || op > 0) {
            bool after_redirection = false;
            if (op > 0) {
                size_t target = i + op;
                while (target < s.size() && is_blank(s[target])) ++target;
                out.keep(s, i, target - i);
                i = target;
                after_redirection = true;
            }
            size_t length = i < s.size() ? in.word_length(i) : 0;
            std::string host;
            if (length > 0 && host_form(s.substr(i, length), after_redirection, &host)) {
                out.put_host(host);
                i += length;
                word_start = path_start = false;
                continue;
            }
            if (i >= s.size()) break;
        }
        const char c = s[i];
        if (in.data(i) && !is_blank(c)) {
            // A value's characters are data to the shell, wherever they stand.
            size_t length = data_run_length(in, i, false);
            out.keep(host_shell_quote(s.substr(i, length)));
            path_start = s[i + length - 1] == ';';
            word_start = false;
            i += length;
            continue;
        }
        size_t length = 1;
        if ((c == '\'' || c == '"') && !in.data(i)) {
            length = keep_quoted(in, i, &out);
        } else if (c == '\\' && i + 1 < s.size() && in.data(i + 1)) {
            out.keep("\\\\");
        } else {
            if (c == '\\' && i + 1 < s.size() && !is_sjis_lead(static_cast<uint8_t>(s[i + 1]))) length = 2;
            else length = in.char_length(i);
            out.keep(s, i, length);
        }
        word_start = path_start = length == 1 && starts_word_after(c);
        i += length;
    }
    out.put_host("");
    return out.host;
}

std::string dos_words_for_host(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        std::string host;
        if (!host_form(word, false, &host)) {
            // Text that stayed in the host's UTF-8 had no Shift-JIS form to take.
            const bool host_text = detect_text_encoding(word.data(), word.size()) == TEXT_UTF8;
            host = host_shell_quote(host_text ? word : sjis_to_utf8(word));
        }
        line += host;
        line += ' ';
    }
    return line;
}
