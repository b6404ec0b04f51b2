// ROKAN's option text, as RKAN_ENV or the joined command-line options give it (at most
// 119 bytes: the program refuses longer ones before parsing).
#include <cstdlib>
#include <cstring>
#include <string>

#include "finder/finder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_stdout();
    fuzz::write_seeds({
        "-K8 -L -Q",
        "-DCDE -OC:\\WORK\\ -M2",
        "-M1 -R -S -H",
        "-O" + std::string(90, 'X'),
        "-D" + std::string(40, 'C'),
        "-o\x82\xA0\\ -dcd",
        "-?",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= FINDER_OPTION_TEXT_SIZE) return 0;
    // Exactly the bytes and their NUL, so a read or write past the text is caught.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = '\0';
    finder_settings = FinderSettings{};
    finder_settings.search_order = SUBTREE_FIRST;
    parse_finder_options(text);
    std::free(text);
    return 0;
}
