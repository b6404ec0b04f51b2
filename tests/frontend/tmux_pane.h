// A tmux server of a test's own (its own socket) with one pane of 80 x 25: keys go in
// with send-keys, the pane's text comes back with capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tmux_test {

// Drives a terminal program from a test by way of shell commands. Pane builds each tmux command
// line, run hands it to popen and collects the output, and wait_for polls the captured text until
// it holds what the test expects. start has to come before keys, type_line or screen, and the
// destructor kills the server along with its session. The exit status is dropped, so a failed
// command shows only in the returned text.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Matches do not overlap, so aa counts once in aaa. part must not be empty, or the search
    // would never move on.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct Pane {
    // The process id keeps test processes running side by side apart, the running number the panes
    // within one process.
    std::string socket = "k8pane" + std::to_string(getpid()) + "_" + std::to_string(counter()++);
    static int& counter() {
        static int c = 0;
        return c;
    }
    std::string tmux(const std::string& args) const {
        return run("tmux -L " + socket + " -f /dev/null " + args + " 2>&1");
    }
    void start(const std::string& shell_command, int cols = 80, int rows = 25) const {
        tmux("new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
             quote(shell_command));
    }
    ~Pane() { tmux("kill-server"); }
    void keys(const std::string& names) const { tmux("send-keys -t t " + names); }
    // Typed as it stands, then RETURN.
    void type_line(const std::string& text) const {
        // With -l the text goes in character by character, so a word such as Enter is not taken
        // for the key.
        tmux("send-keys -t t -l " + quote(text));
        keys("Enter");
    }
    std::string screen(bool escapes = false) const {
        return tmux(std::string("capture-pane -p -t t") + (escapes ? " -e" : ""));
    }
    // Waits until the pane shows text at least `times` times; false after the timeout.
    bool wait_for(const std::string& text, size_t times = 1, int timeout_ms = 10000) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            if (count_of(screen(), text) >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static bool wait_for_file(const std::string& path, int timeout_ms = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (access(path.c_str(), F_OK) != 0) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
};

}  // namespace tmux_test
