// Console text for the host: Shift-JIS turned into the locale's codeset where that
// codeset has Japanese (UTF-8, EUC-JP; a Shift-JIS locale takes the bytes as they are).
// Under a locale without Japanese (C, POSIX) a terminal gets UTF-8, as the menu's
// screen is drawn, and a pipe or file the programs' own bytes, which scripts read. A
// character split across two writes is held back until its second byte comes.
#include "platform/host_console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/charset.h"

namespace {

struct HostConsole {
    bool ready = false;
    bool convert = false;
    bool terminal = false;  // standard output is a terminal: no holding back
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::string pending;  // a lead byte waiting for its second byte
    std::string out;
};
HostConsole console;

constexpr size_t OUT_LIMIT = 8192;

// The codeset of the environment's locale ("" when it names none that is installed);
// the program's own locale is left as it is.
std::string host_codeset() {
    const char* old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    std::string codeset;
    if (setlocale(LC_CTYPE, "")) {
        const char* name = nl_langinfo(CODESET);
        if (name) codeset = name;
    }
    setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}

bool is_one_of(const std::string& codeset, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (strcasecmp(codeset.c_str(), name) == 0) return true;
    return false;
}

// What iconv converts the console's Shift-JIS to, or nullptr for the bytes as they are.
// EUC-JP-MS also holds the NEC and IBM characters of the Shift-JIS set.
const char* console_target(const std::string& codeset, bool terminal) {
    if (is_one_of(codeset, {"UTF-8", "utf8"})) return "UTF-8";
    if (is_one_of(codeset, {"EUC-JP", "eucJP", "EUCJP", "EUC-JP-MS"})) return "EUC-JP-MS";
    if (is_one_of(codeset, {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J"})) return nullptr;
    return terminal ? "UTF-8" : nullptr;
}

}  // namespace

bool host_locale_is_utf8() { return is_one_of(host_codeset(), {"UTF-8", "utf8"}); }

namespace {

void write_all(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(1, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a closed or full output: the text is lost, the program goes on
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void flush_out() {
    if (!console.out.empty()) write_all(console.out.data(), console.out.size());
    console.out.clear();
}

void at_exit() {
    // Half a character at the very end cannot become whole any more.
    if (!console.pending.empty()) console.out += '?';
    console.pending.clear();
    flush_out();
}

iconv_t open_console_iconv(const char* target) {
    iconv_t cd = iconv_open(target, "CP932");
    // An iconv without EUC-JP-MS has the plain EUC-JP.
    if (cd == reinterpret_cast<iconv_t>(-1) && std::strcmp(target, "EUC-JP-MS") == 0)
        cd = iconv_open("EUC-JP", "CP932");
    return cd;
}

void start() {
    console.ready = true;
    console.terminal = isatty(1);
    const char* target = console_target(host_codeset(), console.terminal);
    if (target) {
        console.cd = open_console_iconv(target);
        console.convert = console.cd != reinterpret_cast<iconv_t>(-1);
    }
    std::atexit(at_exit);
}

// Converts text onto out; an incomplete character at the end goes to pending.
void convert(iconv_t cd, std::string text, std::string* out, std::string* pending) {
    char* src = text.data();
    size_t left = text.size();
    char buffer[1024];
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out->append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno == EINVAL) {
            pending->assign(src, left);  // incomplete: wait for the rest
            return;
        }
        // A byte pair that is no character: one mark for it, then go on.
        size_t skip = left >= 2 && is_sjis_lead(static_cast<uint8_t>(*src)) ? 2 : 1;
        src += skip;
        left -= skip;
        *out += '?';
    }
}

}  // namespace

void host_console_write(const char* bytes, size_t count) {
    if (!console.ready) start();
    if (!console.convert) {
        console.out.append(bytes, count);
    } else {
        std::string text = console.pending;
        console.pending.clear();
        text.append(bytes, count);
        convert(console.cd, std::move(text), &console.out, &console.pending);
    }
    // A terminal shows text as it comes; into a pipe or file it goes in blocks, and
    // host_console_flush puts it out before anything else writes there.
    if (console.out.size() >= OUT_LIMIT || console.terminal) flush_out();
}

std::string host_console_text(const std::string& sjis) {
    const char* target = console_target(host_codeset(), isatty(1));
    iconv_t cd = target ? open_console_iconv(target) : reinterpret_cast<iconv_t>(-1);
    if (cd == reinterpret_cast<iconv_t>(-1)) return sjis;
    std::string out, cut;
    convert(cd, sjis, &out, &cut);
    iconv_close(cd);
    return cut.empty() ? out : out + '?';
}

bool host_console_is_terminal() {
    if (!console.ready) start();
    return console.terminal;
}

void host_console_flush() {
    if (console.ready) flush_out();
}
