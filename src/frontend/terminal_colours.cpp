/*
 * Converts between 24-bit colours and terminal palette numbers, treating nearest as the least sum
 * of squared channel differences. Single colours are matched by a plain search over the 256-colour
 * entries or the ANSI table, while map_palette_256 places a whole 16-colour palette at once so
 * that its colours stay apart and in order of lightness. Its work tables are static, so two calls
 * must not run at the same time.
 */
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

// The weights add up to 1000, so the result runs from 0 to 255000 in whole numbers and compares
// without rounding.
int lightness(uint32_t rgb) { return 299 * static_cast<int>(rgb >> 16 & 255) + 587 * static_cast<int>(rgb >> 8 & 255) + 114 * static_cast<int>(rgb & 255); }

}  // namespace

// From 16 to 231 the index is a base-6 number of red, green and blue levels: 110 gives n = 94,
// digits 2, 3, 4, so 0x87AFD7. From 232 on come greys, 8 to 238 in steps of 10.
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
    // The first 16 entries are left out because users can redefine them; on a tie the lower number
    // stays.
    for (int i = 17; i < 256; i++)
        if (distance(rgb_of_256(i), rgb) < distance(rgb_of_256(best), rgb)) best = i;
    return best;
}

void map_palette_256(const uint32_t rgb[16], uint8_t out[16]) {
    // The distinct colours, darkest first, and the entries from 16 on, darkest first:
    // each colour takes an entry after the one before it in that order (lighter, when
    // the colour is lighter), the choice as near as it can be overall (the sum of the
    // distances is least), found by dynamic programming along the colours.
    uint32_t colours[16];
    int n = 0;
    // Equal colours are kept once, so they share an entry in the end.
    for (int i = 0; i < 16; i++)
        if (std::find(colours, colours + n, rgb[i]) == colours + n) colours[n++] = rgb[i];
    std::sort(colours, colours + n, [](uint32_t a, uint32_t b) { return lightness(a) < lightness(b); });
    constexpr int E = 240;
    int entries[E];
    for (int e = 0; e < E; e++) entries[e] = 16 + e;
    std::stable_sort(entries, entries + E,
                     [](int a, int b) { return lightness(rgb_of_256(a)) < lightness(rgb_of_256(b)); });
    uint32_t entry_rgb[E];
    int entry_light[E];
    for (int e = 0; e < E; e++) entry_rgb[e] = rgb_of_256(entries[e]), entry_light[e] = lightness(entry_rgb[e]);
    static long long cost[16][E];
    static short from[16][E];
    constexpr long long NONE = 1LL << 60;
    for (int k = 0; k < n; k++) {
        for (int j = 0; j < E; j++) {
            cost[k][j] = NONE;
            from[k][j] = -1;
            const long long d = distance(entry_rgb[j], colours[k]);
            if (k == 0) {
                cost[k][j] = d;
                continue;
            }
            const bool lighter = lightness(colours[k]) > lightness(colours[k - 1]);
            // Taking i below j gives each colour an entry of its own.
            for (int i = 0; i < j; i++) {
                if (cost[k - 1][i] >= NONE) continue;
                // Order alone is not enough here: a later entry may be just as light.
                if (lighter && entry_light[i] >= entry_light[j]) continue;
                if (cost[k - 1][i] + d < cost[k][j]) cost[k][j] = cost[k - 1][i] + d, from[k][j] = static_cast<short>(i);
            }
        }
    }
    int chosen[16] = {};
    int j = static_cast<int>(std::min_element(cost[n - 1], cost[n - 1] + E) - cost[n - 1]);
    // Walks the choices back from the cheapest end; from is -1 only at the first colour, where the
    // loop stops.
    for (int k = n - 1; k >= 0; k--) {
        chosen[k] = entries[j];
        j = from[k][j];
    }
    for (int i = 0; i < 16; i++)
        out[i] = static_cast<uint8_t>(chosen[std::find(colours, colours + n, rgb[i]) - colours]);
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
        // Colours 8 apart are light and dark forms of one another: bg 9 rules out 1 and 9. Since 0
        // may be ruled out too, best starts at -1.
        if ((i & 7) == (bg & 7)) continue;
        if (best < 0 || distance(ANSI[i], rgb) < distance(ANSI[best], rgb)) best = i;
    }
    return best;
}
