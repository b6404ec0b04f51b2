// The terminal key decoder: byte sequences as terminals send them, and the PC-9801
// key words and shift bits they must give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/terminal_keys.h"
#include "platform/charset.h"
#include "platform/machine.h"

namespace {

struct Decoder {
    KeyDecoder d;
    Decoder(const char* term = "xterm-256color") { EXPECT_EQ(key_decoder_open(&d, term), 0); }
    ~Decoder() { key_decoder_close(&d); }
    std::vector<uint16_t> feed(const std::string& bytes) {
        std::vector<uint16_t> out;
        key_decoder_feed(&d, bytes.data(), bytes.size(), &out);
        return out;
    }
    std::vector<uint16_t> feed_and_flush(const std::string& bytes) {
        std::vector<uint16_t> out = feed(bytes);
        if (key_decoder_waiting(&d)) key_decoder_flush(&d, &out);
        return out;
    }
};

using Words = std::vector<uint16_t>;

struct KeyCase {
    const char* what;
    std::string bytes;
    Words words;
    uint8_t shift;
};

TEST(TerminalKeys, TableOfTerminalKeys) {
    const KeyCase cases[] = {
        {"Esc alone", "\x1b", {0x001B}, 0},
        {"Enter", "\r", {0x1C0D}, 0},
        {"Backspace DEL", "\x7f", {0x0E08}, 0},
        {"Backspace ^H", "\x08", {0x0E08}, 0},
        {"Tab", "\t", {0x0F09}, 0},
        {"Space", " ", {0x3420}, 0},
        {"Up", "\x1b[A", {0x3A00}, 0},
        {"Left SS3", "\x1bOD", {0x3B00}, 0},
        {"SS3 key then text", "\x1bOPy", {0x6200, 0x1579}, 0},
        {"Right", "\x1b[C", {0x3C00}, 0},
        {"Down", "\x1b[B", {0x3D00}, 0},
        {"Insert", "\x1b[2~", {0x3800}, 0},
        {"Delete", "\x1b[3~", {0x3900}, 0},
        {"Home", "\x1b[H", {0x3E00}, 0},
        {"Home vt220", "\x1b[1~", {0x3E00}, 0},
        {"End is HELP", "\x1b[F", {0x3F00}, 0},
        {"End vt220 is HELP", "\x1b[4~", {0x3F00}, 0},
        {"F12 is HELP", "\x1b[24~", {0x3F00}, 0},
        {"Page Down is ROLL UP", "\x1b[6~", {0x3600}, 0},
        {"Page Up is ROLL DOWN", "\x1b[5~", {0x3700}, 0},
        {"F1", "\x1bOP", {0x6200}, 0},
        {"F5", "\x1b[15~", {0x6600}, 0},
        {"F1 and F5 of the Linux console", "\x1b[[A\x1b[[E", {0x6200, 0x6600}, 0},
        {"F10", "\x1b[21~", {0x6B00}, 0},
        {"Shift+F1", "\x1b[1;2P", {0x8200}, SHIFT_BIT_SHIFT},
        {"Shift+F10", "\x1b[21;2~", {0x8B00}, SHIFT_BIT_SHIFT},
        {"Ctrl+F1", "\x1b[1;5P", {0x9200}, SHIFT_BIT_CTRL},
        {"Ctrl+F10", "\x1b[21;5~", {0x9B00}, SHIFT_BIT_CTRL},
        {"Ctrl+Up keeps the key", "\x1b[1;5A", {0x3A00}, SHIFT_BIT_CTRL},
        {"letter", "y", {0x1579}, 0},
        {"upper-case letter", "Y", {0x1559}, 0},
        {"digit", "3", {0x0333}, 0},
        {"zero", "0", {0x0A30}, 0},
        {"symbols on their keys", ";:@[]-^\\,./_", {0x263B, 0x273A, 0x1A40, 0x1B5B, 0x285D, 0x0B2D, 0x0C5E, 0x0D5C, 0x302C, 0x312E, 0x322F, 0x335F}, 0},
        {"shifted symbols", "!+*?)=~|`{}<>", {0x0121, 0x262B, 0x272A, 0x323F, 0x0929, 0x0B3D, 0x0C7E, 0x0D7C, 0x1A60, 0x1B7B, 0x287D, 0x303C, 0x313E}, 0},
        {"Ctrl+letter", "\x01", {0x1D01}, SHIFT_BIT_CTRL},
        {"Ctrl+Z", "\x1a", {0x291A}, SHIFT_BIT_CTRL},
        {"Alt is GRPH", "\x1bx", {0x2A78}, SHIFT_BIT_GRPH},
        {"unknown sequence dropped", "\x1b[99~", {}, 0},
        {"Ctrl+a in xterm's modifyOtherKeys form", "\x1b[27;5;97~", {0x1D01}, SHIFT_BIT_CTRL},
        {"Shift+A in that form", "\x1b[27;2;65~", {0x1D41}, SHIFT_BIT_SHIFT},
    };
    for (const KeyCase& c : cases) {
        Decoder dec;
        EXPECT_EQ(dec.feed_and_flush(c.bytes), c.words) << c.what;
        EXPECT_EQ(dec.d.shift, c.shift) << c.what;
        EXPECT_EQ(dec.d.caps, 0) << c.what;  // no report: CAPS is not known
    }
}

// What each terminal sends for F1-F10, alone and with SHIFT, CTRL and CTRL+SHIFT (from
// their terminfo entries and manuals, and read from the terminals themselves): every
// form gives the PC-9801 key, f-n, SHIFT+f-n or CTRL+f-n, with the shift bits held.
struct TerminalForms {
    const char* terminal;
    const char* term;  // TERM as the terminal sets it
    const char* plain[10];
    const char* shift[10];
    const char* ctrl[10];
    const char* ctrl_shift[10];
};

const TerminalForms FUNCTION_KEY_FORMS[] = {
    {"xterm, VTE, tmux", "xterm-256color",
     {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1b[1;2P", "\x1b[1;2Q", "\x1b[1;2R", "\x1b[1;2S", "\x1b[15;2~", "\x1b[17;2~", "\x1b[18;2~", "\x1b[19;2~", "\x1b[20;2~", "\x1b[21;2~"},
     {"\x1b[1;5P", "\x1b[1;5Q", "\x1b[1;5R", "\x1b[1;5S", "\x1b[15;5~", "\x1b[17;5~", "\x1b[18;5~", "\x1b[19;5~", "\x1b[20;5~", "\x1b[21;5~"},
     {"\x1b[1;6P", "\x1b[1;6Q", "\x1b[1;6R", "\x1b[1;6S", "\x1b[15;6~", "\x1b[17;6~", "\x1b[18;6~", "\x1b[19;6~", "\x1b[20;6~", "\x1b[21;6~"}},
    {"kitty keyboard protocol", "xterm-kitty",
     {"\x1b[P", "\x1b[Q", "\x1b[13~", "\x1b[S", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1b[1;2:1P", "\x1b[1;2:1Q", "\x1b[13;2:1~", "\x1b[1;2:1S", "\x1b[15;2:1~", "\x1b[17;2:1~", "\x1b[18;2:1~", "\x1b[19;2:1~", "\x1b[20;2:1~", "\x1b[21;2:1~"},
     {"\x1b[1;5P", "\x1b[1;5Q", "\x1b[13;5~", "\x1b[1;5S", "\x1b[15;5~", "\x1b[17;5~", "\x1b[18;5~", "\x1b[19;5~", "\x1b[20;5~", "\x1b[21;5~"},
     {"\x1b[1;6:2P", "\x1b[1;6Q", "\x1b[13;6~", "\x1b[1;6S", "\x1b[15;6~", "\x1b[17;6~", "\x1b[18;6~", "\x1b[19;6~", "\x1b[20;6~", "\x1b[21;6:2~"}},
    {"Konsole", "konsole",
     {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1bO2P", "\x1bO2Q", "\x1bO2R", "\x1bO2S", "\x1b[15;2~", "\x1b[17;2~", "\x1b[18;2~", "\x1b[19;2~", "\x1b[20;2~", "\x1b[21;2~"},
     {"\x1bO5P", "\x1bO5Q", "\x1bO5R", "\x1bO5S", "\x1b[15;5~", "\x1b[17;5~", "\x1b[18;5~", "\x1b[19;5~", "\x1b[20;5~", "\x1b[21;5~"},
     {"\x1bO6P", "\x1bO6Q", "\x1bO6R", "\x1bO1;6S", "\x1b[15;6~", "\x1b[17;6~", "\x1b[18;6~", "\x1b[19;6~", "\x1b[20;6~", "\x1b[21;6~"}},
    {"urxvt", "rxvt-unicode-256color",
     {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1b[23~", "\x1b[24~", "\x1b[25~", "\x1b[26~", "\x1b[28~", "\x1b[29~", "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~"},
     {"\x1b[11^", "\x1b[12^", "\x1b[13^", "\x1b[14^", "\x1b[15^", "\x1b[17^", "\x1b[18^", "\x1b[19^", "\x1b[20^", "\x1b[21^"},
     {"\x1b[23^", "\x1b[24^", "\x1b[25^", "\x1b[26^", "\x1b[28^", "\x1b[29^", "\x1b[31^", "\x1b[32^", "\x1b[33^", "\x1b[34^"}},
    // SHIFT by '$' and CTRL+SHIFT by '@', as urxvt marks its other keys.
    {"urxvt's other marks", "rxvt-unicode",
     {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1b[11$", "\x1b[12$", "\x1b[13$", "\x1b[14$", "\x1b[15$", "\x1b[17$", "\x1b[18$", "\x1b[19$", "\x1b[20$", "\x1b[21$"},
     {"\x1b[11^", "\x1b[12^", "\x1b[13^", "\x1b[14^", "\x1b[15^", "\x1b[17^", "\x1b[18^", "\x1b[19^", "\x1b[20^", "\x1b[21^"},
     {"\x1b[11@", "\x1b[12@", "\x1b[13@", "\x1b[14@", "\x1b[15@", "\x1b[17@", "\x1b[18@", "\x1b[19@", "\x1b[20@", "\x1b[21@"}},
    // CTRL with a function key sends the plain key there: no CTRL forms.
    {"Linux console", "linux",
     {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1b[23~", "\x1b[24~", "\x1b[25~", "\x1b[26~", "\x1b[28~", "\x1b[29~", "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~"},
     {},
     {}},
    {"GNU screen in the Linux console", "screen.linux",
     {"\x1b[[A", "\x1b[[B", "\x1b[[C", "\x1b[[D", "\x1b[[E", "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"},
     {"\x1b[23~", "\x1b[24~", "\x1b[25~", "\x1b[26~", "\x1b[28~", "\x1b[29~", "\x1b[31~", "\x1b[32~", "\x1b[33~", "\x1b[34~"},
     {},
     {}},
};

// The bytes with ESC spelt out, for the messages.
std::string readable(const std::string& bytes) {
    std::string text;
    for (char c : bytes) text += c == '\x1b' ? std::string("ESC ") : std::string(1, c);
    return text;
}

TEST(TerminalKeys, EveryFunctionKeyFormOfTheCommonTerminals) {
    for (const TerminalForms& t : FUNCTION_KEY_FORMS) {
        const struct {
            const char* const* forms;
            uint8_t scan;   // of f-1
            uint8_t shift;  // the bits held
        } groups[] = {{t.plain, 0x62, 0},
                      {t.shift, 0x82, SHIFT_BIT_SHIFT},
                      {t.ctrl, 0x92, SHIFT_BIT_CTRL},
                      {t.ctrl_shift, 0x92, SHIFT_BIT_CTRL | SHIFT_BIT_SHIFT}};
        Decoder dec(t.term);
        for (const auto& g : groups) {
            for (int n = 0; n < 10 && g.forms[n]; n++) {
                const std::string what = std::string(t.terminal) + ": " + readable(g.forms[n]);
                // A letter typed right after the key is typed too, nothing lost or added.
                const Words words = dec.feed(std::string(g.forms[n]) + "y");
                EXPECT_EQ(words, (Words{static_cast<uint16_t>((g.scan + n) << 8), 0x1579})) << what;
                EXPECT_FALSE(key_decoder_waiting(&dec.d)) << what;
                // The key alone, for its shift bits (the letter's are none).
                dec.feed(g.forms[n]);
                EXPECT_EQ(dec.d.shift, g.shift) << what;
            }
        }
    }
}

TEST(TerminalKeys, OtherKeysOfUrxvtAndKonsole) {
    const KeyCase cases[] = {
        // F11 and F12 where SHIFT does not add ten: F11 nothing, F12 HELP.
        {"xterm's F11", "\x1b[23~", {}, 0},
        {"xterm's F12", "\x1b[24~", {0x3F00}, 0},
        {"urxvt's SHIFT+F11", "\x1b[23$", {}, SHIFT_BIT_SHIFT},
        {"urxvt's SHIFT+F12", "\x1b[24$", {0x3F00}, SHIFT_BIT_SHIFT},
        {"urxvt's SHIFT+Delete", "\x1b[3$", {0x3900}, SHIFT_BIT_SHIFT},
        {"urxvt's CTRL+Page Down", "\x1b[6^", {0x3600}, SHIFT_BIT_CTRL},
        {"urxvt's SHIFT+Up", "\x1b[a", {0x3A00}, SHIFT_BIT_SHIFT},
        {"urxvt's CTRL+Left", "\x1bOd", {0x3B00}, SHIFT_BIT_CTRL},
        {"Konsole's SHIFT+Home", "\x1bO2H", {0x3E00}, SHIFT_BIT_SHIFT},
        // Not keys: the answer to a mode request, a '$' after more than a number, an
        // SS3 form with a final no key has; the letter after each is still typed.
        {"mode report", "\x1b[2;1$y", {}, 0},
        {"'$' after two numbers", "\x1b[1;2$", {}, 0},
        {"SS3 with a final of no key", "\x1bO5Z", {}, 0},
        {"'^' after two numbers", "\x1b[1;5^", {}, 0},
    };
    for (const KeyCase& c : cases) {
        Decoder dec;
        Words words = dec.feed_and_flush(c.bytes);
        EXPECT_EQ(words, c.words) << c.what << ": " << readable(c.bytes);
        EXPECT_EQ(dec.d.shift, c.shift) << c.what << ": " << readable(c.bytes);
        EXPECT_EQ(dec.feed_and_flush("y"), (Words{0x1579})) << c.what << ": " << readable(c.bytes);
    }
    // A key split across reads, and ESC O with its parameters cut off by the wait.
    Decoder dec("rxvt-unicode");
    EXPECT_TRUE(dec.feed("\x1b[2").empty());
    EXPECT_TRUE(dec.feed("4").empty());
    EXPECT_EQ(dec.feed("$"), (Words{0x3F00}));
    EXPECT_TRUE(dec.feed("\x1bO5").empty());
    EXPECT_EQ(dec.feed("Q"), (Words{0x9300}));
    EXPECT_TRUE(dec.feed_and_flush("\x1bO1;").empty());
    EXPECT_EQ(dec.feed_and_flush("y"), (Words{0x1579}));
}

TEST(TerminalKeys, WithoutATerminalNameTheKeysAreXterms) {
    for (const char* term : {static_cast<const char*>(nullptr), "", "no-such-terminal"}) {
        Decoder dec(term);
        EXPECT_EQ(dec.feed_and_flush("\x1bOP\x1b[A"), (Words{0x6200, 0x3A00})) << (term ? term : "(none)");
    }
}

TEST(TerminalKeys, EscWaitsForTheRestOfASequence) {
    Decoder dec;
    // A sequence split across reads is one key, not Esc and typed text.
    EXPECT_TRUE(dec.feed("\x1b").empty());
    EXPECT_TRUE(key_decoder_waiting(&dec.d));
    EXPECT_TRUE(dec.feed("[").empty());
    EXPECT_EQ(dec.feed("A"), (Words{0x3A00}));
    EXPECT_FALSE(key_decoder_waiting(&dec.d));
    // Esc typed and nothing after it: the key arrives once the wait runs out.
    EXPECT_TRUE(dec.feed("\x1b").empty());
    Words out;
    key_decoder_flush(&dec.d, &out);
    EXPECT_EQ(out, (Words{0x001B}));
    // Esc right before an arrow key: both keys.
    EXPECT_EQ(dec.feed("\x1b\x1b[B"), (Words{0x001B, 0x3D00}));
}

TEST(TerminalKeys, Utf8TextArrivesAsShiftJis) {
    Decoder dec;
    std::string sj = sjis("あ漢ｶ×");
    ASSERT_EQ(sj.size(), 7u);
    Words expected;
    // Each byte comes with the scan code of typed text, never one of a real key (0 is ESC).
    for (char b : sj) expected.push_back(static_cast<uint16_t>(SCAN_TEXT_BYTE << 8 | static_cast<uint8_t>(b)));
    EXPECT_EQ(dec.feed("あ漢ｶ×"), expected);
    // Split in the middle of a character.
    std::string a = "あ";
    EXPECT_TRUE(dec.feed(a.substr(0, 1)).empty());
    EXPECT_EQ(dec.feed(a.substr(1)), (Words{expected[0], expected[1]}));
}

TEST(TerminalKeys, InvalidUtf8AndGarbageAreDroppedSafely) {
    Decoder dec;
    // Invalid UTF-8 in the middle of text: the text around it survives.
    EXPECT_EQ(dec.feed_and_flush("a\xff\xfe" "b\xe3\x81" "c"), (Words{0x1D61, 0x2D62, 0x2B63}));
    // A two-byte lead with no continuation: the letter after it is still typed.
    EXPECT_EQ(dec.feed_and_flush("\xc3" "d"), (Words{0x1F64}));
    // An overlong form is no character: its lead goes, the rest are stray bytes, and
    // the 9Bh among them is CSI.
    EXPECT_EQ(dec.feed_and_flush("\xe0\x9b\x80" "A"), (Words{0x3A00}));
    // A character without a Shift-JIS form gives nothing.
    EXPECT_TRUE(dec.feed_and_flush("\xf0\x9f\x98\x80").empty());
    // An endless escape sequence is dropped, and typing goes on after it.
    std::string junk = "\x1b[" + std::string(200, '1');
    dec.feed(junk);
    EXPECT_EQ(dec.feed_and_flush("y"), (Words{0x1579}));
    // Random bytes never wedge the decoder.
    std::string noise;
    for (int i = 0; i < 4096; i++) noise.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    dec.feed_and_flush(noise);
    EXPECT_EQ(dec.feed_and_flush("\r"), (Words{0x1C0D}));
}

TEST(TerminalKeys, ControlSequencesThatCrashedTheLibraryAreDropped) {
    // Every pair of an intermediate byte and a final byte after CSI, as ESC [ and as
    // the C1 byte 9Bh, whole and split across reads: nothing comes of them, and the
    // next key still arrives.
    for (int intermediate = 0x20; intermediate <= 0x2F; intermediate++) {
        for (int final = 0x40; final <= 0x7E; final++) {
            const std::string tail{static_cast<char>(intermediate), static_cast<char>(final)};
            for (const std::string& seq : {"\x1b[" + tail, "\x1b[1;2" + tail, "\x9b" + tail}) {
                Decoder dec;
                EXPECT_TRUE(dec.feed_and_flush(seq).empty()) << seq.substr(1);
                EXPECT_TRUE(dec.feed(seq.substr(0, 2)).empty());
                EXPECT_EQ(dec.feed_and_flush(seq.substr(2) + "y"), (Words{0x1579})) << seq.substr(1);
            }
        }
    }
    // Private forms (reports nobody asked for) are no keys either; the library takes
    // ESC [ > H for a key it leaves unset.
    for (const char* seq : {"\x1b[>H", "\x1b[<0;1;1M", "\x1b[=1c", "\x1b[>1;2c"}) {
        Decoder dec;
        EXPECT_EQ(dec.feed_and_flush(std::string(seq) + "y"), (Words{0x1579})) << seq + 1;
    }
    // 9Bh is CSI in its 8-bit form; other stray C1 bytes are dropped.
    Decoder dec;
    EXPECT_EQ(dec.feed_and_flush("\x9b" "A\x9d" "b"), (Words{0x3A00, 0x2D62}));
    // A control string (a terminal's report) is dropped up to its end, and never
    // swallows the keys after it; opened and cut off at once, it was Alt and a key.
    EXPECT_EQ(dec.feed_and_flush("\x1bP1$r0m\x1b\\\x1b]11;rgb:0/0/0\x07y"), (Words{0x1579}));
    EXPECT_EQ(dec.feed_and_flush("\x1bPq\x1b[A"), (Words{0x3A00}));
    EXPECT_EQ(dec.feed_and_flush("\x1b]\x1b[B"), (Words{0x285D, 0x3D00}));
    EXPECT_EQ(dec.feed_and_flush("\x1bP"), (Words{0x1950}));
    EXPECT_EQ(dec.d.shift, SHIFT_BIT_GRPH);

    // ESC [ n ~ with no number, or one past the function keys, is no key; nor is the
    // modifyOtherKeys form without its character (the library reads one it was not
    // sent), nor a sequence of more numbers than any key sends.
    for (const char* seq : {"\x1b[~", "\x1b[0~", "\x1b[35~", "\x1b[597~", "\x1b[;5~", "\x9b\xf5~",
                            "\x1b[27~", "\x1b[27;5~", "\x1b[27;5;~", "\x1b[2<7;;~",
                            "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;5A"}) {
        Decoder dec;
        EXPECT_EQ(dec.feed_and_flush(std::string(seq) + "y"), (Words{0x1579})) << seq + 1;
    }

    // A control string or a sequence cut off by the wait is dropped, not typed; one
    // longer than any key is dropped as it comes, and what follows it is typed.
    Decoder cut;
    EXPECT_TRUE(cut.feed_and_flush("\x1bP1").empty());
    EXPECT_EQ(cut.feed_and_flush("\x1b[" + std::string(63, '1')), (Words{}));
    Decoder longer;
    longer.feed("\x1b[" + std::string(63, '1'));
    EXPECT_EQ(longer.feed_and_flush("A"), (Words{0x1D41}));

    // An old-style mouse report, which we never ask for, followed by text: the text is
    // typed (the library would read its first bytes as the report's coordinates).
    Decoder mouse;
    EXPECT_EQ(mouse.feed_and_flush("\x1b[M\x01\xe1\x92\x9b%R"), (Words{0x1D01, 0x0525, 0x1352}));

    // ESC [ ~ right after a sequence that left 27 and no character code behind: the
    // library would take both from its stack.
    Decoder stale;
    EXPECT_EQ(stale.feed_and_flush("\x1b[27;;;D\x1b[~y"), (Words{0x3B00, 0x1579}));

    // The fuzzer's find: here the library hands back a key symbol it never set.
    Decoder found;
    found.feed_and_flush("\x1b*P\x1b[027\xa3~\x1b*P\x1b[027;~u\x1b[597\xbc;=u\x1b[574\xff;;;;;;;;;;;;;;;;;;;;;;;;;;4~s");
    const Words after = found.feed_and_flush("y");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), 0x1579);
}

TEST(TerminalKeys, KittyProtocolReportsModifierKeys) {
    // The device's answer alone says nothing of the protocol.
    Decoder plain;
    plain.feed("\x1b[?62;22c");
    EXPECT_FALSE(plain.d.kitty_supported);
    EXPECT_TRUE(plain.d.device_answered);

    Decoder dec;
    dec.feed("\x1b[?0u\x1b[?62;22c");
    EXPECT_TRUE(dec.d.kitty_supported);
    EXPECT_TRUE(dec.d.device_answered);
    // SHIFT pressed alone, then released.
    EXPECT_TRUE(dec.feed("\x1b[57441;2u").empty());
    EXPECT_EQ(dec.d.shift, SHIFT_BIT_SHIFT);
    EXPECT_TRUE(dec.d.modifier_reports);
    EXPECT_TRUE(dec.feed("\x1b[57441;1:3u").empty());
    EXPECT_EQ(dec.d.shift, 0);
    // CTRL held while F3 is pressed and released.
    dec.feed("\x1b[57442;5u");
    EXPECT_EQ(dec.d.shift, SHIFT_BIT_CTRL);
    EXPECT_EQ(dec.feed("\x1b[13;5~"), (Words{0x9400}));
    EXPECT_TRUE(dec.feed("\x1b[13;5:3~").empty());
    dec.feed("\x1b[57442;1:3u");
    EXPECT_EQ(dec.d.shift, 0);

    const KeyCase cases[] = {
        {"letter", "\x1b[97u", {0x1D61}, 0},
        {"shifted letter with its text", "\x1b[97:65;2;65u", {0x1D41}, SHIFT_BIT_SHIFT},
        {"shifted digit by its alternate key", "\x1b[49:33;2u", {0x0121}, SHIFT_BIT_SHIFT},
        {"Ctrl+letter", "\x1b[99;5u", {0x2B03}, SHIFT_BIT_CTRL},
        {"Esc", "\x1b[27u", {0x001B}, 0},
        {"Enter", "\x1b[13u", {0x1C0D}, 0},
        {"Backspace", "\x1b[127u", {0x0E08}, 0},
        {"repeat of Up", "\x1b[1;1:2A", {0x3A00}, 0},
        {"repeat of F1", "\x1b[1;1:2P", {0x6200}, 0},
        {"F1 as 11~", "\x1b[11;1:1~", {0x6200}, 0},
        {"Ctrl+F10", "\x1b[21;5:1~", {0x9B00}, SHIFT_BIT_CTRL},
        {"shifted digit by its text", "\x1b[49;2;33u", {0x0121}, SHIFT_BIT_SHIFT},
        {"release of a key", "\x1b[97;1:3u", {}, 0},
        {"Shift+F1", "\x1b[1;2P", {0x8200}, SHIFT_BIT_SHIFT},
        {"Page Down", "\x1b[6~", {0x3600}, 0},
        {"caps lock state", "\x1b[97;65u", {0x1D61}, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(dec.feed_and_flush(c.bytes), c.words) << c.what;
        EXPECT_EQ(dec.d.shift, c.shift) << c.what;
    }
    EXPECT_EQ(dec.d.caps, SHIFT_BIT_CAPS);
    // A key the library reads carries no CAPS state: none is reported.
    EXPECT_EQ(dec.feed("y"), (Words{0x1579}));
    EXPECT_EQ(dec.d.caps, 0);
    // An input method's text still comes as plain UTF-8.
    std::string sj = sjis("日");
    EXPECT_EQ(dec.feed("日"), (Words{static_cast<uint16_t>(SCAN_TEXT_BYTE << 8 | static_cast<uint8_t>(sj[0])), static_cast<uint16_t>(SCAN_TEXT_BYTE << 8 | static_cast<uint8_t>(sj[1]))}));
}

}  // namespace
