// Plain bit-by-bit transposition, written for clarity: the yardstick the
// fast routines of output/transpose.cpp are checked and measured against.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/windef.h"

// Portrait: rows rows (48 or 24) of widthBytes bytes; ORs the dots into out.
inline DWORD RefTransposeBand(const BYTE* bits, BYTE* out, uint16_t widthBytes, unsigned rows) {
    const unsigned columnBytes = rows / 8;
    auto inked = [&](unsigned c) {
        for (unsigned r = 0; r < rows; ++r)
            if (bits[static_cast<size_t>(r) * widthBytes + c] != 0xFF) return true;
        return false;
    };
    unsigned first = 0;
    while (first < widthBytes && !inked(first)) ++first;
    if (first == widthBytes) return static_cast<DWORD>(widthBytes) << 16;
    unsigned last = widthBytes - 1;
    while (last > first && !inked(last)) --last;
    for (unsigned c = first; c <= last; ++c) {
        for (unsigned r = 0; r < rows; ++r) {
            BYTE ink = static_cast<BYTE>(~bits[static_cast<size_t>(r) * widthBytes + c]);
            for (unsigned k = 0; ink != 0; ++k, ink = static_cast<BYTE>(ink << 1)) {
                if (ink & 0x80) {
                    out[(8 * (c - first) + k) * columnBytes + r / 8] |=
                        static_cast<BYTE>(0x80 >> (r % 8));
                }
            }
        }
    }
    return (static_cast<DWORD>(first) << 16) | (last - first + 1);
}

inline BYTE RefReverse(BYTE b) {
    BYTE r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i)) r |= static_cast<BYTE>(0x80 >> i);
    return r;
}

// Landscape: rows of rowBytes bytes (6, or 4 at 180 dpi) whose first
// dotBytes bytes (6 or 3) hold the dots; the last row starts at
// byteSize - rowBytes. Writes dotBytes bytes per row from first to last.
inline DWORD RefPackColumns(const BYTE* bits, BYTE* out, uint16_t rows, uint16_t byteSize,
                            unsigned rowBytes, unsigned dotBytes) {
    auto blank = [&](size_t offset) {
        for (unsigned k = 0; k < dotBytes; ++k)
            if (bits[offset + k] != 0xFF) return false;
        return true;
    };
    unsigned first = 0;
    while (first < rows && blank(static_cast<size_t>(first) * rowBytes)) ++first;
    if (first == rows) return 0;
    size_t lastOffset = static_cast<size_t>(byteSize) - rowBytes;
    while (lastOffset > static_cast<size_t>(first) * rowBytes && blank(lastOffset))
        lastOffset -= rowBytes;
    const unsigned last = static_cast<unsigned>(lastOffset / rowBytes);
    for (unsigned n = 0; n <= last - first; ++n) {
        const BYTE* row = bits + static_cast<size_t>(first + n) * rowBytes;
        for (unsigned k = 0; k < dotBytes; ++k)
            out[n * dotBytes + k] = RefReverse(static_cast<BYTE>(~row[dotBytes - 1 - k]));
    }
    return (static_cast<DWORD>(first) << 16) | (last - first + 1);
}
