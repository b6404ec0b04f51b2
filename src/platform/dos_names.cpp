// DOS names of host entries, one name at a time: the character sets (host UTF-8 and
// Shift-JIS, through iconv), the bytes an 8.3 name may hold, upper-casing, and the
// valid part of a name that an alias is made from.
#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/charset.h"

namespace dos_internal {

// Eight bytes at a time: every name of a tree walk is checked.
bool is_ascii(const char* s, size_t size) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        bits |= word;
    }
    for (; i < size; ++i) bits |= static_cast<unsigned char>(s[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

// Converts as much as converts; false when anything had to be dropped. The converter
// is opened at its thread's first use and kept until release_name_converters.
bool convert_name(NameConverter& conv, const char* to, const char* from, const char* in, size_t in_size,
                  std::string* out) {
    out->clear();
    if (!conv.opened) {
        conv.cd = iconv_open(to, from);
        conv.opened = true;
    }
    if (conv.cd == reinterpret_cast<iconv_t>(-1)) {
        out->assign(in, in_size);
        return false;
    }
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    bool complete = true;
    char* src = const_cast<char*>(in);
    size_t src_left = in_size;
    char buffer[512];
    while (src_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        size_t r = iconv(conv.cd, &src, &src_left, &dst, &dst_left);
        out->append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            complete = false;
            ++src;
            --src_left;
        }
    }
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(conv.cd, nullptr, nullptr, &dst, &dst_left);
    out->append(buffer, static_cast<size_t>(dst - buffer));
    return complete;
}

thread_local NameConverter to_sjis_conv;
thread_local NameConverter to_utf8_conv;

void release_name_converters() {
    for (NameConverter* conv : {&to_sjis_conv, &to_utf8_conv}) {
        if (conv->opened && conv->cd != reinterpret_cast<iconv_t>(-1)) iconv_close(conv->cd);
        *conv = NameConverter{};
    }
}

bool host_name_to_sjis(const std::string& host, std::string* out) {
    if (is_ascii(host.data(), host.size())) {
        *out = host;
        return true;
    }
    return convert_name(to_sjis_conv, "CP932", "UTF-8", host.data(), host.size(), out);
}

bool sjis_name_to_host(const std::string& sj, std::string* out) {
    if (is_ascii(sj.data(), sj.size())) {
        *out = sj;
        return true;
    }
    return convert_name(to_utf8_conv, "UTF-8", "CP932", sj.data(), sj.size(), out) && !out->empty();
}

// ASCII a-z to A-Z in place; the second byte of a double-byte character can fall in
// that range and stays as it is.
void upper_sjis_in_place(char* s, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (is_sjis_lead(b)) {
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            s[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
}

std::string upper_sjis(const std::string& s) {
    std::string out = s;
    upper_sjis_in_place(out.data(), out.size());
    return out;
}

// The ASCII characters a DOS name may hold, as a table: every byte of every name of a
// tree walk is looked up.
struct AsciiNameChars {
    bool valid[128] = {};
    constexpr AsciiNameChars() {
        for (int c = 0; c < 128; ++c)
            valid[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        for (const char* p = "!#$%&'()-@^_`{}~"; *p; ++p) valid[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr AsciiNameChars ASCII_NAME_CHARS;

bool valid_ascii_name_char(unsigned char c) { return c < 128 && ASCII_NAME_CHARS.valid[c]; }

// Length in bytes of the valid name character at s[i] of size bytes, 0 when it is none.
size_t name_char_length(const char* s, size_t size, size_t i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) return valid_ascii_name_char(b) ? 1 : 0;
    if (b >= 0xA1 && b <= 0xDF) return 1;  // half-width katakana
    if (is_sjis_lead(b) && i + 1 < size) {
        uint8_t t = static_cast<uint8_t>(s[i + 1]);
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) return 2;
    }
    return 0;
}

bool valid_field(const char* s, size_t size, size_t max) {
    if (size == 0 || size > max) return false;
    for (size_t i = 0; i < size;) {
        size_t n = name_char_length(s, size, i);
        if (n == 0 || i + n > size) return false;
        i += n;
    }
    return true;
}

// A valid 8.3 name in Shift-JIS: 1-8 bytes of name, optionally "." and 1-3 bytes.
bool valid_83(const char* s, size_t size) {
    const char* dot = static_cast<const char*>(std::memchr(s, '.', size));
    if (!dot) return valid_field(s, size, 8);
    size_t base = static_cast<size_t>(dot - s);
    return valid_field(s, base, 8) && valid_field(dot + 1, size - base - 1, 3);
}

// The valid characters of s, upper-cased, at most max bytes, never half a character;
// out holds max + 1 bytes. Returns the length.
size_t valid_chars(const char* s, size_t size, size_t max, char* out) {
    size_t length = 0;
    for (size_t i = 0; i < size;) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        // ASCII, the usual case, upper-cased as it is taken.
        if (b < 0x80) {
            ++i;
            if (!valid_ascii_name_char(b)) continue;
            if (length + 1 > max) break;
            out[length++] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
            continue;
        }
        size_t n = name_char_length(s, size, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (length + n > max) break;
        out[length++] = s[i++];
        if (n == 2) out[length++] = s[i++];
    }
    out[length] = 0;
    return length;
}

// The length of the longest start of a run of valid characters that has at most max
// bytes without splitting one.
size_t cut_chars(const char* s, size_t size, size_t max) {
    size_t i = 0;
    while (i < size) {
        size_t n = is_sjis_lead(static_cast<uint8_t>(s[i])) ? 2 : 1;
        if (i + n > max) break;
        i += n;
    }
    return i;
}

}  // namespace dos_internal
