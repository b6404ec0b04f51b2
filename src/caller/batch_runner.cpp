#include "caller/batch_runner.h"

#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/machine.h"

namespace {

constexpr int MAX_NESTED_BATCHES = 32;

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) ++a;
    while (b > a && (is_blank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

// Splits off the first word, up to a blank.
void split_word(const std::string& text, std::string* word, std::string* rest) {
    size_t i = 0;
    while (i < text.size() && !is_blank(text[i])) ++i;
    *word = text.substr(0, i);
    *rest = trim(text.substr(i));
}

// Takes every ">NUL" (any case, blanks allowed after ">") out of the line.
bool take_nul_redirection(std::string* text) {
    bool found = false;
    std::string upper = upper_ascii(*text);
    for (size_t pos = upper.find('>'); pos != std::string::npos; pos = upper.find('>', pos)) {
        size_t n = pos + 1;
        while (n < upper.size() && is_blank(upper[n])) ++n;
        if (upper.compare(n, 3, "NUL") == 0 && (n + 3 == upper.size() || is_blank(upper[n + 3]))) {
            text->erase(pos, n + 3 - pos);
            upper.erase(pos, n + 3 - pos);
            found = true;
        } else {
            ++pos;
        }
    }
    if (found) *text = trim(*text);
    return found;
}

std::string current_dos_dir() {
    char cwd[DOS_MAX_PATH];
    int drive = dos_get_drive();
    std::string dir(1, static_cast<char>('A' + drive));
    dir += ":\\";
    if (dos_get_cwd(0, cwd, sizeof cwd) == 0) dir += cwd;
    return dir;
}

// Keeps the host's working directory on the DOS current directory, so that commands
// and the menu program started later begin there.
void sync_host_dir() {
    char host[4096];
    if (dos_to_host_path(current_dos_dir().c_str(), host, sizeof host) == 0) host_chdir(host);
}

std::string host_path_of(const std::string& dos_path) {
    char host[4096];
    if (dos_to_host_path(dos_path.c_str(), host, sizeof host) != 0) return "";
    return host;
}

bool dos_file_exists(const std::string& dos_path) {
    std::string host = host_path_of(dos_path);
    return !host.empty() && host_file_exists(host);
}

bool has_extension(const std::string& word) {
    size_t slash = word.find_last_of("\\:");
    size_t dot = word.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool ends_with_bat(const std::string& word) {
    return word.size() >= 4 && upper_ascii(word.substr(word.size() - 4)) == ".BAT";
}

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

void say(const std::string& sjis_text) {
    console_write(sjis_text.data(), sjis_text.size());
    console_write("\n", 1);
    console_flush();
}

std::vector<std::string> read_lines(const std::string& dos_path, bool* ok) {
    std::vector<std::string> lines;
    DosFile* f = dos_open(dos_path.c_str(), DOS_OPEN_READ);
    *ok = f != nullptr;
    if (!f) return lines;
    char buf[1024];
    std::string pending;
    while (dos_read_line(f, buf, sizeof buf)) {
        pending += buf;
        if (!pending.empty() && pending.back() == '\n') {
            pending.pop_back();
            lines.push_back(pending);
            pending.clear();
        }
    }
    if (!pending.empty()) lines.push_back(pending);
    dos_close(f);
    return lines;
}

// Lists the list file of the finder with the user's pager, for a host without CAP.
void show_list_file(const std::string& args) {
    std::string word, rest = args;
    std::string file;
    while (!rest.empty()) {
        split_word(rest, &word, &rest);
        if (!word.empty() && word[0] != '-' && word[0] != '/') file = word;
    }
    bool ok = false;
    std::vector<std::string> lines = read_lines(file, &ok);
    if (!ok) {
        say("CAP: cannot open " + file);
        return;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    host_show_with_pager(host_locale_is_utf8() ? sjis_to_utf8(text) : text);
}

struct Runner {
    BatchRun* run;
    int depth;
};

BatchOutcome run_file(Runner* runner, const std::string& dos_path);

// Carries out one parsed line. Returns true when the batch file ends here; *outcome
// then says how. *next is the index of the next line (GOTO changes it).
bool execute(Runner* runner, const BatchLine& line, const std::vector<std::string>& lines,
             size_t* next, BatchOutcome* outcome) {
    BatchRun* run = runner->run;
    switch (line.verb) {
    case BATCH_NOTHING:
    case BATCH_LABEL:
    case BATCH_REM:
        return false;
    case BATCH_DRIVE: {
        int drive = line.word[0] - 'A';
        if (!dos_drive_mapped(drive)) {
            say("Invalid drive");
            return false;
        }
        dos_set_drive(drive);
        sync_host_dir();
        return false;
    }
    case BATCH_CD:
        if (line.rest.empty()) {
            say(current_dos_dir());
        } else if (dos_chdir(line.rest.c_str()) != 0) {
            say("Invalid directory");
        }
        sync_host_dir();
        return false;
    case BATCH_SET:
        host_setenv(line.word.c_str(), line.rest.c_str());
        return false;
    case BATCH_IF: {
        bool holds = run->errorlevel >= line.level;
        if (line.negate) holds = !holds;
        if (!holds) return false;
        return execute(runner, parse_batch_line(line.rest), lines, next, outcome);
    }
    case BATCH_GOTO: {
        std::string target = upper_ascii(line.word);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string t = trim(lines[i]);
            if (t.size() > 1 && t[0] == ':') {
                std::string label, ignored;
                split_word(t.substr(1), &label, &ignored);
                if (upper_ascii(label) == target) {
                    *next = i + 1;
                    return false;
                }
            }
        }
        say("Label not found");
        *outcome = BATCH_ENDED;
        return true;
    }
    case BATCH_ECHO: {
        std::string arg = upper_ascii(line.rest);
        if (arg == "OFF") run->echo = false;
        else if (arg == "ON") run->echo = true;
        else if (line.rest.empty()) say(run->echo ? "ECHO is on" : "ECHO is off");
        else say(line.rest);
        return false;
    }
    case BATCH_DEL: {
        if (dos_delete(line.rest.c_str()) != 0) say("File not found");
        return false;
    }
    case BATCH_K8:
        *outcome = BATCH_START_MENU;
        return true;
    case BATCH_UNKNOWN:
        host_error("k8: this batch line is not understood and was skipped: " + sjis_to_utf8(line.rest));
        return false;
    case BATCH_RUN:
        break;
    }

    // A batch file, named with or without .BAT, takes over the rest of the run.
    std::string bat = ends_with_bat(line.word) ? line.word : (has_extension(line.word) ? "" : line.word + ".BAT");
    if (!bat.empty() && dos_file_exists(bat)) {
        if (runner->depth >= MAX_NESTED_BATCHES) {
            host_error("k8: batch files call each other too deeply; stopped");
            *outcome = BATCH_ENDED;
            return true;
        }
        *outcome = run_file(runner, bat);
        return true;
    }
    std::string program;
    if (line.word.find_first_of("\\:") != std::string::npos) {
        program = host_path_of(line.word);
    } else if (upper_ascii(line.word) == "CAP" && host_find_program("CAP").empty()) {
        show_list_file(line.rest);
        run->errorlevel = 0;
        return false;
    } else {
        program = host_find_program(sjis_to_utf8(line.word));
    }
    // The line is Shift-JIS; the host's names and commands are UTF-8. A word found
    // nowhere goes to sh as written: a built-in, an expansion such as ${EDITOR}, or a
    // command sh reports as missing.
    std::string command = program.empty() ? sjis_to_utf8(line.word) : shell_quote(program);
    if (!line.rest.empty()) command += " " + sjis_to_utf8(line.rest);
    run->errorlevel = host_run_shell(command, line.to_nul);
    return false;
}

// The batch files this system writes have fixed names in a work directory that may be
// shared with other users: one of them that another user owns or can write may have
// been planted there and is not run.
bool refused_as_planted(const std::string& dos_path) {
    std::string host = host_path_of(dos_path);
    std::string name = upper_ascii(host.substr(host.rfind('/') + 1));
    if (name != "K8TEMP.BAT" && name != "$$RKAN$$.BAT") return false;
    std::string why;
    if (host_file_is_private(host, &why)) return false;
    host_error("k8: refusing to run " + host + ": " + why);
    return true;
}

BatchOutcome run_file(Runner* runner, const std::string& dos_path) {
    if (refused_as_planted(dos_path)) return BATCH_REFUSED;
    bool ok = false;
    std::vector<std::string> lines = read_lines(dos_path, &ok);
    if (!ok) {
        say("Batch file missing");
        return BATCH_ENDED;
    }
    ++runner->depth;
    BatchOutcome outcome = BATCH_ENDED;
    size_t pc = 0;
    while (pc < lines.size()) {
        std::string text = expand_variables(lines[pc]);
        ++pc;
        BatchLine line = parse_batch_line(text);
        if (runner->run->echo && !line.quiet && line.verb != BATCH_NOTHING && line.verb != BATCH_LABEL)
            say(current_dos_dir() + ">" + trim(text));
        if (execute(runner, line, lines, &pc, &outcome)) break;
    }
    --runner->depth;
    return outcome;
}

}  // namespace

std::string expand_variables(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            out += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = line.find('%', i + 1);
        if (end == std::string::npos) {
            out += line.substr(i);
            break;
        }
        std::string name = line.substr(i + 1, end - i - 1);
        const char* value = dos_getenv(upper_ascii(name).c_str());
        if (!value) value = dos_getenv(name.c_str());
        if (value) out += value;
        i = end;
    }
    return out;
}

BatchLine parse_batch_line(const std::string& raw) {
    BatchLine line{BATCH_NOTHING, false, false, false, 0, "", ""};
    std::string text = trim(raw);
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
    line.to_nul = take_nul_redirection(&text);
    std::string word, rest;
    split_word(text, &word, &rest);
    std::string verb = upper_ascii(word);
    line.word = word;
    line.rest = rest;
    if (word.size() == 2 && word[1] == ':' && rest.empty() &&
        ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'))) {
        line.verb = BATCH_DRIVE;
        line.word = upper_ascii(word);
    } else if (verb == "CD" || verb == "CHDIR") {
        line.verb = BATCH_CD;
    } else if (verb.compare(0, 3, "CD\\") == 0 || verb == "CD..") {
        line.verb = BATCH_CD;  // "CD\TOOLS": DOS needs no blank before the path
        line.rest = trim(text.substr(2));
    } else if (verb == "SET") {
        size_t eq = rest.find('=');
        if (eq == std::string::npos) {
            line.verb = BATCH_UNKNOWN;
            line.rest = text;
        } else {
            line.verb = BATCH_SET;
            line.word = upper_ascii(trim(rest.substr(0, eq)));
            line.rest = rest.substr(eq + 1);
        }
    } else if (verb == "IF") {
        std::string w, r = rest;
        split_word(r, &w, &r);
        if (upper_ascii(w) == "NOT") {
            line.negate = true;
            split_word(r, &w, &r);
        }
        std::string n;
        split_word(r, &n, &r);
        bool digits = !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
        if (upper_ascii(w) == "ERRORLEVEL" && digits && n.size() <= 5 && !r.empty()) {
            line.verb = BATCH_IF;
            line.level = std::stoi(n);
            line.rest = r;
            if (line.to_nul) line.rest += " >NUL";
        } else {
            line.verb = BATCH_UNKNOWN;
            line.rest = text;
        }
    } else if (verb == "GOTO") {
        line.verb = BATCH_GOTO;
        std::string label, ignored;
        split_word(rest[0] == ':' ? rest.substr(1) : rest, &label, &ignored);
        line.word = label;
    } else if (verb == "ECHO" || verb == "ECHO.") {
        line.verb = BATCH_ECHO;
    } else if (verb == "REM") {
        line.verb = BATCH_REM;
    } else if (verb == "DEL" || verb == "ERASE") {
        line.verb = BATCH_DEL;
    } else if (verb == "K8") {
        line.verb = BATCH_K8;
    } else {
        line.verb = BATCH_RUN;
    }
    return line;
}

BatchOutcome run_batch_file(const std::string& dos_path, BatchRun* run) {
    Runner runner{run, 0};
    sync_host_dir();
    return run_file(&runner, dos_path);
}
