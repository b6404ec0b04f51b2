// A DOS command line on its way to the host shell: the one place where the DOS paths
// that menus, tools and batch files write become the host paths that Linux programs
// understand. Every line this system hands to /bin/sh -c goes through it (k8's batch
// runner, and the command of dos_run_command).
#pragma once

#include <string>
#include <vector>

// Takes a command line in Shift-JIS, after %NAME% expansion, and gives the text for
// /bin/sh -c in the host's UTF-8:
// - a word that is an absolute DOS path on a mapped drive (C:\TMP\$$RKAN$$.CAP,
//   D:\SUB\K8MENU.DAT, 8.3 aliases such as LONGNA~1.TXT), also glued to a redirection
//   (>C:\X.TXT, 2>>D:\LOG), becomes its host path in single quotes, so that $, blanks,
//   quotes and backslashes in it stay literal. Parts that do not exist yet keep their
//   spelling (a file about to be made); a trailing backslash keeps a trailing "/".
// - NUL as the target of a redirection (>NUL, 2>NUL, >>NUL) becomes /dev/null.
// - Everything else reaches sh as written: other words, text inside quotes, a DOS path
//   on an unmapped drive, pipes, redirections, && and the shell's own quoting.
// A word ends at a blank or at one of | < > ; & " ` (which the shell gives a meaning).
std::string dos_command_line_for_host(const std::string& sjis_line);
// The same for a line some of whose bytes are data (the values of %NAME% variables):
// data[i] set for such a byte. A blank of a value separates words as any blank does;
// every other byte of it is literal to the shell (quoted, also inside the line's own
// quotes), so that ";", "$(...)", "`", quotes and redirections in a value are text. A
// word is still a DOS path, value bytes included (%WORK%$$RKAN$$.CAP), and a ";" of a
// value ends it, so a list of folders (%PATH%) is translated folder by folder.
std::string dos_command_line_for_host(const std::string& sjis_line, const std::vector<bool>& data);

// Text in single quotes for /bin/sh: every byte stays literal.
std::string host_shell_quote(const std::string& text);

// Words for the interpreter's command line that it reads back as exactly these words:
// each in single quotes, a word that is an absolute DOS path on a mapped drive as its
// host path (quoted as above). Each word is Shift-JIS, or host text with no Shift-JIS
// form, which is kept as it is. The words are joined by blanks, and a blank ends the
// text, as DOS programs pass a command on.
std::string dos_words_for_host(const std::vector<std::string>& words);

// Runs a command line already in host form (as the two functions above give it) through
// the interpreter named by COMSPEC, as $COMSPEC -c "line" however blank the line is,
// otherwise as dos_run_command does; the same results.
int dos_run_host_line(const std::string& host_line);
