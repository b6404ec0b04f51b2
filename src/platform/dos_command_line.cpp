#include "platform/dos_command_line.h"

#include <climits>
#include <cstring>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/text_encoding.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_word(char c) { return is_blank(c) || (c != '\0' && std::strchr("|<>;&\"`", c) != nullptr); }

// After these the shell starts a new word (and a command may follow).
bool starts_word_after(char c) { return is_blank(c) || c == '|' || c == ';' || c == '&' || c == '('; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes of the character at i: two for a Shift-JIS lead byte with its second byte.
size_t char_length(const std::string& s, size_t i) {
    return is_sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The length of the word at i, up to the character that ends it.
size_t word_length(const std::string& s, size_t i) {
    size_t j = i;
    while (j < s.size() && !ends_word(s[j])) j += char_length(s, j);
    return j - i;
}

// A word "X:\..." on a mapped drive.
bool is_absolute_dos_path(const std::string& word) {
    if (word.size() < 3 || !is_letter(word[0]) || word[1] != ':' || word[2] != '\\') return false;
    return dos_drive_mapped((word[0] & ~0x20) - 'A') != 0;
}

bool ends_with_separator(const std::string& word) {
    bool last = false;
    for (size_t i = 0; i < word.size(); i += char_length(word, i)) last = word[i] == '\\';
    return last;
}

bool is_nul_device(const std::string& word) {
    if (word.size() != 3 && !(word.size() == 4 && word[3] == ':')) return false;
    return (word[0] & ~0x20) == 'N' && (word[1] & ~0x20) == 'U' && (word[2] & ~0x20) == 'L';
}

// The length of a redirection operator at i (">", ">>", "<", ">|", and at the start of a
// word "2>" and the like); 0 for none. An operator followed by "&" is the shell's
// copying of a descriptor ("2>&1"), left alone.
size_t redirection_length(const std::string& s, size_t i, bool word_start) {
    size_t j = i;
    if (word_start && j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j >= s.size() || (s[j] != '>' && s[j] != '<')) return 0;
    ++j;
    if (s[j - 1] == '>' && j < s.size() && (s[j] == '>' || s[j] == '|')) ++j;
    if (j < s.size() && s[j] == '&') return 0;
    return j - i;
}

// Quoted text as written: up to the closing quote, or the end.
size_t quoted_length(const std::string& s, size_t i) {
    char quote = s[i];
    size_t j = i + 1;
    while (j < s.size() && s[j] != quote) {
        if (quote == '"' && s[j] == '\\' && j + 1 < s.size()) ++j;
        j += char_length(s, j);
    }
    return (j < s.size() ? j + 1 : j) - i;
}

struct Output {
    std::string host;     // the text for sh so far, UTF-8
    std::string written;  // Shift-JIS text as written, not yet converted
    void keep(const std::string& s, size_t from, size_t count) { written.append(s, from, count); }
    void put_host(const std::string& text) {
        host += sjis_to_utf8(written);
        written.clear();
        host += text;
    }
};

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

std::string dos_command_line_for_host(const std::string& s) {
    Output out;
    bool word_start = true;
    size_t i = 0;
    while (i < s.size()) {
        size_t op = redirection_length(s, i, word_start);
        if (word_start || op > 0) {
            bool after_redirection = false;
            if (op > 0) {
                size_t target = i + op;
                while (target < s.size() && is_blank(s[target])) ++target;
                out.keep(s, i, target - i);
                i = target;
                after_redirection = true;
            }
            size_t length = word_length(s, i);
            std::string host;
            if (length > 0 && host_form(s.substr(i, length), after_redirection, &host)) {
                out.put_host(host);
                i += length;
                word_start = false;
                continue;
            }
            if (i >= s.size()) break;
        }
        char c = s[i];
        size_t length = 1;
        if (c == '\'' || c == '"') length = quoted_length(s, i);
        else if (c == '\\' && i + 1 < s.size() && !is_sjis_lead(static_cast<uint8_t>(s[i + 1]))) length = 2;
        else length = char_length(s, i);
        out.keep(s, i, length);
        word_start = length == 1 && starts_word_after(c);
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
