// SORAGO's command line: the input split at NUL bytes into arguments. COMSPEC is set to
// nothing (unset it would be /bin/sh), so a condition that holds runs nothing.
#include <stdlib.h>

#include <string>
#include <vector>

#include "freespace/launcher.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    setenv("COMSPEC", "", 1);
    fuzz::start_dos(fuzz::temp_dir());
    using namespace std::string_literals;
    fuzz::write_seeds({
        "-F2000\0-DD\0ECHO\0LOW"s,
        "-R\0-S\0-M\0-F0\0CMD"s,
        "-d\x82\xA0\0-f99999999999"s,
        "-H"s,
        "-D\0-F-5\0-Fx"s,
        "-DC:\0-F1024\0-r\0A\0B\0C"s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* comspec = getenv("COMSPEC");
    if (!comspec || *comspec) std::abort();  // nothing of this target may ever run a command
    std::vector<std::string> args{"SORAGO"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (size) args.push_back(current);
    // Each argument in a buffer of its own length, so reads past one are caught.
    std::vector<std::vector<char>> buffers;
    std::vector<char*> argv;
    for (const std::string& a : args) buffers.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    for (auto& b : buffers) argv.push_back(b.data());
    argv.push_back(nullptr);
    const int code = run_launcher(static_cast<int>(args.size()), argv.data());
    if (code != LAUNCH_EXIT_NOT_MET && code != LAUNCH_EXIT_MET && code != LAUNCH_EXIT_ERROR) std::abort();
    return 0;
}
