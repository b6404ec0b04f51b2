/*
 * Turns a raw batch line into what can be carried out. expand_line replaces %NAME% and marks the
 * bytes that came from values, and parse_batch_line sorts the expanded text into a verb, a word
 * and a rest. For a host command, host_command_text finds that word and rest again at the end of
 * the expanded text, so that the marks go with them to dos_command_line_for_host. Nothing is kept
 * between calls, but the expansion and the parsed line must belong together.
 */
#include "caller/batch_text.h"

#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_command_line.h"

namespace batch_text {

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string host_path_of(const std::string& dos_path) {
    char host[4096];
    if (dos_to_host_path(dos_path.c_str(), host, sizeof host) != 0) return "";
    return host;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && (is_blank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

// text and rest may be the same string, as in the IF branch of the parser: the new rest is built
// before it is assigned. word must be a different string, because it is written first. A leading
// blank gives an empty word.
void split_word(const std::string& text, std::string* word, std::string* rest) {
    size_t i = 0;
    while (i < text.size() && !is_blank(text[i])) ++i;
    *word = text.substr(0, i);
    *rest = trim(text.substr(i));
}

}  // namespace batch_text

using namespace batch_text;

namespace {

// Splits off the command word, which also ends where a redirection or a pipe begins
// ("ECHO.>X", "foo>NUL"); the rest keeps what follows as it is.
void split_command_word(const std::string& text, std::string* word, std::string* rest) {
    size_t i = 0;
    // A Shift-JIS character is stepped over as a pair, because its second byte can be 7Ch, the
    // code of "|". A lead byte that ends the text counts as one, so i stays within it.
    while (i < text.size() && !is_blank(text[i]) && text[i] != '>' && text[i] != '<' && text[i] != '|')
        i += is_sjis_lead(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    *word = text.substr(0, i);
    *rest = text.substr(i);
}

// Takes the output redirections of a built-in out of its text, as COMMAND.COM does
// wherever they stand: ">NAME", ">>NAME", "2>NAME", "2>>NAME", blanks allowed before
// the name. A redirection with no name sets bad_redirection.
void take_redirections(std::string* text, BatchLine* line) {
    std::string kept;
    const std::string& s = *text;
    size_t i = 0;
    while (i < s.size()) {
        size_t op = i;
        int stream = 1;
        // The 2 names a stream only at the start or after a blank: "A 2>X" redirects the error
        // messages and keeps "A", while "A2>X" redirects the output and keeps "A2".
        if (s[i] == '2' && i + 1 < s.size() && s[i + 1] == '>' && (i == 0 || is_blank(s[i - 1]))) {
            stream = 2;
            ++op;
        }
        if (s[op] != '>') {
            size_t n = is_sjis_lead(static_cast<uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
            kept.append(s, i, n);
            i += n;
            continue;
        }
        bool append = op + 1 < s.size() && s[op + 1] == '>';
        size_t start = op + (append ? 2 : 1);
        while (start < s.size() && is_blank(s[start])) ++start;
        size_t end = start;
        // The next operator also ends a name, so ">A>B" gives two redirections. A "<" or "|" ends
        // it too, but stays in the kept text.
        while (end < s.size() && !is_blank(s[end]) && s[end] != '>' && s[end] != '<' && s[end] != '|')
            end += is_sjis_lead(static_cast<uint8_t>(s[end])) && end + 1 < s.size() ? 2 : 1;
        if (end == start) line->bad_redirection = true;
        else line->redirections.push_back({stream, append, s.substr(start, end - start)});
        // end is past the operator even when no name followed, so the loop moves on after a bad
        // redirection.
        i = end;
    }
    *text = trim(kept);
}

}  // namespace

ExpandedLine expand_line(const std::string& line) {
    ExpandedLine out;
    auto put = [&out](const std::string& text, bool data) {
        out.text += text;
        // resize marks only the bytes just added and keeps data as long as text; host_command_text
        // uses the same offsets for both.
        out.data.resize(out.text.size(), data);
    };
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            put(std::string(1, line[i]), false);
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '%') {
            put("%", false);
            ++i;
            continue;
        }
        // Everything up to the next % is the name, blanks included: with no variable " of " set,
        // "50% of %X%" becomes "50X".
        size_t end = line.find('%', i + 1);
        if (end == std::string::npos) continue;  // a lone %: dropped, the text after it stays
        std::string name = line.substr(i + 1, end - i - 1);
        // The upper-case name wins, which is the form the parser gives the name in SET; the name
        // as written is tried only when that one is unset.
        const char* value = dos_getenv(upper_ascii(name).c_str());
        if (!value) value = dos_getenv(name.c_str());
        if (value) put(host_text_to_sjis(value), true);
        // Scanning goes on after the closing %, so a % inside a value is not expanded again.
        i = end;
    }
    return out;
}

std::string expand_variables(const std::string& line) { return expand_line(line).text; }

// The word and the arguments stand at the end of the expanded line (IF, CALL and "@"
// only take words off its front, the parser trims blanks): the arguments last, blanks
// between them and the word. A piece not found there (which the parser never gives)
// has no values marked.
HostCommandText host_command_text(const ExpandedLine& expanded, const BatchLine& line) {
    const std::string& text = expanded.text;
    size_t end = text.size();
    while (end > 0 && (is_blank(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    const size_t line_end = end;
    bool found = true;
    // The piece for the shell with its marks when it ends at end; end then moves before
    // it.
    auto for_host = [&](const std::string& piece) {
        std::vector<bool> marks;
        if (piece.size() <= end && text.compare(end - piece.size(), piece.size(), piece) == 0) {
            marks.assign(expanded.data.begin() + static_cast<long>(end - piece.size()),
                         expanded.data.begin() + static_cast<long>(end));
            end -= piece.size();
        } else {
            found = false;
        }
        return dos_command_line_for_host(piece, marks);
    };
    HostCommandText out;
    // The arguments must be matched before the word, since each match moves end towards the front.
    // With "@foo a b", "a b" is found at 5, end drops to 4 over the blank, "foo" is found at 1,
    // and the whole line is bytes 1 to 7.
    size_t first = line.rest.find_first_not_of(" \t");
    if (first != std::string::npos) {
        size_t last = line.rest.find_last_not_of(" \t\r\n");
        out.args = for_host(line.rest.substr(first, last - first + 1));
        while (end > 0 && is_blank(text[end - 1])) --end;
    }
    out.word = for_host(line.word);
    if (found) {
        std::vector<bool> marks(expanded.data.begin() + static_cast<long>(end),
                                expanded.data.begin() + static_cast<long>(line_end));
        out.line = dos_command_line_for_host(text.substr(end, line_end - end), marks);
    } else {
        // Both pieces have already been through dos_command_line_for_host, so they are only joined
        // here.
        out.line = out.word + (out.args.empty() ? "" : " " + out.args);
    }
    return out;
}

BatchLine parse_batch_line(const std::string& raw) {
    BatchLine line{BATCH_NOTHING, false, false, false, false, 0, "", "", {}};
    std::string text = trim(raw);
    // One "@" is taken off; a second would become part of the command word.
    if (!text.empty() && text[0] == '@') {
        line.quiet = true;
        text = trim(text.substr(1));
    }
    if (text.empty()) return line;
    if (text[0] == ':') {
        line.verb = BATCH_LABEL;
        line.word = trim(text.substr(1));
        return line;
    }
    std::string word, rest;
    split_command_word(text, &word, &rest);
    std::string verb = upper_ascii(word);
    line.word = word;
    line.rest = trim(rest);
    bool builtin = true;  // its redirections are the runner's to carry out
    if (word.size() == 2 && word[1] == ':' &&
        ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'))) {
        line.verb = BATCH_DRIVE;
        line.word = upper_ascii(word);
    } else if (verb == "CD" || verb == "CHDIR") {
        line.verb = BATCH_CD;
    } else if (verb.compare(0, 3, "CD\\") == 0 || verb == "CD..") {
        line.verb = BATCH_CD;  // "CD\TOOLS": DOS needs no blank before the path
        // Cut from text and not from word, so that whatever follows the word is still there:
        // "CD..>X" gives "..>X", from which the redirection is taken below.
        line.rest = trim(text.substr(2));
    } else if (verb == "SET") {
        if (line.rest.find('=') == std::string::npos) {
            line.verb = BATCH_UNKNOWN;
            // The whole command is kept as written, and builtin is cleared so that no redirection
            // is taken out of it.
            line.rest = text;
            builtin = false;
        } else {
            line.verb = BATCH_SET;
        }
    } else if (verb == "IF") {
        builtin = false;
        std::string w, r = line.rest;
        // "NOT ERRORLEVEL 2 GOTO X" loses one word at a time: NOT sets negate, then w is
        // "ERRORLEVEL", n is "2" and r is "GOTO X", which stays unparsed in rest.
        split_word(r, &w, &r);
        if (upper_ascii(w) == "NOT") {
            line.negate = true;
            split_word(r, &w, &r);
        }
        std::string n;
        split_word(r, &n, &r);
        bool digits = !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
        // At most five digits, so std::stoi gets 99999 at the highest and cannot overflow a 32-bit
        // int. An IF with no command after the number is unknown.
        if (upper_ascii(w) == "ERRORLEVEL" && digits && n.size() <= 5 && !r.empty()) {
            line.verb = BATCH_IF;
            line.level = std::stoi(n);
            line.rest = r;
        } else {
            line.verb = BATCH_UNKNOWN;
            line.rest = text;
        }
    } else if (verb == "GOTO") {
        line.verb = BATCH_GOTO;
        std::string label, ignored;
        // For a GOTO without a label rest is empty; its [0] is then a null character, and the
        // label comes out empty.
        split_word(line.rest[0] == ':' ? line.rest.substr(1) : line.rest, &label, &ignored);
        line.word = label;
        builtin = false;
    } else if (verb.compare(0, 5, "ECHO.") == 0) {
        // "ECHO." prints an empty line; "ECHO.text" the text, even ON or OFF.
        line.verb = BATCH_ECHO;
        line.dotted = true;
        line.word = word.substr(0, 4);
        // rest is still untrimmed here, so the blanks inside the text survive: "ECHO.A  B" is
        // split into "ECHO.A" and "  B" and joined to "A  B".
        line.rest = word.substr(5) + rest;
    } else if (verb == "ECHO") {
        line.verb = BATCH_ECHO;
    } else if (verb == "REM") {
        line.verb = BATCH_REM;
        builtin = false;
    } else if (verb == "DEL" || verb == "ERASE") {
        line.verb = BATCH_DEL;
    } else if (verb == "PAUSE") {
        line.verb = BATCH_PAUSE;
    } else if (verb == "CLS") {
        line.verb = BATCH_CLS;
    } else if (verb == "TYPE") {
        line.verb = BATCH_TYPE;
    } else if (verb == "CALL") {
        line.verb = BATCH_CALL;
        builtin = false;
    } else if (verb == "K8") {
        line.verb = BATCH_K8;
        builtin = false;
    } else {
        line.verb = BATCH_RUN;
        builtin = false;
    }
    if (builtin) {
        take_redirections(&line.rest, &line);
        // Looked for only now, because taking out redirections shifts the text: "SET >LOG a=1"
        // leaves "a=1", with the "=" at 1.
        size_t eq = line.rest.find('=');
        if (line.verb == BATCH_SET && eq == std::string::npos) {
            line.verb = BATCH_UNKNOWN;  // the "=" was in a redirection's name
            line.rest = text;
        } else if (line.verb == BATCH_SET) {
            // The first "=" divides name and value. The name is trimmed, but blanks after the "="
            // belong to the value: "a = 1" gives "A" and " 1".
            line.word = upper_ascii(trim(line.rest.substr(0, eq)));
            line.rest = line.rest.substr(eq + 1);
        }
    }
    return line;
}
