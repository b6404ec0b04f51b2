// SORAGO, the free-space launcher: measures the free space of one drive, reports it
// and, when it is at or below (with -R: at or above) a threshold in kilobytes, runs a
// command through the command interpreter. The exit code tells the calling batch file
// whether the condition held.
#pragma once

#include <cstdint>
#include <string>

constexpr int LAUNCH_EXIT_NOT_MET = 0;  // the condition does not hold; nothing was run
constexpr int LAUNCH_EXIT_MET = 5;      // the condition holds; the command, if any, was run
constexpr int LAUNCH_EXIT_ERROR = 3;    // usage text shown, or a parameter error

// The settings of one run, from the command line.
struct LaunchSettings {
    uint8_t drive_number = 0;         // 0 = the current drive, 1 = A ... 26 = Z
    std::string drive_label;          // Shift-JIS; shown in front of the result message
    int32_t threshold_bytes = 0;      // -F value x 1024
    uint8_t reverse = 0;              // -R: the condition is free space >= threshold
    uint16_t silent = 0;              // -S: nothing on the console but the usage text
    uint16_t mono = 0;                // -M: no colour escape sequences
    std::string launch_command;       // the arguments after the options, each + one blank,
                                      // in the host form the interpreter reads
};

// The whole program over its command line; returns the exit code.
int run_launcher(int argc, char** argv);
