// Key scripts (K8_KEYS) as a test writer might get them wrong: the parser either
// gives tokens or one line naming the fault, never both, and what it gives is sound:
// a key word for each key, a plain file name for each SNAP, a count of seconds for
// each WAIT that fits its twelve digits.
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace std::string_literals;
    fuzz::write_seeds({
        "DOWN RETURN \"text\" SNAP name WAIT 5 ESC Y +SHIFT F1 -SHIFT +CTRL C-f -CTRL S-F10 C-F3"s,
        "\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\tab\n\" ROLLUP ROLLDOWN HELP HOME INS DEL BS TAB SPACE"s,
        "WAIT 999999999999 SNAP .. SNAP a/b SNAP"s,
        "\"unended F11 C-1 WAIT -1 WAIT 1234567890123 \"\xf0\x9f\x98\x80\""s,
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::text_of(data, size);
    std::vector<KeyToken> tokens;
    std::string error;
    const bool ok = parse_key_script(text, &tokens, &error);
    if (ok != error.empty() || (!ok && error.find('\n') != std::string::npos)) std::abort();
    if (!ok) return 0;
    for (const KeyToken& t : tokens) {
        if (t.kind == TOKEN_KEY && t.key == 0) std::abort();
        if (t.kind == TOKEN_WAIT && (t.seconds < 0 || t.seconds > 999999999999LL)) std::abort();
        if (t.kind == TOKEN_SNAP &&
            (t.name.empty() || t.name == "." || t.name == ".." || t.name.find('/') != std::string::npos))
            std::abort();
    }
    return 0;
}
