#include <string>
#include <vector>

#include "finder/finder.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"

// ROKAN has no screen of its own: its messages go through the console device to the
// host's standard output.
int main(int argc, char** argv) {
    dos_init();
    // A command typed in a UTF-8 terminal is looked for by its Shift-JIS DOS name.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(host_text_to_sjis(argv[i]));
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int code = run_finder(argc, pointers.data());
    console_flush();
    return code;
}
