#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/charset.h"
#include "platform/dos.h"

namespace {

constexpr char BOM[] = "\xEF\xBB\xBF";
constexpr size_t BOM_SIZE = 3;
constexpr char GETA[] = "\x81\xAC";  // 〓, for a character Shift-JIS does not have

bool starts_with_bom(const char* bytes, size_t length) {
    return length >= BOM_SIZE && std::memcmp(bytes, BOM, BOM_SIZE) == 0;
}

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no
// surrogates, nothing above 10FFFFh), 0 when there is none.
size_t utf8_sequence(const uint8_t* p, size_t left) {
    const uint8_t b = p[0];
    if (b < 0x80) return 1;
    size_t n;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < n || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

// 1 when valid UTF-8 with a multi-byte sequence, 0 when valid ASCII only, -1 when invalid.
int utf8_kind(const uint8_t* p, size_t length) {
    bool multi = false;
    size_t i = 0;
    while (i < length) {
        // ASCII runs, the bulk of most files, eight bytes at a time.
        while (i + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= length) break;
        size_t n = utf8_sequence(p + i, length - i);
        if (n == 0) return -1;
        multi = multi || n > 1;
        i += n;
    }
    return multi ? 1 : 0;
}

void add_line(std::vector<int>* lines, int line) {
    if (lines->empty() || lines->back() != line) lines->push_back(line);
}

// UTF-8 (valid throughout) to CP932; a character without a CP932 form becomes 〓 and
// its line is noted.
std::string utf8_to_cp932(const char* bytes, size_t length, std::vector<int>* unmappable_lines) {
    std::string out;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes, length);
    out.resize(length + 16);  // CP932 never takes more bytes than the UTF-8 it came from
    char* in = const_cast<char*>(bytes);
    size_t in_left = length;
    char* dst = out.data();
    size_t dst_left = out.size();
    int line = 1;
    const char* counted = bytes;  // line ends are counted up to here
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {  // cannot happen by the bound above; grow all the same
            size_t used = out.size() - dst_left;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
            continue;
        }
        // A valid character CP932 does not have (the input was checked beforehand).
        size_t skip = utf8_sequence(reinterpret_cast<const uint8_t*>(in), in_left);
        if (skip == 0) skip = 1;
        line += static_cast<int>(std::count(counted, static_cast<const char*>(in), '\n'));
        counted = in;
        add_line(unmappable_lines, line);
        in += skip;
        in_left -= skip;
        if (dst_left < 2) {
            size_t used = out.size() - dst_left;
            out.resize(out.size() + 16);
            dst = out.data() + used;
            dst_left = out.size() - used;
        }
        std::memcpy(dst, GETA, 2);
        dst += 2;
        dst_left -= 2;
    }
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

TextEncoding detect_text_encoding(const char* bytes, size_t length) {
    if (starts_with_bom(bytes, length)) return TEXT_UTF8;
    return utf8_kind(reinterpret_cast<const uint8_t*>(bytes), length) == 1 ? TEXT_UTF8 : TEXT_SHIFT_JIS;
}

std::string text_to_sjis(const std::string& bytes, TextConversion* report) {
    TextConversion found;
    found.byte_order_mark = starts_with_bom(bytes.data(), bytes.size());
    found.encoding = detect_text_encoding(bytes.data(), bytes.size());
    std::string out;
    if (found.encoding == TEXT_UTF8) {
        const size_t skip = found.byte_order_mark ? BOM_SIZE : 0;
        out = utf8_to_cp932(bytes.data() + skip, bytes.size() - skip, &found.unmappable_lines);
    } else {
        out = bytes;
    }
    if (report) *report = std::move(found);
    return out;
}

void read_user_text(DosFile* file, size_t max_bytes, UserTextFile* out) {
    std::string raw;
    raw.resize(std::min<size_t>(max_bytes, 65536));
    size_t length = 0;
    while (length < max_bytes) {
        if (length == raw.size()) raw.resize(std::min(max_bytes, raw.size() * 2));
        size_t n = dos_read_text(file, raw.data() + length, raw.size() - length);
        if (n == 0) break;
        length += n;
    }
    out->cut_short = false;
    if (length == max_bytes) {
        char probe;
        out->cut_short = dos_read_text(file, &probe, 1) == 1;
    }
    if (out->cut_short) {
        const void* last = length ? memrchr(raw.data(), '\n', length) : nullptr;
        if (last) length = static_cast<size_t>(static_cast<const char*>(last) - raw.data()) + 1;
    }
    raw.resize(length);
    out->text = text_to_sjis(raw, &out->conversion);
    out->pos = 0;
}

char* user_text_read_line(UserTextFile* file, char* buf, size_t size) {
    const std::string& text = file->text;
    if (size < 2 || file->pos >= text.size()) return nullptr;
    const size_t start = file->pos;
    const char* base = text.data();
    const void* newline = std::memchr(base + start, '\n', text.size() - start);
    const size_t line_end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - base) : text.size();
    const void* nul = std::memchr(base + start, '\0', line_end - start);
    const size_t content_end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - base) : line_end;
    const size_t room = size - 1;
    const size_t content = content_end - start;
    const size_t with_newline = content + (newline ? 1 : 0);
    if (with_newline <= room) {
        std::memcpy(buf, base + start, content);
        if (newline) buf[content] = '\n';
        buf[with_newline] = '\0';
        file->pos = newline ? line_end + 1 : text.size();
        return buf;
    }
    size_t take = std::min(content, room);
    if (file->conversion.encoding == TEXT_UTF8 && take == room) {
        // Pieces of a converted text start on a character; end on one too.
        size_t i = 0;
        while (i < take) {
            const size_t step = is_sjis_lead(static_cast<uint8_t>(base[start + i])) && start + i + 1 < content_end ? 2 : 1;
            if (i + step > take) break;
            i += step;
        }
        take = i > 0 ? i : 1;  // a one-byte piece cannot hold the character whole
    }
    std::memcpy(buf, base + start, take);
    buf[take] = '\0';
    file->pos = start + take;
    return buf;
}
