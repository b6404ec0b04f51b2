// Commands: a DOS command line run by the interpreter COMSPEC names, in the current
// directory, its DOS path words given to the host as host paths.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/dos_command_line.h"
#include "platform/host_process.h"
#include "platform/machine.h"

using namespace dos_internal;

namespace {

int run_through_comspec(const std::string& line, bool blank_is_interactive) {
    const char* comspec = dos_getenv("COMSPEC");
    if (!comspec || !*comspec) return -1;
    const char* slash = std::strrchr(comspec, '/');
    std::string arg0 = slash ? slash + 1 : comspec;
    std::string text = line;
    // An empty command line starts the interpreter on its own, waiting for the user
    // until it is left; "-c" with nothing would return at once.
    const bool interactive = blank_is_interactive && text.find_first_not_of(" \t") == std::string::npos;
    char* with_line[] = {arg0.data(), const_cast<char*>("-c"), text.data(), nullptr};
    char* alone[] = {arg0.data(), nullptr};
    HostRun run;
    run.path = comspec;
    run.argv = interactive ? alone : with_line;
    run.dir = dos.drives[dos.current].cwd_host.c_str();
    // The command's output stays readable until the shell draws its screen again.
    display_lend();
    return host_run(run);
}

}  // namespace

int dos_run_command(const char* command) {
    ensure_init();
    if (!command) return -1;
    // DOS path words become quoted host paths, so host programs can open them.
    return run_through_comspec(dos_command_line_for_host(command), true);
}

int dos_run_host_line(const std::string& host_line) {
    ensure_init();
    return run_through_comspec(host_line, false);
}
