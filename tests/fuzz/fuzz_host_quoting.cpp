// A batch line with %V1%..%V3% in it, expanded, parsed and made the text of a host
// command as the batch runner makes it. The line's own text is plain words, blanks,
// quotes, backslashes and DOS paths; the values are any bytes (Shift-JIS in form). The
// command must read back, with the shell's word rules, as exactly the words the line
// means: a value's bytes are text (its blanks outside quotes part words), never shell
// syntax, and a DOS path word on a mapped drive is its host path.
//
// Input: the line's bytes ("%1".."%3" stand for %V1%..%V3%; bytes outside the plain
// alphabet pick a piece from PIECES), then NUL-separated values of V1, V2, V3.
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "caller/batch_runner.h"
#include "caller/batch_text.h"
#include "fuzz_support.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_command_line.h"
#include "shell_words.h"

namespace {

const char* const PIECES[] = {" ",     "\\",   "'",    "\"",   "D:\\", "C:\\", "SUB\\", "\x95\x5C" /* 表 */,
                              "%V1%",  "%V2%", "%V3%", "%%",   "\t",   "d:\\SUB\\K8TEMP.BAT", "D:\\LONGFI~1.TXT"};

bool plain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '\\' || c == '\'' || c == '"';
}

// Bytes as Shift-JIS in form: a lead byte always has a second byte (forced into the
// second bytes' range); a lead byte at the end is dropped.
std::string well_formed(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(raw[i]);
        if (!is_sjis_lead(b)) {
            out += static_cast<char>(b);
            continue;
        }
        if (i + 1 >= raw.size()) break;
        uint8_t t = static_cast<uint8_t>(0x40 + static_cast<uint8_t>(raw[++i]) % 0xBC);
        if (t >= 0x7F) ++t;
        out += static_cast<char>(b);
        out += static_cast<char>(t);
    }
    return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The expected words of the marked text, or false when the line's own quoting is left
// open (the shell would refuse it, and so the check has nothing to compare).
struct Expect {
    const std::string& s;
    const std::vector<bool>& marks;
    std::vector<std::string> words;
    std::string word, pending;  // pending: Shift-JIS not yet converted
    bool in_word = false;

    bool data(size_t i) const { return marks[i]; }
    size_t char_length(size_t i) const {
        return is_sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
    }
    void flush() {
        word += sjis_to_utf8(pending);
        pending.clear();
    }
    void literal(size_t i, size_t n) {
        pending.append(s, i, n);
        in_word = true;
    }
    void end_word() {
        flush();
        if (in_word) words.push_back(word);
        word.clear();
        in_word = false;
    }
    // A DOS path may start at i: its host path when the piece up to the end of the word
    // (a blank, a quote, a value's ";") is one; the piece's length, else 0.
    size_t path_piece(size_t i) {
        size_t j = i;
        while (j < s.size() && !blank(s[j]) && !(s[j] == '"' && !data(j)) && !(s[j] == ';' && data(j)))
            j += char_length(j);
        const std::string piece = s.substr(i, j - i);
        if (piece.size() < 3 || piece[1] != ':' || piece[2] != '\\') return 0;
        const char letter = static_cast<char>(piece[0] & ~0x20);
        if (letter < 'A' || letter > 'Z' || !dos_drive_mapped(letter - 'A')) return 0;
        char host[PATH_MAX];
        if (dos_to_host_path(piece.c_str(), host, sizeof host) != 0) return 0;
        std::string path = host;
        bool trailing = false;
        for (size_t k = 0; k < piece.size(); k += is_sjis_lead(static_cast<uint8_t>(piece[k])) && k + 1 < piece.size() ? 2 : 1)
            trailing = piece[k] == '\\';
        if (trailing && path.back() != '/') path += '/';
        flush();
        word += path;
        in_word = true;
        return j - i;
    }

    bool run() {
        enum { NONE, SINGLE, DOUBLE } state = NONE;
        bool path_start = true;
        for (size_t i = 0; i < s.size();) {
            if (state == NONE && path_start) {
                path_start = false;
                if (size_t n = path_piece(i)) {
                    i += n;
                    continue;
                }
            }
            const char c = s[i];
            const size_t n = char_length(i);
            if (state == SINGLE) {
                if (c == '\'' && !data(i)) state = NONE;
                else literal(i, n);
                i += n;
                continue;
            }
            if (state == DOUBLE) {
                if (c == '"' && !data(i)) {
                    state = NONE;
                } else if (c == '\\' && !data(i)) {
                    if (i + 1 >= s.size()) return false;
                    const char e = s[i + 1];
                    if (data(i + 1)) {
                        literal(i, 1);
                    } else if (e == '$' || e == '`' || e == '"' || e == '\\') {
                        literal(i + 1, 1);
                        i += 2;
                        continue;
                    } else {
                        literal(i, 1 + char_length(i + 1));
                        i += 1 + char_length(i + 1);
                        continue;
                    }
                } else {
                    literal(i, n);
                }
                i += n;
                continue;
            }
            if (blank(c)) {
                end_word();
                path_start = true;
            } else if (data(i)) {
                literal(i, n);
                path_start = c == ';';
            } else if (c == '\'' || c == '"') {
                state = c == '\'' ? SINGLE : DOUBLE;
                in_word = true;
            } else if (c == '\\') {
                if (i + 1 >= s.size()) return false;
                if (data(i + 1)) {
                    literal(i, 1);
                } else {
                    literal(i + 1, char_length(i + 1));
                    i += 1 + char_length(i + 1);
                    continue;
                }
            } else {
                literal(i, n);
            }
            i += n;
        }
        if (state != NONE) return false;
        end_word();
        return true;
    }
};

[[noreturn]] void fail(const char* what, const std::string& command) {
    std::fprintf(stderr, "%s\ncommand: [%s]\n", what, command.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    const std::string root = fuzz::temp_dir();
    mkdir((root + "/SUB").c_str(), 0755);
    fuzz::write_file(root + "/long file name.txt", nullptr, 0);
    fuzz::write_file(root + "/it's $HOME.txt", nullptr, 0);
    fuzz::start_dos(root);
    using namespace std::string_literals;
    fuzz::write_seeds({
        "RUN %1 \"a %2 b\" '%3'\0x; rm -rf /\0$(id) `id`\0it's"s,
        "%1\\$$RKAN$$.CAP\0D:\\SUB"s,
        "RUN -p %1\0D:\\SUB;C:\\;x;D:\\LONGFI~1.TXT"s,
        "RUN \\%1 \"\\%2\" %1\\\0a b\0\"'\\"s,
        "RUN D:\\it's\0"s,
        "RUN \x95\x5C%1\0\x81\x5C|&"s,
        "%1 ok\0~ #\0="s,
        "RUN\"x %1\"\0$(>pwn)"s,
        "RUN'x %1 y'\0; touch pwn; "s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const uint8_t* end = data + size;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    std::string line;
    for (const uint8_t* p = data; p < (nul ? nul : end); ++p) {
        if (*p == '%' && p + 1 < (nul ? nul : end) && p[1] >= '1' && p[1] <= '3') {
            line += "%V" + std::string(1, static_cast<char>(p[1])) + "%";
            ++p;
        } else if (plain(*p)) {
            line += static_cast<char>(*p);
        } else {
            line += PIECES[*p % (sizeof PIECES / sizeof PIECES[0])];
        }
    }
    const char* names[] = {"V1", "V2", "V3"};
    const uint8_t* at = nul ? nul + 1 : end;
    for (const char* name : names) {
        if (at >= end) {
            unsetenv(name);
            continue;
        }
        const uint8_t* stop = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
        if (!stop) stop = end;
        setenv(name, well_formed(std::string(at, stop)).c_str(), 1);
        at = stop + (stop < end);
    }

    const ExpandedLine expanded = expand_line(line);
    if (expanded.data.size() != expanded.text.size()) std::abort();
    const BatchLine parsed = parse_batch_line(expanded.text);
    if (parsed.verb != BATCH_RUN) return 0;
    const HostCommandText text = host_command_text(expanded, parsed);
    const std::string& command = text.line;

    // The text the runner parsed: the line without its blanks at both ends.
    size_t first = 0, last = expanded.text.size();
    while (first < last && blank(expanded.text[first])) ++first;
    while (last > first && (blank(expanded.text[last - 1]) || expanded.text[last - 1] == '\r' ||
                            expanded.text[last - 1] == '\n'))
        --last;
    const std::string s = expanded.text.substr(first, last - first);
    if (s.empty() || s[0] == '@') return 0;
    const std::vector<bool> marks(expanded.data.begin() + static_cast<long>(first),
                                  expanded.data.begin() + static_cast<long>(last));
    Expect expect{s, marks, {}, "", "", false};
    if (!expect.run()) return 0;

    const fuzz::ShellWords got = fuzz::split_shell_words(command);
    if (!got.fault.empty()) fail(got.fault.c_str(), command);
    if (got.words != expect.words) {
        std::fprintf(stderr, "expected %zu words, got %zu\n", expect.words.size(), got.words.size());
        for (const std::string& w : expect.words) std::fprintf(stderr, "  want [%s]\n", w.c_str());
        for (const std::string& w : got.words) std::fprintf(stderr, "  got  [%s]\n", w.c_str());
        fail("the words differ", command);
    }
    return 0;
}
