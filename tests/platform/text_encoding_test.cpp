// Telling UTF-8 files from Shift-JIS ones, converting them, and taking the text apart
// into the pieces the readers of menu, memo and colour files use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dos_fixture.h"
#include "platform/charset.h"
#include "platform/text_encoding.h"

namespace {

TEST(TextEncoding, UnicodeOnlyWhenValidThroughoutWithAMultiByteSequence) {
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding expected;
    } cases[] = {
        {"ASCII only", "t;Tools\r\nls -la\n", TEXT_SHIFT_JIS},
        {"empty", "", TEXT_SHIFT_JIS},
        {"Shift-JIS", utf8_to_sjis("t;日本語\nｱｲｳ\n"), TEXT_SHIFT_JIS},
        {"UTF-8", "t;日本語\n", TEXT_UTF8},
        {"UTF-8, a four-byte character", "x \xF0\x9F\x98\x80", TEXT_UTF8},
        {"byte-order mark alone", "\xEF\xBB\xBF", TEXT_UTF8},
        {"byte-order mark before ASCII", "\xEF\xBB\xBF" "a\n", TEXT_UTF8},
        {"byte-order mark before broken bytes", "\xEF\xBB\xBF" "a\xFF", TEXT_UTF8},
        {"UTF-8 ending in a character", "日本", TEXT_UTF8},
        {"invalid after valid sequences", "日本語\n" + utf8_to_sjis("日本語"), TEXT_SHIFT_JIS},
        {"overlong slash (C0 AF)", "a\xC0\xAF", TEXT_SHIFT_JIS},
        {"overlong three bytes (E0 80 AF)", "\xE0\x80\xAF", TEXT_SHIFT_JIS},
        {"overlong four bytes (F0 8F BF BF)", "\xF0\x8F\xBF\xBF", TEXT_SHIFT_JIS},
        {"lone surrogate (ED A0 80)", "日\xED\xA0\x80", TEXT_SHIFT_JIS},
        {"above 10FFFF (F4 90 80 80)", "\xF4\x90\x80\x80", TEXT_SHIFT_JIS},
        {"above 10FFFF (F5 80 80 80)", "é\xF5\x80\x80\x80", TEXT_SHIFT_JIS},
        {"sequence cut at the end", "日本\xE8\xAA", TEXT_SHIFT_JIS},
        {"lead byte alone at the end", "日本\xE8", TEXT_SHIFT_JIS},
        {"continuation byte alone", "\x80", TEXT_SHIFT_JIS},
        {"continuation byte after a character", "é\x80", TEXT_SHIFT_JIS},
        {"three bytes, the second not a continuation", "\xE6\x97" "a", TEXT_SHIFT_JIS},
        {"four bytes, the third not a continuation", "\xF0\x9F" "a\x80", TEXT_SHIFT_JIS},
        {"multi-byte after a long ASCII run", std::string(1000, 'a') + "é", TEXT_UTF8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detect_text_encoding(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(TextEncoding, UnicodeTextBecomesShiftJisWithGetaForWhatItLacks) {
    TextConversion report;
    // The byte-order mark goes; 😀 and é have no Shift-JIS form; ～ and ① are CP932's.
    std::string sjis_text = text_to_sjis("\xEF\xBB\xBF" "a～①\n😀b\nc\né😀\n", &report);
    EXPECT_EQ(sjis_text, utf8_to_sjis("a～①\n") + "\x81\xAC" "b\nc\n\x81\xAC\x81\xAC\n");
    EXPECT_EQ(report.encoding, TEXT_UTF8);
    EXPECT_TRUE(report.byte_order_mark);
    EXPECT_THAT(report.unmappable_lines, testing::ElementsAre(2, 4));

    // Two-byte characters that CP932 has.
    EXPECT_EQ(text_to_sjis("¢§°×", &report), "\x81\x91\x81\x98\x81\x8B\x81\x7E");
    EXPECT_TRUE(report.unmappable_lines.empty());
    // Characters met again, and one whose first bytes are another's, convert as themselves.
    EXPECT_EQ(text_to_sjis("¢¢¢", &report), "\x81\x91\x81\x91\x81\x91");
    EXPECT_EQ(text_to_sjis("日一丗日一丗", &report), utf8_to_sjis("日一丗日一丗"));
    // A stray byte after an ASCII run: not UTF-8 after all.
    EXPECT_EQ(text_to_sjis("日a\x80", &report), "日a\x80");
    // A character without a form, then bytes that are not UTF-8: Shift-JIS, nothing named.
    EXPECT_EQ(text_to_sjis("😀\n\xFF", &report), "😀\n\xFF");
    EXPECT_TRUE(report.unmappable_lines.empty());

    const std::string original = utf8_to_sjis("表示\n") + "\xFF\x80";
    EXPECT_EQ(text_to_sjis(original, &report), original);
    EXPECT_EQ(report.encoding, TEXT_SHIFT_JIS);
    EXPECT_TRUE(report.unmappable_lines.empty());
    EXPECT_EQ(text_to_sjis("\xEF\xBB\xBF", nullptr), "");
    // A file that says it is UTF-8 and then is not: what is broken shows as 〓.
    EXPECT_EQ(text_to_sjis("\xEF\xBB\xBF" "a\n\xFF日\n", &report), "a\n\x81\xAC" + utf8_to_sjis("日\n"));
    EXPECT_EQ(report.encoding, TEXT_UTF8);
    EXPECT_THAT(report.unmappable_lines, testing::ElementsAre(2));
}

std::vector<std::string> pieces(const std::string& file_bytes, size_t size) {
    DosTree t;
    t.start();
    t.file("F.TXT", file_bytes);
    DosFile* f = dos_open("D:\\F.TXT", DOS_OPEN_READ);
    UserTextFile text;
    read_user_text(f, 1 << 20, &text);
    dos_close(f);
    std::vector<std::string> out;
    std::vector<char> buf(size);
    while (user_text_read_line(&text, buf.data(), size)) out.push_back(buf.data());
    return out;
}

TEST(TextEncoding, PiecesAreCutByBytesInShiftJisAndByCharactersInUnicode) {
    const std::string hon = utf8_to_sjis("本");
    // Shift-JIS, as DOS reads it: cut after four bytes, in the middle of a character.
    EXPECT_THAT(pieces(utf8_to_sjis("a日本語\r\nx"), 5),
                testing::ElementsAre(utf8_to_sjis("a日") + hon[0], hon.substr(1) + utf8_to_sjis("語\n"), "x"));
    // The same line in UTF-8: the piece ends before the character that would not fit.
    EXPECT_THAT(pieces("a日本語\r\nx", 5),
                testing::ElementsAre(utf8_to_sjis("a日"), utf8_to_sjis("本語"), "\n", "x"));
    // A NUL ends its line, whatever follows on it; the line end stays.
    EXPECT_THAT(pieces(std::string("ec\0ho x\r\nSET A=\r\n", 17), 128), testing::ElementsAre("ec\n", "SET A=\n"));
    EXPECT_THAT(pieces(std::string("abcdefgh\0ij\nk", 14), 4), testing::ElementsAre("abc", "def", "gh\n", "k"));
    EXPECT_THAT(pieces(std::string("\0", 1), 128), testing::ElementsAre(""));
}

TEST(TextEncoding, AFileIsReadUpToTheBoundAndEndsOnALine) {
    DosTree t;
    t.start();
    t.file("BIG.TXT", "日本\r\n語\r\n" + std::string(100, 'x'));
    DosFile* f = dos_open("D:\\BIG.TXT", DOS_OPEN_READ);
    UserTextFile text;
    read_user_text(f, 20, &text);
    dos_close(f);
    EXPECT_TRUE(text.cut_short);
    EXPECT_EQ(text.text, utf8_to_sjis("日本\n語\n"));
    EXPECT_EQ(text.conversion.encoding, TEXT_UTF8);

    t.file("SMALL.TXT", "a\r\nb\x1A" "c");
    f = dos_open("D:\\SMALL.TXT", DOS_OPEN_READ);
    read_user_text(f, 4, &text);
    dos_close(f);
    EXPECT_FALSE(text.cut_short) << "1Ah ends the text";
    EXPECT_EQ(text.text, "a\nb");

    // A CR LF across the edge of the file's read buffer is one line end.
    t.file("EDGE.TXT", std::string(65535, 'x') + "\r\n\r\ny");
    f = dos_open("D:\\EDGE.TXT", DOS_OPEN_READ);
    read_user_text(f, 1 << 20, &text);
    dos_close(f);
    EXPECT_EQ(text.text, std::string(65535, 'x') + "\n\ny");
}

}  // namespace
