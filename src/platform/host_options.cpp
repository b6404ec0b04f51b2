/*
 * Scans the leading dash arguments and prints the text for the first one recognised, ending it
 * with a newline if it lacks one.
 */
#include "platform/host_options.h"

#include <cstdio>
#include <cstring>
#include <string>

// Returns 1 if flushing standard output fails.
int host_answer_help_or_version(int argc, char** argv, const char* program, const char* help) {
    for (int i = 1; i < argc && argv[i][0] == '-'; ++i) {
        const char* text = nullptr;
        if (std::strcmp(argv[i], "--help") == 0) text = help;
        if (std::strcmp(argv[i], "--version") == 0) text = host_version_line(program);
        if (!text) continue;
        std::fputs(text, stdout);
        if (text[0] && text[std::strlen(text) - 1] != '\n') std::fputc('\n', stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return -1;
}

// The result points into a static string that the next call overwrites.
const char* host_version_line(const char* program) {
    static std::string line;
    line = std::string(program) + " " K8_VERSION;
    return line.c_str();
}
