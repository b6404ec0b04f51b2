#include <string>
#include <vector>

#include "freespace/launcher.h"
#include "platform/charset.h"
#include "platform/dos.h"
#include "platform/machine.h"

// Arguments typed in a UTF-8 terminal arrive in UTF-8, those from a batch file already
// in Shift-JIS; the program works in Shift-JIS (the label it prints, the command it
// hands to the interpreter), so a UTF-8 argument that has a Shift-JIS form takes it.
static std::string argument_in_sjis(const std::string& arg) {
    std::string converted = utf8_to_sjis(arg);
    return sjis_to_utf8(converted) == arg ? converted : arg;
}

// SORAGO has no screen: its report goes through the console device to standard output.
int main(int argc, char** argv) {
    dos_init();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(argument_in_sjis(argv[i]));
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int code = run_launcher(argc, pointers.data());
    console_flush();
    return code;
}
