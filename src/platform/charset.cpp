/*
 * Converts text between Shift-JIS and UTF-8 through one iconv loop that steps over input it cannot
 * convert. Host text is sent both ways to decide which encoding it arrived in, and literals are
 * converted once and cached. The JIS pair functions are plain arithmetic without iconv.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Converts with iconv; an unconvertible input character is replaced (or dropped when
// replacement is empty) and the conversion goes on after it.
std::string convert(const char* to, const char* from, const std::string& text,
                    const char* replacement, size_t skip_unit) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char buffer[256];
    while (in_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // E2BIG only means the 256-byte buffer is full; the loop goes round again with it emptied.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // Invalid or incomplete sequence: skip one unit of input.
            size_t skip = skip_unit;
            // A failed double-byte pair is skipped whole, so its second byte is not read as a
            // character of its own.
            if (from[0] == 'C' && in_left >= 2 && is_sjis_lead(static_cast<uint8_t>(*in))) skip = 2;
            if (skip > in_left) skip = in_left;
            in += skip;
            in_left -= skip;
            out += replacement;
        }
    }
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return out;
}

}  // namespace

std::string sjis_to_utf8(const std::string& sjis_text) {
    return convert("UTF-8", "CP932", sjis_text, "?", 1);
}

std::string utf8_to_sjis(const std::string& utf8_text) {
    return convert("CP932", "UTF-8", utf8_text, "", 1);
}

std::string host_text_to_sjis(const std::string& text) {
    std::string converted = utf8_to_sjis(text);
    // The Shift-JIS bytes 82h A0h are invalid as UTF-8 and get dropped; the round trip gives an
    // empty string, so the original is kept.
    return sjis_to_utf8(converted) == text ? converted : text;
}

void host_arguments_to_sjis(int argc, char** argv, SjisArguments* out) {
    out->text.clear();
    for (int i = 0; i < argc; ++i) out->text.push_back(host_text_to_sjis(argv[i]));
    out->argv.clear();
    // Pointers are taken only once text has stopped growing, as growth could move the strings.
    for (std::string& t : out->text) out->argv.push_back(t.data());
    out->argv.push_back(nullptr);
}

const char* sjis(const char* utf8_literal) {
    static std::mutex lock;
    static std::unordered_map<const char*, std::string> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(utf8_literal);
    // The key is the pointer, not the characters, so the text behind it must not change. Rehashing
    // does not move map entries, which keeps returned pointers valid.
    if (it == cache.end()) it = cache.emplace(utf8_literal, utf8_to_sjis(utf8_literal)).first;
    return it->second.c_str();
}

// For 82h A0h the row starts as 23h; the cell, 9Fh after the step over 7Fh, belongs to the next
// row, giving 2422h.
uint16_t sjis_to_jis(uint8_t lead, uint8_t trail) {
    unsigned row = lead <= 0x9F ? lead - 0x71 : lead - 0xB1;
    row = row * 2 + 1;
    unsigned cell = trail;
    if (cell > 0x7F) cell -= 1;
    if (cell >= 0x9E) {
        cell -= 0x7D;
        row += 1;
    } else {
        cell -= 0x1F;
    }
    return static_cast<uint16_t>(((row & 0xFF) << 8) | (cell & 0xFF));
}

void jis_to_sjis(uint16_t jis, uint8_t* lead, uint8_t* trail) {
    unsigned j1 = jis >> 8, j2 = jis & 0xFF;
    unsigned l = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
    // Trail bytes leave out 7Fh: in an odd row cell 5Fh gives 7Eh and cell 60h gives 80h.
    unsigned t = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
    *lead = static_cast<uint8_t>(l);
    *trail = static_cast<uint8_t>(t);
}
