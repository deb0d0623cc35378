// Soft-font download.
#include "output/download.h"

#include <algorithm>
#include <cstring>

#include "core/strings.h"
#include "fonts/catalogue.h"
#include "fonts/soft_font_file.h"
#include "output/commands.h"
#include "output/job.h"
#include "platform/kernel/kernel.h"
#include "softfont/index.h"

namespace {

// How the counting pass found the file.
enum class Scan {
    Sound,      // every record lies inside the counted length and the file
    Malformed,  // it never will be sent
    Unread,     // a read or seek failed; another attempt may succeed
};

bool ReadAll(HFILE file, void* buffer, UINT count) { return _lread(file, buffer, count) == count; }

// Widths the printer takes: 1 to 60 columns. The width loader reads a width
// byte of 0 as 36 columns; what the printer would make of such a record is
// not known, so the download sends no file that holds one.
bool UsableWidth(BYTE width) { return width >= 1 && width <= SOFTFONT_MAX_WIDTH; }

// The lowest soft-font row carrying the identifier.
const FONTENTRY* FindSoftFont(WORD fontId) {
    const WORD count = std::min<WORD>(FontCount, FONT_CATALOGUE_SIZE);
    for (WORD row = RESIDENT_FONTS; row < count; ++row)
        if (FontCatalogue[row].feSoftFont == fontId) return &FontCatalogue[row];
    return nullptr;
}

// The counting pass, which also checks the whole file: the counted length
// must lie inside the file's real length and be made up exactly of records
// of usable widths. Gives the length word and the length of what is sent.
Scan CountKept(HFILE file, const ByteTable& present, BYTE* block, WORD* length, WORD* kept) {
    const LONG end = _llseek(file, 0, 2);
    if (end < 0 || _llseek(file, 0, 0) != 0) return Scan::Unread;
    if (end < static_cast<LONG>(SOFTFONT_HEADER_SIZE)) return Scan::Malformed;
    if (!ReadAll(file, block, SOFTFONT_HEADER_SIZE)) return Scan::Unread;
    const WORD counted = SoftFontLength(block);
    if (counted < SOFTFONT_LENGTH_AFTER_WORD ||
        static_cast<LONG>(SOFTFONT_COUNTED_FROM) + counted > end)
        return Scan::Malformed;

    WORD remaining = static_cast<WORD>(counted - SOFTFONT_LENGTH_AFTER_WORD);
    WORD sent = counted;
    while (remaining != 0) {
        if (remaining < SOFTFONT_RECORD_HEADER_SIZE) return Scan::Malformed;
        if (!ReadAll(file, block, SOFTFONT_RECORD_HEADER_SIZE)) return Scan::Unread;
        if (!UsableWidth(block[2])) return Scan::Malformed;
        const WORD columns = static_cast<WORD>(SOFTFONT_COLUMN_BYTES * block[2]);
        const WORD size = static_cast<WORD>(SOFTFONT_RECORD_HEADER_SIZE + columns);
        if (size > remaining) return Scan::Malformed;
        if (present[block[0]] == 0) sent = static_cast<WORD>(sent - size);
        if (_llseek(file, columns, 1) < 0) return Scan::Unread;
        remaining = static_cast<WORD>(remaining - size);
    }
    *length = counted;
    *kept = sent;
    return Scan::Sound;
}

// The sending pass, after the header: the kept records in file order. The
// header promised the printer kept - 7 more bytes; should the file fail or
// change under the second reading, the bytes still owed go as zeros, so the
// printer never takes later commands for font data. Returns whether every
// byte sent came from the file.
bool SendGlyphs(PDEVICE* pdevice, HFILE file, const ByteTable& present, BYTE* block, WORD length,
                WORD kept) {
    WORD remaining = static_cast<WORD>(length - SOFTFONT_LENGTH_AFTER_WORD);
    WORD owed = static_cast<WORD>(kept - SOFTFONT_LENGTH_AFTER_WORD);
    bool whole = true;
    while (remaining != 0) {
        if (remaining < SOFTFONT_RECORD_HEADER_SIZE ||
            !ReadAll(file, block, SOFTFONT_RECORD_HEADER_SIZE) || !UsableWidth(block[2])) {
            whole = false;
            break;
        }
        const WORD columns = static_cast<WORD>(SOFTFONT_COLUMN_BYTES * block[2]);
        const WORD size = static_cast<WORD>(SOFTFONT_RECORD_HEADER_SIZE + columns);
        if (size > remaining) {
            whole = false;
            break;
        }
        if (present[block[0]] != 0) {
            if (size > owed) {
                whole = false;
                break;
            }
            SpoolBytes(pdevice, block, SOFTFONT_RECORD_HEADER_SIZE);
            owed = static_cast<WORD>(owed - SOFTFONT_RECORD_HEADER_SIZE);
            if (!ReadAll(file, block, columns)) {
                whole = false;
                break;
            }
            SpoolBytes(pdevice, block, static_cast<int16_t>(columns));
            owed = static_cast<WORD>(owed - columns);
        } else if (_llseek(file, columns, 1) < 0) {
            whole = false;
            break;
        }
        remaining = static_cast<WORD>(remaining - size);
    }
    if (owed != 0) whole = false;
    std::memset(block, 0, SOFTFONT_BLOCK_SIZE);
    while (owed != 0) {
        const WORD n = std::min<WORD>(owed, SOFTFONT_BLOCK_SIZE);
        SpoolBytes(pdevice, block, static_cast<int16_t>(n));
        owed = static_cast<WORD>(owed - n);
    }
    return whole;
}

void MarkNotSent(PDEVICE* pdevice) {
    pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags | PDF_FONT_NOT_SENT);
}

// Sends the font; false when it was not sent whole.
bool Download(PDEVICE* pdevice, WORD fontId, BYTE* block) {
    const FONTENTRY* row = FindSoftFont(fontId);
    if (row == nullptr) return false;

    // The name comes from the index file: it is joined only as a plain name
    // inside the font directory. A name that cannot be, or no directory at
    // all, is a file that cannot be opened.
    char directory[PD_FONTPATH_SIZE];
    CopyBounded(directory, pdevice->pdFontPath, sizeof directory);
    char name[FE_FILENAME_SIZE + 1];
    CopyBounded(name, row->feFileName, sizeof name);
    char* path = reinterpret_cast<char*>(block);
    if (directory[0] == '\0' || !DirectoryFileName(directory, name, path, SOFTFONT_BLOCK_SIZE)) {
        pdevice->pdLoadedFont = static_cast<int16_t>(fontId);
        return false;
    }
    const HFILE file = _lopen(path, OF_READ);
    if (file <= 0) {
        pdevice->pdLoadedFont = static_cast<int16_t>(fontId);
        return false;
    }

    const ByteTable& present = row->feCodePage == FE_CP437 ? GlyphPresent437 : GlyphPresent850;
    WORD length = 0;
    WORD kept = 0;
    const Scan scan = CountKept(file, present, block, &length, &kept);
    bool sent = false;
    if (scan == Scan::Malformed) {
        // Not sent, and not tried again: the file will not change its mind.
        pdevice->pdLoadedFont = static_cast<int16_t>(fontId);
    } else if (scan == Scan::Sound && _llseek(file, 0, 0) == 0 &&
               ReadAll(file, block, SOFTFONT_HEADER_SIZE) && SoftFontLength(block) == length) {
        SetSoftFontLength(block, kept);
        block[5] = 0x00;
        block[6] = 0x00;
        block[7] = 0x12;
        block[8] = 0x34;
        block[9] = static_cast<BYTE>(block[9] & 0xF0);
        SendCommand(pdevice, CMD_DOWNLOAD);
        SpoolBytes(pdevice, block, SOFTFONT_HEADER_SIZE);
        // A download cut short still replaced what the printer held; which
        // font it now holds is not known, so every soft font is sent anew.
        sent = SendGlyphs(pdevice, file, present, block, length, kept);
        pdevice->pdLoadedFont = sent ? static_cast<int16_t>(fontId) : int16_t{0};
    }
    // Otherwise a read failed before anything was sent: the font is not
    // marked, and the next run in it tries again.
    _lclose(file);
    return sent;
}

}  // namespace

void DownloadSoftFont(PDEVICE* pdevice, uint16_t fontId) {
    // Identifier 0 is no soft font.
    if (pdevice == nullptr || fontId == 0) return;
    // The working block: the file's path first, then the header and each
    // glyph record's header and columns in turn. The widest glyph fills it.
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SOFTFONT_BLOCK_SIZE);
    BYTE* block = memory != 0 ? static_cast<BYTE*>(GlobalLock(memory)) : nullptr;
    // Whatever keeps the font from the printer is noted for the program.
    if (block == nullptr || !Download(pdevice, fontId, block)) MarkNotSent(pdevice);
    if (block != nullptr) GlobalUnlock(memory);
    if (memory != 0) GlobalFree(memory);
}
