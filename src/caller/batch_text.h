// What the text of a batch line becomes: %NAME% expanded as COMMAND.COM expands it,
// with the values marked; the line parsed (parse_batch_line, batch_runner.h); and the
// text of a host command for the shell, in which a value is data.
#pragma once

#include <string>

#include "caller/batch_runner.h"

// Text helpers of the batch dialect, for the parser and the runner.
namespace batch_text {
std::string upper_ascii(std::string s);
// The host path of a DOS path, or "" when it has none.
std::string host_path_of(const std::string& dos_path);
bool is_blank(char c);
// Without the blanks at both ends, and a line end at its end.
std::string trim(const std::string& s);
// Splits off the first word, up to a blank; the rest trimmed.
void split_word(const std::string& text, std::string* word, std::string* rest);
}  // namespace batch_text

// A host command's word and arguments for the shell (dos_command_line_for_host), the
// bytes of variables' values as data. line is the word and the arguments made one text,
// for a word that no program found stands for: the word ends at a blank also inside a
// quote it opens, and only the whole line keeps the shell's quoting as written.
struct HostCommandText {
    std::string word, args, line;
};

// line was parsed from expanded (or from the command that an IF or CALL of it holds).
HostCommandText host_command_text(const ExpandedLine& expanded, const BatchLine& line);
