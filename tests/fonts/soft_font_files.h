// Soft-font files for the font tests: data files in the download format and
// RX40J.DFI index files listing them, generated here.
#pragma once
#include <string>
#include <vector>

#include "platform/windef.h"

namespace soft_font_files {

inline std::string Word(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string Hex(unsigned v, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 15];
    return s;
}

// One glyph record of a data file: its code and its width in columns.
struct Glyph {
    BYTE code;
    BYTE width;
};

// A data file in the download format: 11-byte header with the length word,
// then each glyph's 4-byte header and 6 bytes per column.
inline std::string DataFile(const std::vector<Glyph>& glyphs) {
    std::string records;
    for (const Glyph& g : glyphs) {
        records += std::string{static_cast<char>(g.code), '\0', static_cast<char>(g.width), '\0'};
        records += std::string(6u * g.width, '\x3C');
    }
    return std::string(2, '\0') + Word(static_cast<unsigned>(7 + records.size())) +
           std::string(7, '\0') + records;
}

struct SoftFont {
    std::string face;
    std::string file;
    BYTE pitchFamily;       // index-file pitch and family byte
    WORD fontId;
    WORD weight = 400;
    BYTE italic = 0;
    WORD codePage = 850;
    std::vector<Glyph> glyphs = {};  // written as the data file unless empty
};

// The index file RX40J.DFI listing the fonts.
inline std::string IndexFile(const std::vector<SoftFont>& fonts) {
    std::string text = "[RX-40j]\r\n" + Hex(static_cast<unsigned>(fonts.size()), 2) + "\r\n";
    for (const SoftFont& f : fonts) {
        for (const std::string& line :
             {f.face + " font", f.face, f.file, Hex(f.pitchFamily, 2), Hex(f.italic, 2),
              Hex(f.weight, 4), Hex(f.codePage, 4), Hex(f.fontId, 4)})
            text += line + "\r\n";
    }
    return text;
}

}  // namespace soft_font_files
