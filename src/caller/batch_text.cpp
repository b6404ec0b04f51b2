#include "caller/batch_text.h"

#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_command_line.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

ExpandedLine expand_line(const std::string& line) {
    ExpandedLine out;
    auto put = [&out](const std::string& text, bool data) {
        out.text += text;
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
        size_t end = line.find('%', i + 1);
        if (end == std::string::npos) continue;  // a lone %: dropped, the text after it stays
        std::string name = line.substr(i + 1, end - i - 1);
        const char* value = dos_getenv(upper_ascii(name).c_str());
        if (!value) value = dos_getenv(name.c_str());
        if (value) put(host_text_to_sjis(value), true);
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
    // The piece for the shell with its marks when it ends at end; end then moves before
    // it and the blanks in front of it.
    auto for_host = [&](const std::string& piece) {
        std::vector<bool> marks;
        if (piece.size() <= end && text.compare(end - piece.size(), piece.size(), piece) == 0) {
            marks.assign(expanded.data.begin() + static_cast<long>(end - piece.size()),
                         expanded.data.begin() + static_cast<long>(end));
            end -= piece.size();
            while (end > 0 && is_blank(text[end - 1])) --end;
        }
        return dos_command_line_for_host(piece, marks);
    };
    HostCommandText out;
    size_t first = line.rest.find_first_not_of(" \t");
    if (first != std::string::npos) {
        size_t last = line.rest.find_last_not_of(" \t\r\n");
        out.args = for_host(line.rest.substr(first, last - first + 1));
    }
    out.word = for_host(line.word);
    return out;
}
