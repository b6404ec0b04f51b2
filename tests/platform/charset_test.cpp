// Shift-JIS and JIS codes of double-byte characters, and the conversions between
// Shift-JIS (CP932) and UTF-8 with what they do to bytes that convert to nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/charset.h"

namespace {

TEST(Charset, EveryDoubleByteCodeHasOneJisCodeAndComesBack) {
    const int leads[][2] = {{0x81, 0x9F}, {0xE0, 0xEF}};
    for (const auto& range : leads)
        for (int lead = range[0]; lead <= range[1]; ++lead)
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const uint16_t jis = sjis_to_jis(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
                ASSERT_GE(jis >> 8, 0x21) << std::hex << lead << " " << trail;
                ASSERT_LE(jis >> 8, 0x7E) << std::hex << lead << " " << trail;
                ASSERT_GE(jis & 0xFF, 0x21) << std::hex << lead << " " << trail;
                ASSERT_LE(jis & 0xFF, 0x7E) << std::hex << lead << " " << trail;
                uint8_t l = 0, t = 0;
                jis_to_sjis(jis, &l, &t);
                ASSERT_EQ(l, lead) << std::hex << jis;
                ASSERT_EQ(t, trail) << std::hex << jis;
            }
    // Known points at the edges of the ranges: 漢 字, the last code below 9Fh's end,
    // and the first of E0h.
    EXPECT_EQ(sjis_to_jis(0x8A, 0xBF), 0x3441);
    EXPECT_EQ(sjis_to_jis(0x8E, 0x9A), 0x3B7A);
    EXPECT_EQ(sjis_to_jis(0x9F, 0xFC), 0x5E7E);
    EXPECT_EQ(sjis_to_jis(0xE0, 0x40), 0x5F21);
    EXPECT_EQ(sjis_to_jis(0x81, 0x40), 0x2121);
}

TEST(Charset, BytesThatConvertToNothing) {
    struct Case {
        const char* name;
        std::string sjis, utf8;
    } cases[] = {
        {"plain", "a\x8A\xBF" "b", "a漢b"},
        {"an unassigned pair is one question mark", "a\x85\x40" "b", "a?b"},
        {"an unassigned pair at the very end", "a\x85\x40", "a?"},
        {"a lead byte alone at the end", "a\x88", "a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sjis_to_utf8(c.sjis), c.utf8);
    }
    // UTF-8 that is not valid, or has no Shift-JIS form, is left out.
    EXPECT_EQ(utf8_to_sjis("a\xFF" "b"), "ab");
    EXPECT_EQ(utf8_to_sjis("a😀b"), "ab");
    EXPECT_EQ(utf8_to_sjis("漢"), "\x8A\xBF");
    // Host text keeps its bytes unless it converts there and back unchanged.
    EXPECT_EQ(host_text_to_sjis("漢"), "\x8A\xBF");
    EXPECT_EQ(host_text_to_sjis("a\xFF"), "a\xFF");
}

}  // namespace
