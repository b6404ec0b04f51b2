/*
 * Decides where the output of one batch line goes and writes it there. open_line_output turns the
 * line's redirections, in order, into an output and an error sink; put_text and put_bytes then
 * drop the data, show it on the console or write it to the sink's descriptor. A successful open
 * must be paired with close_line_output; a failed one leaves nothing open and has already told the
 * user why.
 */
#include "caller/batch_output.h"
#include "caller/batch_text.h"

#include "platform/dos.h"
#include "platform/host_batch_io.h"
#include "platform/machine.h"

using batch_text::host_path_of;
using batch_text::upper_ascii;

namespace {

bool is_nul_device(const std::string& name) {
    std::string upper = upper_ascii(name);
    return upper == "NUL" || upper == "NUL:";
}

}  // namespace

void say(const std::string& sjis_text) {
    console_write(sjis_text.data(), sjis_text.size());
    console_write("\n", 1);
    console_flush();
}

void close_line_output(LineOutput* output) {
    host_close_fd(output->out.fd);
    host_close_fd(output->err.fd);
    *output = LineOutput{};
}

void put_text(const Sink& sink, const std::string& text) {
    if (sink.discard) return;
    if (sink.fd < 0) {
        console_write(text.data(), text.size());
        console_flush();
        return;
    }
    std::string dos;
    // "a\n" reaches a file as 61 0D 0A.
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    host_write_fd(sink.fd, dos);
}

void put_bytes(const Sink& sink, const std::string& bytes) {
    if (sink.discard) return;
    if (sink.fd < 0) {
        console_write(bytes.data(), bytes.size());
        console_flush();
    } else {
        host_write_fd(sink.fd, bytes);
    }
}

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
                // Releases the files that earlier redirections of the same line had opened.
                close_line_output(output);
                say("File creation error");
                return false;
            }
        }
        // The last redirection of a stream counts, as in COMMAND.COM and sh.
        Sink& slot = r.stream == 2 ? output->err : output->out;
        // With two output redirections both files are opened, but the first is closed here and
        // only the second receives text.
        host_close_fd(slot.fd);
        slot = sink;
    }
    return true;
}

