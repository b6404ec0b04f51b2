// Console text for the host terminal: Shift-JIS turned into UTF-8 under a UTF-8
// locale, the bytes as they are otherwise. A character split across two writes is
// held back until its second byte comes.
#include "platform/host_console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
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

}  // namespace

bool host_locale_is_utf8() {
    const char* old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    bool utf8 = false;
    if (setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    }
    setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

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

void start() {
    console.ready = true;
    console.convert = host_locale_is_utf8();
    console.terminal = isatty(1);
    if (console.convert) {
        console.cd = iconv_open("UTF-8", "CP932");
        if (console.cd == reinterpret_cast<iconv_t>(-1)) console.convert = false;
    }
    std::atexit(at_exit);
}

void convert_into_out(std::string text) {
    char* src = text.data();
    size_t left = text.size();
    char buffer[1024];
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        size_t r = iconv(console.cd, &src, &left, &dst, &room);
        console.out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno == EINVAL) {
            console.pending.assign(src, left);  // incomplete: wait for the rest
            return;
        }
        // A byte pair that is no character: one mark for it, then go on.
        size_t skip = left >= 2 && is_sjis_lead(static_cast<uint8_t>(*src)) ? 2 : 1;
        src += skip;
        left -= skip;
        console.out += '?';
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
        convert_into_out(std::move(text));
    }
    // A terminal shows text as it comes; into a pipe or file it goes in blocks, and
    // host_console_flush puts it out before anything else writes there.
    if (console.out.size() >= OUT_LIMIT || console.terminal) flush_out();
}

void host_console_flush() {
    if (console.ready) flush_out();
}
