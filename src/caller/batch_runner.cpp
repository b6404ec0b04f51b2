#include "caller/batch_runner.h"
#include "caller/batch_text.h"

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

void say(const std::string& sjis_text) {
    console_write(sjis_text.data(), sjis_text.size());
    console_write("\n", 1);
    console_flush();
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

// Whether the runner must check a batch file as one of the work files with fixed names
// that this system writes into a work directory others may share.
bool is_fixed_work_name(const std::string& host_path) {
    std::string name = upper_ascii(host_path.substr(host_path.rfind('/') + 1));
    return name == "K8TEMP.BAT" || name == "$$RKAN$$.BAT";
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

// Where a built-in's output and error messages go for one line: the console, nowhere
// (NUL) or a file.
struct Sink {
    bool discard = false;
    int fd = -1;  // a file of a redirection; -1 for the console
};

struct LineOutput {
    Sink out, err;
};

void close_line_output(LineOutput* output) {
    host_close_fd(output->out.fd);
    host_close_fd(output->err.fd);
    *output = LineOutput{};
}

// Text with "\n" line ends: to a file as DOS writes it (CR LF, Shift-JIS), to the
// console converted for the terminal.
void put_text(const Sink& sink, const std::string& text) {
    if (sink.discard) return;
    if (sink.fd < 0) {
        console_write(text.data(), text.size());
        console_flush();
        return;
    }
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    host_write_fd(sink.fd, dos);
}

// Bytes as they are (TYPE): a file gets them unchanged, the console converts them.
void put_bytes(const Sink& sink, const std::string& bytes) {
    if (sink.discard) return;
    if (sink.fd < 0) {
        console_write(bytes.data(), bytes.size());
        console_flush();
    } else {
        host_write_fd(sink.fd, bytes);
    }
}

bool is_nul_device(const std::string& name) {
    std::string upper = upper_ascii(name);
    return upper == "NUL" || upper == "NUL:";
}

// Opens the files of a line's redirections. A redirection with no name, or a file that
// cannot be made, is reported as COMMAND.COM reports it, and the line is not run.
bool open_line_output(const BatchLine& line, LineOutput* output) {
    *output = LineOutput{};
    if (line.bad_redirection) {
        say("Syntax error");
        return false;
    }
    for (const BatchRedirection& r : line.redirections) {
        Sink sink;
        if (is_nul_device(r.target)) {
            sink.discard = true;
        } else {
            std::string host = host_path_of(r.target);
            sink.fd = host.empty() ? -1 : host_open_redirect(host, r.append);
            if (sink.fd < 0) {
                close_line_output(output);
                say("File creation error");
                return false;
            }
        }
        // The last redirection of a stream counts, as in COMMAND.COM and sh.
        Sink& slot = r.stream == 2 ? output->err : output->out;
        host_close_fd(slot.fd);
        slot = sink;
    }
    return true;
}

// Lists the list file of the finder with the user's pager, for a host without CAP.
void show_list_file(const std::string& args) {
    std::string word, rest = args;
    std::string file;
    while (!rest.empty()) {
        split_word(rest, &word, &rest);
        if (!word.empty() && word[0] != '-' && word[0] != '/') file = word;
    }
    std::string host = host_path_of(file), bytes, why;
    if (host.empty() || host_read_whole_file(host, false, &bytes, &why) != HOST_READ_DONE) {
        say("CAP: cannot open " + file);
        return;
    }
    std::string text;
    for (const std::string& line : split_batch_lines(bytes)) text += line + "\n";
    text = text_to_sjis(text, nullptr);
    host_show_with_pager(host_console_text(text));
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

BatchOutcome run_file(Runner* runner, const std::string& dos_path);

// The batch file a command word names (with or without .BAT), or "" when it names none.
std::string batch_file_named(const std::string& word) {
    std::string bat = ends_with_bat(word) ? word : (has_extension(word) ? "" : word + ".BAT");
    return !bat.empty() && dos_file_exists(bat) ? bat : "";
}

// A nested batch file: the depth is checked first. Returns the outcome of the file.
BatchOutcome run_nested(Runner* runner, const std::string& bat) {
    if (runner->depth >= MAX_NESTED_BATCHES) {
        host_error("k8: batch files call each other too deeply; stopped");
        return BATCH_ENDED;
    }
    return run_file(runner, bat);
}

// A host command: the command word looked up on PATH ignoring case (so that SORAGO
// finds sorago), DOS path words made host paths, the rest as written for /bin/sh.
void run_host_command(Runner* runner, const BatchLine& line) {
    BatchRun* run = runner->run;
    std::string program;
    if (line.word.find_first_of("\\:") != std::string::npos) {
        program = host_path_of(line.word);
    } else {
        program = host_find_program(sjis_to_utf8(line.word));
    }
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
    std::string command = program.empty() ? text.word : host_shell_quote(program);
    if (!text.args.empty()) command += " " + text.args;
    run->errorlevel = host_run_shell(command, false);
    // A command stopped from the keyboard (CTRL+C, CTRL+BACKSLASH) was stopped by choice.
    const bool stopped = run->errorlevel == 128 + SIGINT || run->errorlevel == 128 + SIGQUIT;
    run->failed |= run->errorlevel != 0 && !stopped;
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
    case BATCH_CALL: {
        // A batch file runs and control comes back; anything else runs as its own line.
        BatchLine called = parse_batch_line(line.rest);
        if (called.verb != BATCH_RUN) return execute(runner, called, lines, next, outcome);
        std::string bat = batch_file_named(called.word);
        if (bat.empty()) {
            bool found = called.word.find_first_of("\\:") != std::string::npos
                             ? dos_file_exists(called.word)
                             : !host_find_program(sjis_to_utf8(called.word)).empty();
            if (!found || ends_with_bat(called.word)) {
                say("Bad command or file name");
                run->failed = true;
                return false;
            }
            run_host_command(runner, called);
            return false;
        }
        BatchOutcome called_outcome = run_nested(runner, bat);
        if (called_outcome == BATCH_ENDED) return false;
        *outcome = called_outcome;
        return true;
    }
    case BATCH_RUN: {
        // A batch file, named with or without .BAT, takes over the rest of the run.
        std::string bat = batch_file_named(line.word);
        if (!bat.empty()) {
            *outcome = run_nested(runner, bat);
            return true;
        }
        if (upper_ascii(line.word) == "CAP" && host_find_program("CAP").empty()) {
            show_list_file(line.rest);
            run->errorlevel = 0;
            return false;
        }
        run_host_command(runner, line);
        return false;
    }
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

BatchOutcome run_file(Runner* runner, const std::string& dos_path) {
    std::string host = host_path_of(dos_path);
    std::string bytes, why;
    HostReadOutcome read = host.empty() ? HOST_READ_MISSING
                                        : host_read_whole_file(host, is_fixed_work_name(host), &bytes, &why);
    if (read == HOST_READ_REFUSED) {
        host_error("k8: refusing to run " + host + ": " + why);
        return BATCH_REFUSED;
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
    return run_file(&runner, dos_path);
}
