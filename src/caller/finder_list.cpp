/*
 * Handles the list file named by the arguments of a CAP line: one function judges who owns it, the
 * other reads it and shows it in the pager. Both choose the file through list_word, so the same
 * arguments mean the same file. show_finder_list does not call finder_list_fault, so a caller that
 * wants the check makes it first.
 */
#include "caller/finder_list.h"
#include "caller/batch_text.h"

#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/host_batch_io.h"
#include "platform/host_console.h"
#include "platform/host_process.h"
#include "platform/host_trust.h"
#include "platform/machine.h"
#include "platform/text_encoding.h"

using batch_text::host_path_of;
using batch_text::upper_ascii;

namespace {

// The file a CAP line names: the last word that is no option.
std::string list_word(const std::string& args) {
    // Each later word replaces the earlier one: "-x A B" gives "B", and options alone give an
    // empty name.
    std::string file;
    size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && (args[i] == ' ' || args[i] == '\t')) ++i;
        size_t start = i;
        while (i < args.size() && args[i] != ' ' && args[i] != '\t') ++i;
        if (i > start && args[start] != '-' && args[start] != '/') file = args.substr(start, i - start);
    }
    return file;
}

}  // namespace

// An empty result also covers a file of another name, one without a host path and one that does
// not exist. host is written only when the name matches.
std::string finder_list_fault(const std::string& args, std::string* host) {
    std::string file = list_word(args);
    size_t cut = file.find_last_of("\\:");
    if (upper_ascii(cut == std::string::npos ? file : file.substr(cut + 1)) != "$$RKAN$$.CAP") return "";
    *host = host_path_of(file);
    if (host->empty() || !host_file_exists(*host)) return "";
    return host_unowned_reason(*host);
}

void show_finder_list(const std::string& args) {
    std::string file = list_word(args);
    std::string host = host_path_of(file), bytes, why;
    if (host.empty() || host_read_whole_file(host, false, &bytes, &why) != HOST_READ_DONE) {
        std::string text = "CAP: cannot open " + file + "\n";
        console_write(text.data(), text.size());
        console_flush();
        return;
    }
    // Text mode: CR LF ends a line, 1Ah the text.
    std::string text;
    for (char c : bytes) {
        if (c == '\x1a') break;
        // Only a CR directly before the LF goes; a lone CR stays in the text.
        if (c == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
        text += c;
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    text = text_to_sjis(text, nullptr);
    host_show_with_pager(host_console_text(text));
}
