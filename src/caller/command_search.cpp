// Command search of the batch runner.
#include "caller/command_search.h"
#include "caller/batch_text.h"

#include <vector>

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_batch_io.h"
#include "platform/host_process.h"
#include "platform/host_trust.h"

using batch_text::host_path_of;
using batch_text::upper_ascii;

namespace {

bool has_extension(const std::string& word) {
    size_t slash = word.find_last_of("\\:");
    size_t dot = word.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool ends_with_bat(const std::string& word) {
    return word.size() >= 4 && upper_ascii(word.substr(word.size() - 4)) == ".BAT";
}

const char* const COMMAND_EXTENSIONS[] = {".COM", ".EXE", ".BAT"};

std::string extension_of(const std::string& word) {
    if (!has_extension(word)) return "";
    return upper_ascii(word.substr(word.rfind('.')));
}

FoundCommand found_as(const std::string& host) {
    FoundCommand found;
    found.kind = ends_with_bat(host) ? FOUND_BATCH : FOUND_PROGRAM;
    found.host = host;
    return found;
}

// A program in the current folder runs only when it is trusted, as a batch file does:
// anyone who can write a shared folder could otherwise plant SH.EXE beside SH.BAT.
FoundCommand found_in_current_folder(const std::string& host) {
    FoundCommand found = found_as(host);
    if (found.kind == FOUND_PROGRAM) {
        found.why = host_untrusted_reason(host);
        if (!found.why.empty()) found.kind = FOUND_REFUSED;
    }
    return found;
}

// The names a word stands for in one folder, in the order they are tried.
std::vector<std::string> candidate_names(const std::string& word, bool with_bare) {
    std::string ext = extension_of(word);
    if (!ext.empty()) return {word};
    std::vector<std::string> names;
    for (const char* e : COMMAND_EXTENSIONS) names.push_back(word + e);
    if (with_bare) names.push_back(word);
    return names;
}

// A DOS path word: its folder alone; the word as given, without an extension, is a host
// program under its DOS name (C:\USR\BIN\SH).
FoundCommand find_by_dos_path(const std::string& word) {
    for (const std::string& name : candidate_names(word, true)) {
        std::string host = host_path_of(name);
        if (!host.empty() && host_file_exists(host)) return found_as(host);
    }
    return {};
}

FoundCommand find_in_current_folder(const std::string& word) {
    std::string ext = extension_of(word);
    if (!ext.empty() && ext != ".COM" && ext != ".EXE" && ext != ".BAT") return {};
    for (const std::string& name : candidate_names(word, false)) {
        // Through the DOS names of the folder, so that a session's own work files (a
        // finder's $$RKAN$$.BAT) are what is found.
        std::string host = host_path_of(name);
        if (!host.empty() && host_file_exists(host)) return found_in_current_folder(host);
    }
    return {};
}

FoundCommand find_on_path(const std::string& word) {
    const char* path = host_getenv("PATH");
    std::string rest = path ? path : "";
    std::string utf8 = sjis_to_utf8(word);
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        if (dir.empty()) continue;  // the current folder has been searched
        for (const std::string& name : candidate_names(utf8, true)) {
            std::string host = host_file_in_folder(dir, name, !ends_with_bat(name));
            if (!host.empty()) return found_as(host);
        }
    }
    return {};
}

}  // namespace

FoundCommand find_command(const std::string& word) {
    if (word.empty() || word.find('/') != std::string::npos) return {};  // a host path: the shell's
    if (word.find_first_of("\\:") != std::string::npos) return find_by_dos_path(word);
    FoundCommand found = find_in_current_folder(word);
    return found.kind != FOUND_NONE ? found : find_on_path(word);
}

