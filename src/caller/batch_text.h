// What the text of a batch line becomes: %NAME% expanded as COMMAND.COM expands it,
// with the values marked, and the text of a host command for the shell, in which a
// value is data.
#pragma once

#include <string>

#include "caller/batch_runner.h"

// A host command's word and arguments for the shell (dos_command_line_for_host), the
// bytes of variables' values as data.
struct HostCommandText {
    std::string word, args;
};

// line was parsed from expanded (or from the command that an IF or CALL of it holds).
HostCommandText host_command_text(const ExpandedLine& expanded, const BatchLine& line);
