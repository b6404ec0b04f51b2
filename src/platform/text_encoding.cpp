#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/charset.h"
#include "platform/dos.h"

namespace {

constexpr char BOM[] = "\xEF\xBB\xBF";
constexpr size_t BOM_SIZE = 3;
constexpr char GETA[] = "\x81\xAC";  // 〓, for a character Shift-JIS does not have

bool starts_with_bom(const char* bytes, size_t length) {
    return length >= BOM_SIZE && std::memcmp(bytes, BOM, BOM_SIZE) == 0;
}

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing above 10FFFFh): its length and code point, length 0 when there is none.
struct Utf8Sequence {
    size_t length;
    uint32_t code;
};
__attribute__((always_inline)) inline Utf8Sequence utf8_sequence(const uint8_t* p, size_t left) {
    const uint8_t b = p[0];
    if (b < 0x80) return {1, b};
    if (b < 0xC2) return {0, 0};
    if (b < 0xE0) {
        if (left < 2 || !is_continuation(p[1])) return {0, 0};
        return {2, (b & 0x1Fu) << 6 | (p[1] & 0x3Fu)};
    }
    if (b < 0xF0) {
        if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return {0, 0};
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return {0, 0};
        return {3, (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu)};
    }
    if (b > 0xF4 || left < 4 || !is_continuation(p[1]) || !is_continuation(p[2]) || !is_continuation(p[3]))
        return {0, 0};
    if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return {0, 0};
    return {4, (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu)};
}

static_assert(sizeof(wchar_t) == 4, "code points go to iconv as WCHAR_T");

void add_line(std::vector<int>* lines, int line) {
    if (lines->empty() || lines->back() != line) lines->push_back(line);
}

// iconv's CP932 form of each character met in one conversion, asked once a character:
// a text repeats few characters many times, and one iconv call a character would cost
// more than the rest of the reading.
struct Cp932Cache {
    struct Slot {
        uint32_t code_plus_one = 0;  // 0: empty
        uint8_t length = 0;          // 0: no CP932 form
        char bytes[2] = {};
    };
    static constexpr size_t SLOTS = 4096;
    std::vector<Slot> slots = std::vector<Slot>(SLOTS);
    // Three-byte sequences with a CP932 form, by their bytes (a valid one is never 0;
    // first byte lowest).
    struct Seen {
        uint32_t key = 0;
        uint8_t length = 0;
        char bytes[2] = {};
    };
    std::vector<Seen> seen = std::vector<Seen>(SLOTS);
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Cp932Cache() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    const Slot& lookup(uint32_t code) {
        Slot& slot = slots[code % SLOTS];
        if (slot.code_plus_one == code + 1) return slot;
        slot.code_plus_one = code + 1;
        slot.length = 0;
        if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("CP932", "WCHAR_T");
        if (cd == reinterpret_cast<iconv_t>(-1)) return slot;
        wchar_t wide = static_cast<wchar_t>(code);
        char* in = reinterpret_cast<char*>(&wide);
        size_t in_left = sizeof wide;
        char buf[8];
        char* dst = buf;
        size_t dst_left = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<size_t>(-1) && dst - buf <= 2) {
            slot.length = static_cast<uint8_t>(dst - buf);
            std::memcpy(slot.bytes, buf, slot.length);
        }
        return slot;
    }
};

// Slot of a three-byte sequence: the low six bits of its second and third bytes, the
// low twelve bits of the code point.
inline size_t seen_index(uint32_t key) { return ((key >> 2) & 0xFC0) | ((key >> 16) & 0x3F); }

// Checks the bytes as UTF-8 and converts them to CP932 in the same pass; output starts
// at the first multi-byte sequence (an ASCII-only text costs no copy), and CP932 keeps
// ASCII as it is. 1 when valid with a multi-byte sequence (out and unmappable_lines
// filled), 0 when valid ASCII only, -1 when invalid. With lenient (a file that says it
// is UTF-8 by its byte-order mark) a byte that starts no valid sequence becomes 〓 like
// a character without a CP932 form, and the result is 1.
int utf8_to_cp932(const uint8_t* p, size_t length, bool lenient, std::string* out,
                  std::vector<int>* unmappable_lines) {
    std::unique_ptr<char[]> buffer;  // two bytes at most for each input byte
    char* dst = nullptr;
    Cp932Cache cache;
    int line = 1;
    size_t counted = 0;  // line ends are counted up to here
    size_t i = 0;
    while (i < length) {
        if (p[i] < 0x80) {
            // ASCII runs, the bulk of most files, eight bytes at a time.
            size_t run = i + 1;
            while (run + 8 <= length) {
                uint64_t word;
                std::memcpy(&word, p + run, sizeof word);
                if (word & 0x8080808080808080ull) break;
                run += 8;
            }
            while (run < length && p[run] < 0x80) ++run;
            if (dst) {
                std::memcpy(dst, p + i, run - i);
                dst += run - i;
            }
            i = run;
            continue;
        }
        if (!dst) {
            buffer.reset(new char[length * 2 + 2]);
            std::memcpy(buffer.get(), p, i);
            dst = buffer.get() + i;
        }
        // Three-byte sequences (kana, kanji, full-width forms) are the bulk of a
        // Japanese text: one met before is found by its bytes, already checked.
        if (length - i >= 4) {
            uint32_t word;
            std::memcpy(&word, p + i, sizeof word);
            const Cp932Cache::Seen& seen = cache.seen[seen_index(word & 0xFFFFFF)];
            if (seen.key == (word & 0xFFFFFF)) {
                std::memcpy(dst, seen.bytes, 2);
                dst += seen.length;
                i += 3;
                continue;
            }
        }
        const Utf8Sequence seq = utf8_sequence(p + i, length - i);
        const size_t n = seq.length;
        if (n == 0 && !lenient) return -1;
        const Cp932Cache::Slot* slot = n ? &cache.lookup(seq.code) : nullptr;
        if (slot && slot->length) {
            std::memcpy(dst, slot->bytes, 2);  // the second byte is ignored for one-byte forms
            dst += slot->length;
            if (n == 3) {
                // The three bytes as a little-endian load gives them, as looked up above.
                const uint32_t key = uint32_t{p[i]} | uint32_t{p[i + 1]} << 8 | uint32_t{p[i + 2]} << 16;
                Cp932Cache::Seen& seen = cache.seen[seen_index(key)];
                seen.key = key;
                seen.length = slot->length;
                std::memcpy(seen.bytes, slot->bytes, 2);
            }
        } else {
            line += static_cast<int>(std::count(p + counted, p + i, '\n'));
            counted = i;
            add_line(unmappable_lines, line);
            std::memcpy(dst, GETA, 2);
            dst += 2;
        }
        i += n ? n : 1;
    }
    if (!dst) return 0;
    out->assign(buffer.get(), static_cast<size_t>(dst - buffer.get()));
    return 1;
}

}  // namespace

// Validity alone (no output): 1 valid with a multi-byte sequence, 0 ASCII, -1 invalid.
static int utf8_kind(const uint8_t* p, size_t length) {
    bool multi = false;
    size_t i = 0;
    while (i < length) {
        if (p[i] < 0x80) {
            ++i;
            while (i + 8 <= length) {
                uint64_t word;
                std::memcpy(&word, p + i, sizeof word);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            continue;
        }
        const size_t n = utf8_sequence(p + i, length - i).length;
        if (n == 0) return -1;
        multi = true;
        i += n;
    }
    return multi ? 1 : 0;
}

TextEncoding detect_text_encoding(const char* bytes, size_t length) {
    if (starts_with_bom(bytes, length)) return TEXT_UTF8;
    return utf8_kind(reinterpret_cast<const uint8_t*>(bytes), length) == 1 ? TEXT_UTF8 : TEXT_SHIFT_JIS;
}

std::string text_to_sjis(const std::string& bytes, TextConversion* report) {
    TextConversion found;
    found.byte_order_mark = starts_with_bom(bytes.data(), bytes.size());
    const size_t skip = found.byte_order_mark ? BOM_SIZE : 0;
    std::string out;
    const int kind = utf8_to_cp932(reinterpret_cast<const uint8_t*>(bytes.data()) + skip, bytes.size() - skip,
                                   found.byte_order_mark, &out, &found.unmappable_lines);
    found.encoding = kind == 1 || found.byte_order_mark ? TEXT_UTF8 : TEXT_SHIFT_JIS;
    if (kind != 1) {
        found.unmappable_lines.clear();
        out = bytes.substr(skip);  // ASCII, or Shift-JIS whole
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
