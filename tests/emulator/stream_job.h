// Builds printer byte streams command by command for the reader's tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Bytes of a stream or of one column, as the reader takes them.
using ByteVector = std::vector<uint8_t>;

// One glyph record of a soft-font download: its code, and its columns of
// 6 bytes each (the width is their number).
struct GlyphBytes {
    int code;
    std::vector<ByteVector> columns;
};

struct Job {
    ByteVector b;
    Job& Raw(std::initializer_list<int> bytes) {
        for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Job& PageStart() {
        return Raw({0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00, 0x03, 0x52, 0x1B, 0x36, 0x1B,
                    0x49, 0x02});
    }
    Job& Setup(int inches = 11, int tenths = 85) {
        return Raw({0x1B, 0x49, 0x02, 0x1B, 0x43, 0x00, inches, 0x1B, 0x58, 0x00, tenths, 0x0D});
    }
    // CAN and the page set-up: 27 bytes.
    Job& Open(int inches = 11, int tenths = 85) { return PageStart().Setup(inches, tenths); }
    Job& Feed(int mode, int rows) { return Raw({0x1C, 0x43, 0x4A, mode, rows}); }
    Job& Cr() { return Raw({0x0D}); }
    Job& Move(int units) { return Raw({0x1B, 0x64, units & 0xFF, units >> 8}); }
    // One graphics run; each column given as its 6 (mode 4) or 3 (mode 0) bytes.
    Job& Columns(int mode, const std::vector<ByteVector>& columns) {
        int n = static_cast<int>(columns.size());
        Raw({0x1C, 0x43, 0x42, mode, mode, n & 0xFF, n >> 8});
        for (const ByteVector& c : columns) b.insert(b.end(), c.begin(), c.end());
        return *this;
    }
    Job& Blank(int mode, int n) {
        return Columns(mode, std::vector<ByteVector>(n, ByteVector(mode == 4 ? 6 : 3, 0)));
    }
    Job& Ff() { return Raw({0x0C}); }

    // --- text ---
    Job& Text(const std::string& s) {
        for (char c : s) b.push_back(static_cast<uint8_t>(c));
        return *this;
    }
    Job& Font(int n) { return Raw({0x1B, 0x49, n}); }
    Job& Elite() { return Raw({0x1B, 0x3A}); }
    Job& Condensed() { return Raw({0x0F}); }
    Job& Emphasized(bool on) { return Raw({0x1B, on ? 0x45 : 0x46}); }
    Job& DoubleStrike(bool on) { return Raw({0x1B, on ? 0x47 : 0x48}); }
    Job& Enlarged(bool on) {
        return Raw({0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, on ? 2 : 1});
    }
    // ESC = NUL NUL, the 11-byte header with its length word, the records.
    Job& Download(const std::vector<GlyphBytes>& glyphs) {
        size_t length = 7;
        for (const GlyphBytes& g : glyphs) length += 4 + 6 * g.columns.size();
        Raw({0x1B, 0x3D, 0x00, 0x00});
        Raw({0x01, 0x02, static_cast<int>(length & 0xFF), static_cast<int>(length >> 8), 0x05, 0x00,
             0x00, 0x12, 0x34, 0x70, 0x0B});
        for (const GlyphBytes& g : glyphs) {
            Raw({g.code, 0x00, static_cast<int>(g.columns.size()), 0x00});
            for (const ByteVector& c : g.columns) b.insert(b.end(), c.begin(), c.end());
        }
        return *this;
    }
    size_t size() const { return b.size(); }
};
