// The soft-font data file, the printer's own download format: an 11-byte
// header whose word at offset 2 counts the bytes after it, then glyph
// records of a 4-byte header (code, -, width in columns, -) and 6 bytes of
// column data per column. Read by the width loader and by the download.
#pragma once
#include "platform/windef.h"

constexpr UINT SOFTFONT_HEADER_SIZE = 11;
constexpr UINT SOFTFONT_LENGTH_OFFSET = 2;
constexpr WORD SOFTFONT_LENGTH_AFTER_WORD = 7;  // header bytes the length word counts
// The length word counts the bytes from here on, to the end of the records.
constexpr UINT SOFTFONT_COUNTED_FROM = SOFTFONT_LENGTH_OFFSET + 2;
static_assert(SOFTFONT_COUNTED_FROM + SOFTFONT_LENGTH_AFTER_WORD == SOFTFONT_HEADER_SIZE);
constexpr UINT SOFTFONT_RECORD_HEADER_SIZE = 4;
constexpr WORD SOFTFONT_COLUMN_BYTES = 6;  // 48 dots a column
constexpr BYTE SOFTFONT_MAX_WIDTH = 60;    // columns of the widest glyph
// The working block of both readers: a path, or the widest glyph's columns.
constexpr DWORD SOFTFONT_BLOCK_SIZE = 360;
static_assert(SOFTFONT_COLUMN_BYTES * SOFTFONT_MAX_WIDTH == SOFTFONT_BLOCK_SIZE);

// The header's length word, low byte first.
inline WORD SoftFontLength(const BYTE* header) {
    return static_cast<WORD>(header[SOFTFONT_LENGTH_OFFSET] | header[SOFTFONT_LENGTH_OFFSET + 1]
                                                                  << 8);
}
inline void SetSoftFontLength(BYTE* header, WORD length) {
    header[SOFTFONT_LENGTH_OFFSET] = static_cast<BYTE>(length & 0xFF);
    header[SOFTFONT_LENGTH_OFFSET + 1] = static_cast<BYTE>(length >> 8);
}
