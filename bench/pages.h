// Band sets of a US Letter page as the band loop hands them out: dense
// random ink, text-like ink (about 95% white: short runs on text lines,
// blank leading and margins) and a blank page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/windef.h"

enum class Ink { Dense, Text, Blank };

inline const char* InkName(Ink ink) {
    switch (ink) {
        case Ink::Dense: return "Dense";
        case Ink::Text: return "Text";
        case Ink::Blank: return "Blank";
    }
    return "?";
}

struct BandSet {
    unsigned rowBytes = 0;  // bmWidthBytes
    unsigned rows = 0;      // bmHeight
    unsigned bands = 0;
    std::vector<BYTE> bits;  // the bands one after the other
    size_t bandBytes() const { return size_t{rowBytes} * rows; }
    const BYTE* band(unsigned i) const { return bits.data() + i * bandBytes(); }
    double inkShare() const {
        size_t black = 0;
        for (BYTE b : bits) black += 8 - static_cast<unsigned>(__builtin_popcount(b));
        return static_cast<double>(black) / (8.0 * static_cast<double>(bits.size()));
    }
};

// dots: the inkable dots of a row (the rest of the row stays white);
// lineRows: the pitch of the text lines in rows, in page order.
inline BandSet MakeBands(unsigned rowBytes, unsigned rows, unsigned bands, unsigned dots, Ink ink,
                         unsigned lineRows, uint32_t seed = 1) {
    BandSet set{rowBytes, rows, bands, std::vector<BYTE>(size_t{rowBytes} * rows * bands, 0xFF)};
    std::mt19937 rng(seed);
    const size_t pageRows = size_t{rows} * bands;
    auto dot = [&](size_t row, unsigned x) {
        set.bits[row * rowBytes + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    };
    if (ink == Ink::Dense) {
        for (size_t row = 0; row < pageRows; ++row) {
            BYTE* p = set.bits.data() + row * rowBytes;
            for (unsigned c = 0; c < rowBytes; ++c) p[c] = static_cast<BYTE>(rng());
            for (unsigned x = dots; x < 8 * rowBytes; ++x)
                p[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    } else if (ink == Ink::Text) {
        // Lines: three quarters of each pitch carry glyph strokes, a quarter
        // is leading; a tenth of the width at each side is margin. Strokes
        // are runs of 1 to 6 dots spaced to blacken about 7% of a line.
        const unsigned margin = dots / 10;
        std::uniform_int_distribution<unsigned> run(1, 6);
        std::geometric_distribution<unsigned> gap(1.0 / 45);
        for (size_t row = 0; row < pageRows; ++row) {
            if (row % lineRows >= lineRows * 3 / 4) continue;
            for (unsigned x = margin + gap(rng); x < dots - margin; x += gap(rng) + 1) {
                const unsigned length = run(rng);
                for (unsigned i = 0; i < length && x < dots - margin; ++i, ++x) dot(row, x);
            }
        }
    }
    return set;
}

// Letter at 360 dpi: 75 portrait bands of 48 rows by 2808 dots (352 bytes),
// or 75 landscape bands of 2808 rows by 48 dots; at 180 dpi half of each.
inline BandSet LetterPortrait(bool lowDensity, Ink ink) {
    return lowDensity ? MakeBands(176, 24, 75, 1404, ink, 40)
                      : MakeBands(352, 48, 75, 2808, ink, 80);
}
inline BandSet LetterLandscape(bool lowDensity, Ink ink) {
    return lowDensity ? MakeBands(4, 1404, 75, 24, ink, 40) : MakeBands(6, 2808, 75, 48, ink, 80);
}
