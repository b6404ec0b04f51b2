// The host caller k8: runs k8menu, and while it ends with 99 runs the batch file it
// wrote, which ends by starting the menu again.
#pragma once

#include <string>

constexpr const char* CALLER_VERSION = "k8 0.1.0";

// The batch file k8menu writes for these options (VUVIR first, then the command line),
// worked out as k8menu works it out: work_dir from the menu data file, then K8TEMP.BAT.
std::string caller_batch_path(const std::string& joined_options);

// Whether k8menu finds its menu data file for these options (leaves shell_settings
// holding them, for menu_not_found_message).
bool menu_data_file_found(const std::string& joined_options);

// The whole caller; returns the exit code of k8.
int run_caller(int argc, char** argv);
