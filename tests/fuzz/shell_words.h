// The words /bin/sh reads from a simple command line, for the targets that check what
// the programs hand to the shell: blanks between words, single quotes, double quotes
// (where a backslash escapes only $ ` " \ and a newline), a backslash outside quotes.
// Anything else that the shell would give a meaning (operators, expansions, globbing,
// comments, an assignment) outside quotes makes the line fail, with the reason.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

struct ShellWords {
    std::vector<std::string> words;
    std::string fault;  // "" when the line is only quoted and plain words
};

inline bool is_shell_syntax(unsigned char c, bool word_start, bool first_word) {
    switch (c) {
    case '|': case '&': case ';': case '<': case '>': case '(': case ')': case '$': case '`':
    case '*': case '?': case '[': case ']': case '{': case '}': case '!': case '\n': case '\r':
        return true;
    case '~': case '#':
        return word_start;
    case '=':
        return first_word;
    default:
        return false;
    }
}

inline ShellWords split_shell_words(const std::string& line) {
    ShellWords out;
    std::string word;
    bool in_word = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t') {
            if (in_word) out.words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        if (c == '\'') {
            const size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) {
                out.fault = "unterminated single quote";
                return out;
            }
            word.append(line, i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                const char d = line[j];
                if (d == '$' || d == '`') {
                    out.fault = "an expansion inside double quotes";
                    return out;
                }
                if (d == '\\' && j + 1 < line.size()) {
                    const char e = line[j + 1];
                    if (e == '$' || e == '`' || e == '"' || e == '\\' || e == '\n') {
                        word += e;
                        ++j;
                        continue;
                    }
                }
                word += d;
            }
            if (j >= line.size()) {
                out.fault = "unterminated double quote";
                return out;
            }
            i = j;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) {
                out.fault = "a backslash at the end";
                return out;
            }
            word += line[++i];
        } else if (is_shell_syntax(c, !in_word, out.words.empty())) {
            out.fault = std::string("shell syntax '") + static_cast<char>(c) + "' outside quotes";
            return out;
        } else {
            word += static_cast<char>(c);
        }
        in_word = true;
    }
    if (in_word) out.words.push_back(word);
    return out;
}

}  // namespace fuzz
