#include "frontend/terminal_colours.h"

#include <algorithm>

namespace {

const int LEVELS[6] = {0, 95, 135, 175, 215, 255};

// The terminal colours as xterm shows them.
const uint32_t ANSI[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                           0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

int distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int x = static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255);
        d += x * x;
    }
    return d;
}

int lightness(uint32_t rgb) { return 299 * static_cast<int>(rgb >> 16 & 255) + 587 * static_cast<int>(rgb >> 8 & 255) + 114 * static_cast<int>(rgb & 255); }

}  // namespace

uint32_t rgb_of_256(int index) {
    if (index < 16) return ANSI[index & 15];
    if (index >= 232) {
        uint32_t v = static_cast<uint32_t>(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    int n = index - 16;
    return static_cast<uint32_t>(LEVELS[n / 36]) << 16 | static_cast<uint32_t>(LEVELS[n / 6 % 6]) << 8 |
           static_cast<uint32_t>(LEVELS[n % 6]);
}

int nearest_256(uint32_t rgb) {
    int best = 16;
    for (int i = 17; i < 256; i++)
        if (distance(rgb_of_256(i), rgb) < distance(rgb_of_256(best), rgb)) best = i;
    return best;
}

void map_palette_256(const uint32_t rgb[16], uint8_t out[16]) {
    // Darkest first; each colour takes the nearest free entry lighter than the one
    // before it (as light when the two are as light), or failing that the nearest free one.
    int order[16];
    for (int i = 0; i < 16; i++) order[i] = i;
    std::stable_sort(order, order + 16, [&](int a, int b) { return lightness(rgb[a]) < lightness(rgb[b]); });
    bool used[256] = {};
    int prev = -1, prev_light = -1, prev_entry_light = -1;
    for (int k = 0; k < 16; k++) {
        const int i = order[k];
        if (prev >= 0 && rgb[prev] == rgb[i]) {
            out[i] = out[prev];
            continue;
        }
        const bool lighter = lightness(rgb[i]) > prev_light;
        int best = -1, any = -1;
        for (int e = 16; e < 256; e++) {
            if (used[e]) continue;
            const int d = distance(rgb_of_256(e), rgb[i]);
            if (any < 0 || d < distance(rgb_of_256(any), rgb[i])) any = e;
            const int el = lightness(rgb_of_256(e));
            if (lighter ? el <= prev_entry_light : el < prev_entry_light) continue;
            if (best < 0 || d < distance(rgb_of_256(best), rgb[i])) best = e;
        }
        if (best < 0) best = any;
        used[best] = true;
        out[i] = static_cast<uint8_t>(best);
        prev = i;
        prev_light = lightness(rgb[i]);
        prev_entry_light = lightness(rgb_of_256(best));
    }
}

int nearest_ansi(uint32_t rgb, int colours) {
    int best = 0;
    for (int i = 1; i < colours; i++)
        if (distance(ANSI[i], rgb) < distance(ANSI[best], rgb)) best = i;
    return best;
}

int readable_ansi(uint32_t rgb, int bg, int colours) {
    int best = -1;
    for (int i = 0; i < colours; i++) {
        if ((i & 7) == (bg & 7)) continue;
        if (best < 0 || distance(ANSI[i], rgb) < distance(ANSI[best], rgb)) best = i;
    }
    return best;
}
