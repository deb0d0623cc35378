// Soft-font files for the font tests: data files in the download format and
// RX40J.DFI index files listing them, generated here.
#pragma once
#include <string>
#include <vector>

#include "platform/windef.h"
#include "tests/support/bytes.h"

namespace soft_font_files {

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
    BYTE pitchFamily;  // index-file pitch and family byte
    WORD fontId;
    WORD weight = 400;
    BYTE italic = 0;
    WORD codePage = 850;
    std::vector<Glyph> glyphs = {};  // written as the data file unless empty
};

// The index file RX40J.DFI listing the fonts.
inline std::string IndexFile(const std::vector<SoftFont>& fonts) {
    std::string text = "[RX-40j]\r\n" + HexDigits(static_cast<unsigned>(fonts.size()), 2) + "\r\n";
    for (const SoftFont& f : fonts) {
        for (const std::string& line :
             {f.face + " font", f.face, f.file, HexDigits(f.pitchFamily, 2), HexDigits(f.italic, 2),
              HexDigits(f.weight, 4), HexDigits(f.codePage, 4), HexDigits(f.fontId, 4)})
            text += line + "\r\n";
    }
    return text;
}

}  // namespace soft_font_files
