// The finder run in a child process, so that a fault injected into it and the state it
// leaves end with the child.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "support/test_support.h"

// Runs the finder under the name rokan over root, which is drive C and the current
// directory. arm runs once the platform has started (to make operations fail); disarm
// once the finder is done, before its output is flushed.
inline test_support::RunResult run_finder_in_child(const std::filesystem::path& root, std::vector<std::string> args,
                                                   const std::function<void()>& arm,
                                                   const std::function<void()>& disarm = [] {}) {
    return test_support::run_captured([&] {
        setenv("K8_DRIVES", ("C=" + root.string()).c_str(), 1);
        setenv("LC_ALL", "C", 1);
        unsetenv("RKAN_ENV");
        if (chdir(root.c_str()) != 0) return 126;
        dos_init();
        arm();
        args.insert(args.begin(), "rokan");
        std::vector<char*> argv = test_support::c_array(args);
        const int code = run_finder(static_cast<int>(argv.size()) - 1, argv.data());
        disarm();
        console_flush();
        return code;
    });
}
