// The loaders of the font catalogue's soft-font rows (from the index file)
// and of a proportional soft font's widths (from its data file).
#include "fonts/catalogue.h"

#include <cstring>

#include "core/strings.h"
#include "fonts/soft_font_file.h"
#include "platform/kernel/kernel.h"
#include "softfont/index.h"

namespace {

constexpr BYTE kZeroWidthAs = 36;    // a width byte of 0 stands for 36 columns
constexpr BYTE kAverageCode = 0x58;  // 'X' gives the average width

void FillRow(FONTENTRY* row, const DFIRECORD& record, WORD selected) {
    std::memset(row, 0, sizeof *row);
    row->fePitch = record.dfiPitchFamily & 0x03;
    row->feFamily = record.dfiPitchFamily & 0xF0;
    row->feItalic = record.dfiItalic;
    row->feCodePage = record.dfiCodePage == 437 ? FE_CP437 : FE_CP850;
    row->feWeight = record.dfiWeight;
    row->feGroup = FE_GROUP_SOFT;
    row->feReserved = 0;
    row->feAvail = record.dfiFontId == selected ? FE_OFFERED : FE_INSTALLED;
    row->feSoftFont = record.dfiFontId;
    // The base name leaves room for a pitch suffix in a face-name field.
    CopyBounded(row->feFaceName, record.dfiFaceName, FE_BASENAME_CHARS + 1);
    CopyBounded(row->feFileName, record.dfiFileName, FE_FILENAME_SIZE);
}

// Reads the glyph records of an open data file into slot 2. A record that
// is cut short, runs past the counted length or the file, or is wider than
// the printer's glyphs ends reading; what was read before it stands.
void ReadWidths(HFILE file, WORD fontId) {
    WIDTHSLOT& slot = WidthSlots[WS_SOFTFONT];
    slot = WidthSlots[FE_CP850];

    LONG end = _llseek(file, 0, 2);
    if (end < 0 || _llseek(file, 0, 0) != 0) end = 0;

    BYTE header[SOFTFONT_HEADER_SIZE];
    WORD remaining = 0;
    LONG position = 0;
    if (_lread(file, header, SOFTFONT_HEADER_SIZE) == SOFTFONT_HEADER_SIZE) {
        const WORD length = SoftFontLength(header);
        // A length too small for the header itself counts no records.
        if (length > SOFTFONT_LENGTH_AFTER_WORD)
            remaining = static_cast<WORD>(length - SOFTFONT_LENGTH_AFTER_WORD);
        position = SOFTFONT_HEADER_SIZE;
    }

    BYTE widest = 0;
    while (remaining >= SOFTFONT_RECORD_HEADER_SIZE) {
        BYTE record[SOFTFONT_RECORD_HEADER_SIZE];
        if (_lread(file, record, SOFTFONT_RECORD_HEADER_SIZE) != SOFTFONT_RECORD_HEADER_SIZE) break;
        BYTE width = record[2] == 0 ? kZeroWidthAs : record[2];
        if (width > SOFTFONT_MAX_WIDTH) break;
        WORD columns = static_cast<WORD>(SOFTFONT_COLUMN_BYTES * width);
        WORD size = static_cast<WORD>(SOFTFONT_RECORD_HEADER_SIZE + columns);
        if (size > remaining || position + size > end) break;
        slot.wsWidths[record[0]] = width;
        if (width > widest) widest = width;
        // The column data is not needed here; step over it.
        if (_llseek(file, columns, 1) < 0) break;
        remaining = static_cast<WORD>(remaining - size);
        position += size;
    }

    slot.wsAvg360 = slot.wsWidths[kAverageCode];
    slot.wsAvg180 = static_cast<BYTE>(slot.wsAvg360 >> 1);
    slot.wsMax360 = widest;
    slot.wsMax180 = static_cast<BYTE>(widest >> 1);
    LoadedWidthFont = fontId;
}

}  // namespace

void LoadSoftFontCatalogue(const ENVIRONMENT* environment) {
    // Rows of an earlier enable are dropped.
    FontCount = RESIDENT_FONTS;
    std::memset(&FontCatalogue[RESIDENT_FONTS], 0,
                sizeof(FONTENTRY) * (FONT_CATALOGUE_SIZE - RESIDENT_FONTS));
    if (environment == nullptr) return;

    char directory[ENV_FONTPATH_SIZE];
    CopyBounded(directory, environment->dxFontPath, ENV_FONTPATH_SIZE);
    if (directory[0] == '\0') return;

    WORD count = 0;
    HFILE file = OpenIndexFile(directory, &count);
    if (file <= 0) return;
    WORD selected = static_cast<WORD>(environment->dxSelectFont);
    // Entries keep the file's order; a missing or malformed entry ends
    // reading, and entries beyond the catalogue's room are not read.
    for (WORD k = 0; k < count && FontCount < FONT_CATALOGUE_SIZE; ++k) {
        DFIRECORD record;
        if (!ReadIndexEntry(file, &record)) break;
        FillRow(&FontCatalogue[FontCount], record, selected);
        ++FontCount;
    }
    _lclose(file);
}

void LoadSoftFontWidths(LPCSTR directory, LPCSTR fileName, WORD fontId) {
    // The path is built in a block of its own.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SOFTFONT_BLOCK_SIZE);
    if (block == 0) return;
    LPSTR path = static_cast<LPSTR>(GlobalLock(block));
    if (path != nullptr) {
        // The name is joined only as a plain name, and only when the whole
        // path fits the block. A file that cannot be opened leaves slot 2
        // and LoadedWidthFont as they were, so the next caller tries again.
        if (DirectoryFileName(directory, fileName, path, static_cast<int>(SOFTFONT_BLOCK_SIZE))) {
            HFILE file = _lopen(path, OF_READ);
            if (file > 0) {
                ReadWidths(file, fontId);
                _lclose(file);
            }
        }
        GlobalUnlock(block);
    }
    GlobalFree(block);
}
