#include <string>
#include <vector>

#include "freespace/launcher.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"

// SORAGO has no screen: its report goes through the console device to standard output.
int main(int argc, char** argv) {
    dos_init();
    std::vector<std::string> args;
    // The program works in Shift-JIS (the label it prints, the command it hands on).
    for (int i = 0; i < argc; ++i) args.push_back(host_text_to_sjis(argv[i]));
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int code = run_launcher(argc, pointers.data());
    console_flush();
    return code;
}
