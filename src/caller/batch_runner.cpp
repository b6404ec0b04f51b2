#include "caller/batch_runner.h"
#include "caller/batch_output.h"
#include "caller/batch_text.h"
#include "caller/command_search.h"
#include "caller/finder_list.h"

#include <csignal>
#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/dos_command_line.h"
#include "platform/host_batch_io.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/machine.h"
#include "platform/text_encoding.h"

using namespace batch_text;

namespace {

constexpr int MAX_NESTED_BATCHES = 32;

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

// Lines of a batch file's bytes read in text mode: CR LF or LF ends a line, 1Ah ends the
// file, and a NUL byte ends its line: the rest of that line is dropped, never joined to
// the next one.
std::vector<std::string> split_batch_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool dropping = false;
    bool open_line = false;
    for (char c : bytes) {
        if (c == '\x1a') break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
            dropping = open_line = false;
            continue;
        }
        open_line = true;
        if (c == '\0') dropping = true;
        if (!dropping) line += c;
    }
    if (open_line) lines.push_back(line);
    return lines;
}

// The text TYPE shows: the file's bytes up to 1Ah, in Shift-JIS. false when it cannot
// be read.
bool read_text_to_type(const std::string& dos_path, std::string* text) {
    std::string host = host_path_of(dos_path);
    std::string why;
    if (host.empty() || host_read_whole_file(host, false, text, &why) != HOST_READ_DONE) return false;
    size_t end = text->find('\x1a');
    if (end != std::string::npos) text->resize(end);
    *text = text_to_sjis(*text, nullptr);  // a UTF-8 file is shown as what it says
    return true;
}

// The finder's line, "ROKAN [options] command [arguments]": its words go to rokan as
// they are, with no shell in between. The command and arguments typed at the finder's
// prompt come back in the line of $$RKAN$$.BAT, and the shell reads them there, once;
// a shell in front of rokan as well would evaluate them twice. The options and the
// command are words; the arguments go on as one piece, as typed (blanks inside quotes
// stay as they are). rokan is a DOS program of this system, so its DOS paths stay DOS
// paths.
int run_finder_line(const std::string& program, const std::string& args) {
    std::vector<std::string> words{program};
    std::string word, rest = trim(args);
    bool command_taken = false;
    while (!rest.empty() && !command_taken) {
        split_word(rest, &word, &rest);
        command_taken = word[0] != '-';
        words.push_back(sjis_to_utf8(word));
    }
    if (!rest.empty()) words.push_back(sjis_to_utf8(rest));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return host_run_program(program.c_str(), argv.data());
}

struct Runner {
    BatchRun* run;
    int depth;
    ExpandedLine current;  // the line being carried out, as expanded
};

// One line naming the file that was not trusted and why (host_trust.h).
void report_refusal(const std::string& host, const std::string& why) {
    host_error("k8: refusing to run " + host + ": " + why);
}

BatchOutcome run_file(Runner* runner, const std::string& host, bool* refused);

// A batch file started from a batch file: the depth is checked first. *refused when it
// was not trusted: it did not run, and the batch goes on as for a missing command.
BatchOutcome run_nested(Runner* runner, const std::string& host, bool* refused) {
    *refused = false;
    if (runner->depth >= MAX_NESTED_BATCHES) {
        host_error("k8: batch files call each other too deeply; stopped");
        return BATCH_ENDED;
    }
    BatchOutcome outcome = run_file(runner, host, refused);
    if (*refused) {
        runner->run->errorlevel = 1;
        runner->run->failed = true;
    }
    return outcome;
}

// The program a command word names, without its folder and a .COM or .EXE: SORAGO for
// "sorago", "C:\BIN\SORAGO.EXE" and "/usr/bin/sorago".
std::string program_name(const std::string& word) {
    std::string name = upper_ascii(word.substr(word.find_last_of("\\/:") + 1));
    for (const char* extension : {".COM", ".EXE"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0) name.resize(name.size() - 4);
    return name;
}

// Whether a command's exit code tells of a failure it printed. sorago answers with its
// code: 0 the condition did not hold, 5 it held and the command ran; only its usage or
// parameter error (3), or a sorago that could not run, is a failure. A command stopped
// from the keyboard (CTRL+C, CTRL+BACKSLASH) was stopped by choice.
bool exit_code_is_failure(const std::string& word, int code) {
    if (code == 0 || code == 128 + SIGINT || code == 128 + SIGQUIT) return false;
    return !(program_name(word) == "SORAGO" && code == 5);
}

// A host command: the program that command search found, DOS path words made host
// paths, the rest as written for /bin/sh.
void run_host_command(Runner* runner, const BatchLine& line, const FoundCommand& found) {
    BatchRun* run = runner->run;
    std::string program = found.kind == FOUND_PROGRAM ? found.host : "";
    if (upper_ascii(line.word) == "ROKAN") {
        // A finder that could not start, or that a signal stopped (CTRL+C), has found
        // nothing: it gets the errorlevel of the finder's own failure, so that the
        // finder batch does not go on to an old $$RKAN$$.BAT (127 or 130 would read as
        // "run the match", which is 77 or more).
        int status = program.empty() ? 127 : run_finder_line(program, line.rest);
        if (status < 0 || status == 127) say("Bad command or file name");
        run->errorlevel = status < 0 || status >= 127 ? 1 : status;
        run->failed |= run->errorlevel == 1;  // 77 and 55 are its answers, 1 nothing found
        return;
    }
    // A word found nowhere goes to sh as written: a built-in, an expansion such as
    // ${EDITOR}, or a command sh reports as missing.
    HostCommandText text = host_command_text(runner->current, line);
    std::string command = text.line;
    if (!program.empty()) command = host_shell_quote(program) + (text.args.empty() ? "" : " " + text.args);
    run->errorlevel = host_run_shell(command, false);
    run->failed |= exit_code_is_failure(line.word, run->errorlevel);
}

bool execute(Runner* runner, const BatchLine& line, const std::vector<std::string>& lines, size_t* next,
             BatchOutcome* outcome);

// A command line: a batch file, named with or without .BAT, takes over the rest of the
// run; anything else runs and the batch goes on.
bool execute_command(Runner* runner, const BatchLine& line, BatchOutcome* outcome) {
    FoundCommand found = find_command(line.word);
    if (found.kind == FOUND_REFUSED) {
        report_refusal(found.host, found.why);
        runner->run->errorlevel = 1;
        runner->run->failed = true;
        return false;
    }
    if (found.kind == FOUND_BATCH) {
        bool refused;
        *outcome = run_nested(runner, found.host, &refused);
        return !refused;
    }
    if (upper_ascii(line.word) == "CAP") {
        std::string list, why = finder_list_fault(line.rest, &list);
        if (!why.empty()) {
            host_error("k8: not showing " + list + ": " + why);
            runner->run->errorlevel = 1;
            runner->run->failed = true;
            return false;
        }
        if (found.kind == FOUND_NONE) {
            show_finder_list(line.rest);
            runner->run->errorlevel = 0;
            return false;
        }
    }
    run_host_command(runner, line, found);
    return false;
}

// CALL: a batch file runs and control comes back; anything else runs as its own line.
bool execute_call(Runner* runner, const BatchLine& called, const std::vector<std::string>& lines, size_t* next,
                  BatchOutcome* outcome) {
    if (called.verb != BATCH_RUN) return execute(runner, called, lines, next, outcome);
    FoundCommand found = find_command(called.word);
    if (found.kind == FOUND_NONE) {
        say("Bad command or file name");
        runner->run->failed = true;
        return false;
    }
    if (found.kind == FOUND_REFUSED) {
        report_refusal(found.host, found.why);
        runner->run->errorlevel = 1;
        runner->run->failed = true;
        return false;
    }
    if (found.kind == FOUND_PROGRAM) {
        run_host_command(runner, called, found);
        return false;
    }
    bool refused;
    BatchOutcome called_outcome = run_nested(runner, found.host, &refused);
    if (refused || called_outcome == BATCH_ENDED) return false;
    *outcome = called_outcome;
    return true;
}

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
    case BATCH_K8:
        *outcome = BATCH_START_MENU;
        return true;
    case BATCH_UNKNOWN:
        host_error("k8: this batch line is not understood and was skipped: " + sjis_to_utf8(line.rest));
        return false;
    case BATCH_CALL:
        return execute_call(runner, parse_batch_line(line.rest), lines, next, outcome);
    case BATCH_RUN:
        return execute_command(runner, line, outcome);
    default:
        break;
    }

    // The built-ins that write: their redirections are opened first.
    LineOutput output;
    if (!open_line_output(line, &output)) return false;
    switch (line.verb) {
    case BATCH_DRIVE: {
        int drive = line.word[0] - 'A';
        if (!dos_drive_mapped(drive)) {
            put_text(output.err, "Invalid drive\n");
        } else {
            dos_set_drive(drive);
            sync_host_dir();
        }
        break;
    }
    case BATCH_CD:
        if (line.rest.empty()) {
            put_text(output.out, current_dos_dir() + "\n");
        } else if (dos_chdir(line.rest.c_str()) != 0) {
            put_text(output.err, "Invalid directory\n");
        }
        sync_host_dir();
        break;
    case BATCH_SET:
        host_setenv(line.word.c_str(), line.rest.c_str());
        break;
    case BATCH_ECHO: {
        std::string arg = upper_ascii(line.rest);
        if (line.dotted) put_text(output.out, line.rest + "\n");
        else if (arg == "OFF") run->echo = false;
        else if (arg == "ON") run->echo = true;
        else if (line.rest.empty()) put_text(output.out, run->echo ? "ECHO is on\n" : "ECHO is off\n");
        else put_text(output.out, line.rest + "\n");
        break;
    }
    case BATCH_DEL:
        if (dos_delete(line.rest.c_str()) != 0) put_text(output.err, "File not found\n");
        break;
    case BATCH_PAUSE:
        put_text(output.out, "Press any key to continue . . .");
        host_wait_for_key();
        put_text(output.out, "\n");
        runner->run->failed = false;  // what came before has been read
        break;
    case BATCH_CLS:
        // Only a screen is cleared: a pipe or file gets nothing.
        if (output.out.fd < 0 && host_console_is_terminal()) put_bytes(output.out, "\033[H\033[2J");
        break;
    case BATCH_TYPE: {
        std::string name, ignored, text;
        split_word(line.rest, &name, &ignored);
        if (name.empty()) put_text(output.err, "Required parameter missing\n");
        else if (!read_text_to_type(name, &text)) put_text(output.err, "File not found\n");
        else put_bytes(output.out, text);
        break;
    }
    default:
        break;
    }
    close_line_output(&output);
    return false;
}

// Every batch file is read once, whole, from the descriptor its trust was judged on.
BatchOutcome run_file(Runner* runner, const std::string& host, bool* refused) {
    std::string bytes, why;
    *refused = false;
    HostReadOutcome read = host.empty() ? HOST_READ_MISSING : host_read_whole_file(host, true, &bytes, &why);
    if (read == HOST_READ_REFUSED) {
        report_refusal(host, why);
        *refused = true;
        return BATCH_ENDED;
    }
    if (read == HOST_READ_MISSING) {
        say("Batch file missing");
        return BATCH_ENDED;
    }
    std::vector<std::string> lines = split_batch_lines(bytes);
    ++runner->depth;
    BatchOutcome outcome = BATCH_ENDED;
    size_t pc = 0;
    while (pc < lines.size()) {
        runner->current = expand_line(lines[pc]);
        const std::string text = runner->current.text;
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

BatchOutcome run_batch_file(const std::string& dos_path, BatchRun* run) {
    Runner runner{run, 0, {}};
    sync_host_dir();
    bool refused;
    BatchOutcome outcome = run_file(&runner, host_path_of(dos_path), &refused);
    return refused ? BATCH_REFUSED : outcome;
}
