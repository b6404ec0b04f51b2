// The encodings of the text files a user writes: the menu data file, memo files, the
// colour file, and the files shown by TYPE and by the finder's list pager. The
// programs work in Shift-JIS (CP932), as they always did, but every Linux editor writes
// UTF-8, so such a file is taken for what it is:
//
//   - UTF-8 when it begins with the byte-order mark EF BB BF, or when it is valid UTF-8
//     throughout and holds at least one multi-byte sequence (overlong forms, surrogates
//     and code points above 10FFFFh are not valid UTF-8);
//   - Shift-JIS otherwise, exactly as before: an ASCII-only file, and a file that goes
//     wrong as UTF-8 anywhere, even after valid multi-byte sequences.
//
// A UTF-8 text is converted to Shift-JIS through iconv as it is read; a character that
// has no Shift-JIS form becomes 〓 (81ACh), so it never vanishes, and the lines that held
// one are reported (k8 --check names them). Nothing is written back: the files the
// programs write stay Shift-JIS.
//
// Use: text_to_sjis for bytes already in memory (TYPE, the list pager), or
// read_user_text on an open DosFile and then user_text_read_line piece by piece, in
// place of dos_read_line (the menu data, memo and colour file readers).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct DosFile;

enum TextEncoding { TEXT_SHIFT_JIS, TEXT_UTF8 };

// The encoding of the bytes, by the rules above.
TextEncoding detect_text_encoding(const char* bytes, size_t length);

// What reading a text found.
struct TextConversion {
    TextEncoding encoding = TEXT_SHIFT_JIS;
    bool byte_order_mark = false;
    // Numbers (1 = first) of the lines, counted by "\n", that held a character with no
    // Shift-JIS form; ascending, each once. Always empty for a Shift-JIS text.
    std::vector<int> unmappable_lines;
};

// The Shift-JIS form of a text: a UTF-8 one converted (its byte-order mark dropped), a
// Shift-JIS one unchanged. report, when given, says what was found.
std::string text_to_sjis(const std::string& bytes, TextConversion* report);

// A user's text file, read whole and converted, to be taken apart line by line.
struct UserTextFile {
    std::string text;        // Shift-JIS, "\n" line ends (text mode)
    size_t pos = 0;          // where the next piece starts
    bool cut_short = false;  // the file went on beyond what was read (max_bytes)
    TextConversion conversion;
};

// Reads an open text-mode file in blocks (CR LF already "\n", ended at 1Ah), at most
// max_bytes of it, and converts it. A file cut short at max_bytes ends at the last line
// end within them, so no line or character is taken in part; the bound keeps a huge file
// or a device such as /dev/zero from filling memory.
void read_user_text(DosFile* file, size_t max_bytes, UserTextFile* out);

// The next piece of the text, as dos_read_line gives it from the file: at most size - 1
// bytes up to and including "\n", NUL-ended; nullptr at the end (size must be 2 or
// more). A NUL byte ends its line: the rest of that line is dropped and its "\n" kept,
// so it is never joined to the next line. A piece of a Shift-JIS file is cut after
// size - 1 bytes, as DOS cuts it; one of a UTF-8 file never ends inside a double-byte
// character (the piece is one byte shorter then).
char* user_text_read_line(UserTextFile* file, char* buf, size_t size);
