// Reading the fields of a line: the tokenizer and the 16-bit numbers that the menu data
// file and the colour file are both written in.
#include "ui/fields.h"

#include <cstring>

static const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    return p;
}

int16_t read_number(const char* text) {
    const char* p = skip_blanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // 16-bit arithmetic, as the numbers of the record are 16 bits wide: wraps, never overflows.
    uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*p - '0'));
    if (negative) value = static_cast<uint16_t>(0u - value);
    return static_cast<int16_t>(value);
}

int read_number_in_range(const char* text, int low, int high) {
    const char* p = skip_blanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const int limit = negative ? -low : high;
    int value = 0;
    // Past the limit the digits no longer matter: the value stays one beyond it.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= limit) value = value * 10 + (*p - '0');
    if (value > limit) value = limit;
    return negative ? -value : value;
}

char* next_token(char** cursor, const char* delimiters) {
    char* p = *cursor + std::strspn(*cursor, delimiters);
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* end = p + std::strcspn(p, delimiters);
    if (*end != '\0') *end++ = '\0';
    *cursor = end;
    return p;
}
